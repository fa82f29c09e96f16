#pragma once

#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <atomic>

namespace Corvane::EngineCore {

// A decoder thread: it reads only its input and writes only its output. The owner reads the
// output after IsRunning has answered false; destruction stops the decode, waits for the thread
// and frees both.
class ImageUtils::Decompressor : public Thread {
public:
    ~Decompressor() override;

    // Asks the decode to end early, for an owner that no longer wants the picture: the thread
    // ends within a block of rows or a scan's row of blocks, its output is not to be used.
    void Cancel();
    bool IsCancelled() const { return cancelled.load(std::memory_order_acquire); }

    // Takes a copy of the file; Decode clears the output first, so a failed decode leaves a black
    // picture (a decode cancelled before it starts leaves the output unread).
    bool SetInput(const u8* data, u32 size);
    // The output holds `levelCount` levels, each half the one before (as the texture's mip
    // chain): Decode builds the levels past the first from it.
    bool AllocateOutput(u32 textureWidth, u32 textureHeight, u32 channelCount, u32 levelCount = 1);
    static u64 OutputBytes(u32 textureWidth, u32 textureHeight, u32 channelCount, u32 levelCount);
    // Decodes on the calling thread.
    bool Decode();

    const u8* GetInput() const { return input; }
    u32 GetInputSize() const { return inputSize; }
    const u8* GetOutput() const { return output; }
    u32 GetOutputSize() const { return outputSize; }
    u32 GetWidth() const { return width; }
    u32 GetHeight() const { return height; }
    u32 GetChannels() const { return channels; }
    // The slices the output's rows are divided into (a TGA's tag may ask for other than one).
    void SetSlices(u32 count) { slices = count; }
    u32 GetSlices() const { return slices; }
    u32 GetLevels() const { return levels; }

protected:
    explicit Decompressor(const char* threadName);
    u32 Run() override { return Decode() ? 0 : 1; }
    virtual bool DecodeInto(u8* destination) = 0;

private:
    u8* input = nullptr;
    u32 inputSize = 0;
    u8* output = nullptr;
    u32 outputSize = 0;
    u32 width = 0;
    u32 height = 0;
    u32 channels = 0;
    u32 slices = 1;
    u32 levels = 1;
    std::atomic<bool> cancelled{false};
};

class ImageUtils::JPGDecompressor : public ImageUtils::Decompressor {
public:
    JPGDecompressor() : Decompressor("JPGDecompressorThread") {}

protected:
    bool DecodeInto(u8* destination) override;
};

class ImageUtils::PNGDecompressor : public ImageUtils::Decompressor {
public:
    PNGDecompressor() : Decompressor("PNGDecompressorThread") {}

protected:
    bool DecodeInto(u8* destination) override;
};

// A TGA picture (type 2 or 10), decoded at its own size and scaled to the output's when they
// differ; a picture cut short keeps what is there and the rest is black.
class ImageUtils::TGADecompressor : public ImageUtils::Decompressor {
public:
    TGADecompressor() : Decompressor("TGADecompressorThread") {}

protected:
    bool DecodeInto(u8* destination) override;
};

} // namespace Corvane::EngineCore
