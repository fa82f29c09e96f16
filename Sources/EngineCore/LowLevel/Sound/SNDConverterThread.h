#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Sound/SNDPCMStream.h"

#include <atomic>

namespace Corvane::EngineCore {

class SNDDevice;
class SNDStream;

// Converts every registered voice stream each millisecond and mixes the mono receive streams
// that play into one stereo PCM stream of the sound device. It runs while streams are listed.
class SNDConverterThread : public Thread {
public:
    explicit SNDConverterThread(SNDDevice* device);
    ~SNDConverterThread() override;

    bool AddStream(SNDStream* stream);
    void RemoveStream(SNDStream* stream);
    bool IsListed(SNDStream* stream);

    // One converter turn of `elapsed` seconds (the thread's body; tests drive it directly
    // when automatic start is off).
    void Turn(f32 elapsed);
    void SetAutoStart(bool on) { autoStart = on; }

    SNDPCMStream& GetMixOutput() { return mixOutput; }
    i32 GetPlayingCount() const { return playingCount; }

protected:
    u32 Run() override;

private:
    void Mix();
    bool TurnLocked(f32 elapsed);

    SNDDevice* device;
    Mutex listMutex;
    Array<SNDStream*> streams;
    SNDPCMStream mixOutput;
    i32 playingCount = 0;
    f32 clock = 0.0f;
    f32 dueTime = 0.0f;
    f32 lastInterval = 0.0f;
    f32 drift = 0.0f;
    // Set under the list mutex by a worker that found the list empty and is leaving; an add
    // that sees it waits for that worker to end and starts a new one.
    bool leaving = false;
    bool autoStart = true;
};

} // namespace Corvane::EngineCore
