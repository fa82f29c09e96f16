#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/RandomSequence.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"

namespace Corvane::EngineCore {

class GFXParticleSystemInstance;
class Scene;

// The worker thread that runs particle simulation steps off the main thread. Two queues
// alternate: the main thread appends to one while the thread works through the other. The
// thread starts on the first hand-over and pauses itself after ten idle seconds. It draws its
// random numbers from a sequence of its own, never from the main thread's.
class GFXParticleSystemUpdater : public Thread {
public:
    struct ParticleSystemInfo {
        GFXParticleSystemInstance* pInstance;
        Scene* pScene;
        f32 fTime;
    };

    static constexpr u32 kReservedEntries = 512;
    static constexpr f32 kIdleSecondsBeforePause = 10.0f;

    GFXParticleSystemUpdater();
    ~GFXParticleSystemUpdater() override;

    // Main thread: queues one step. False when the thread cannot start or the queue cannot grow.
    bool AddParticleSystem(GFXParticleSystemInstance* instance, Scene* scene, f32 time);
    // Main thread: returns once every queued step has run.
    void WaitForCompletion();
    // Main thread: resumes a paused or pausing thread.
    void Wake();
    bool HasPendingWork();

    RandomSequence& GetRandomSequence() { return random; }

protected:
    u32 Run() override;

private:
    Mutex mutex;
    Array<ParticleSystemInfo, MemoryCategory::Particles> aQueues[2];
    u32 iProcessingQueue = 0;
    u32 iFillingQueue = 1;
    RandomSequence random;
};

} // namespace Corvane::EngineCore
