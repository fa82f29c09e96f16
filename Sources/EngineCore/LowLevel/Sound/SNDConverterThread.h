#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/ListWorkerThread.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Sound/SNDPCMStream.h"

#include <atomic>

namespace Corvane::EngineCore {

class SNDDevice;
class SNDStream;

// Converts every registered voice stream each millisecond and mixes the mono receive streams
// that play into one stereo PCM stream of the sound device. It runs while streams are listed.
// The mix keeps at most one second that the device did not take.
class SNDConverterThread : public ListWorkerThread {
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
    // Keeps the mix stream open on the sound device while the worker runs.
    u32 Run() override;
    bool TurnLocked(f32 elapsed) override;

private:
    void Mix();

    SNDDevice* device;
    Array<SNDStream*> streams;
    // The stream a turn converts with the list mutex let go (set and read under it): a removal
    // waits for that one stream, not for the whole turn.
    SNDStream* converting = nullptr;
    SNDPCMStream mixOutput;
    i32 playingCount = 0;
    f32 clock = 0.0f;
    f32 dueTime = 0.0f;
    f32 lastInterval = 0.0f;
    f32 drift = 0.0f;
    bool autoStart = true;
};

} // namespace Corvane::EngineCore
