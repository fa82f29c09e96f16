#pragma once

#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <atomic>

namespace Corvane::EngineCore {

// Decodes one sound's Ogg Vorbis image into 16-bit samples on a thread of its own. It reads
// only its own copy of the image and writes only its own output area; the main thread reads
// the output once the thread has stopped. Destruction stops the decode and waits for the thread.
class SNDDevice::OGGDecompressor : public Thread {
public:
    OGGDecompressor();
    ~OGGDecompressor() override;

    // Asks the decode to end early, for an owner that no longer wants the sound: the thread
    // ends within a packet, its output is not to be used.
    void Cancel();
    bool IsCancelled() const { return cancelled.load(std::memory_order_acquire); }

    // Copies the image and allocates an output area of the given capacity.
    bool Prepare(const u8* image, u32 size, u32 capacity, u32 sampleRate, u32 channelCount);
    // Runs the decode here when the thread could not start.
    void RunHere() { Run(); }

    const u8* GetOutput() const { return output; }
    u32 GetDecodedBytes() const { return decoded; }
    u32 GetSampleRate() const { return sampleRate; }
    u32 GetChannelCount() const { return channelCount; }
    bool IsOutputTooSmall() const { return tooSmall; }

protected:
    u32 Run() override;

private:
    u8* source = nullptr;
    u32 sourceSize = 0;
    u32 capacity = 0;
    u8* output = nullptr;
    u32 decoded = 0;
    u32 sampleRate = 0;
    u32 channelCount = 0;
    bool tooSmall = false;
    std::atomic<bool> cancelled{false};
};

} // namespace Corvane::EngineCore
