/*
 * Simulates queued particle systems on a worker thread. AddParticleSystem appends under the mutex,
 * while Run works through the other queue unlocked and exchanges the two indices under the mutex
 * between batches. A queue is emptied only after its batch has run, which lets WaitForCompletion
 * treat two empty queues as finished work.
 */
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

#include <unistd.h>

namespace Corvane::EngineCore {

namespace {
// A fixed seed makes the worker's random sequence start the same way on each run.
constexpr u32 kSeed = 0x5EED1234u;
}

GFXParticleSystemUpdater::GFXParticleSystemUpdater()
{
    ServiceTrace::Record("GFXParticleSystemUpdater::GFXParticleSystemUpdater");
    aQueues[0].Grow(kReservedEntries);
    aQueues[1].Grow(kReservedEntries);
    random.SetSeed(kSeed);
    SetProcessorHint(2);
    SetPriority(-0.1f);
    SetName("GFXParticleSystemUpdaterThread");
}

GFXParticleSystemUpdater::~GFXParticleSystemUpdater()
{
    ServiceTrace::Record("GFXParticleSystemUpdater::~GFXParticleSystemUpdater");
    RequestStop();
    while (IsRunning())
        usleep(1000);
    // Steps that never ran must still end, or their instances would wait for them for ever.
    for (auto& queue : aQueues) {
        // The thread has ended by now, so both queues can be read without the mutex.
        for (const ParticleSystemInfo& entry : queue)
            entry.pInstance->AbandonStep();
        queue.RemoveAll(true, true);
    }
}

bool GFXParticleSystemUpdater::AddParticleSystem(GFXParticleSystemInstance* instance, Scene* scene, f32 time)
{
    if (!IsRunning() && !Start())
        return false;
    mutex.Lock();
    // The index is read inside the lock because Run exchanges it there.
    const bool added = aQueues[iFillingQueue].Add(ParticleSystemInfo{instance, scene, time}) != kInvalidIndex;
    mutex.Unlock();
    if (!added)
        return false;
    Wake();
    return true;
}

void GFXParticleSystemUpdater::Wake()
{
    if (IsPaused() || IsPauseRequested())
        Resume();
}

bool GFXParticleSystemUpdater::HasPendingWork()
{
    mutex.Lock();
    const bool pending = !aQueues[0].IsEmpty() || !aQueues[1].IsEmpty();
    mutex.Unlock();
    return pending;
}

void GFXParticleSystemUpdater::WaitForCompletion()
{
    if (!IsRunning())
        return;
    Wake();
    while (HasPendingWork() && IsRunning()) {
        // Repeated because the thread may decide to pause after the first call.
        Wake();
        usleep(1000);
    }
}

u32 GFXParticleSystemUpdater::Run()
{
    Timer idle;
    idle.Reset();
    while (!IsStopRequested()) {
        // The main thread never touches the processing queue, so it is read without the mutex.
        auto& processing = aQueues[iProcessingQueue];
        const u32 count = processing.GetCount();
        for (u32 i = 0; i < count; ++i)
            processing[i].pInstance->Simulate(false, processing[i].fTime, random);
        if (count == 0)
            usleep(1000);
        mutex.Lock();
        // Emptied before the exchange, so the main thread receives a clean queue: processing 0 and
        // filling 1 become 1 and 0.
        aQueues[iProcessingQueue].RemoveAll(false, false);
        iProcessingQueue = iFillingQueue;
        iFillingQueue = 1 - iFillingQueue;
        bool pause = false;
        if (!aQueues[iProcessingQueue].IsEmpty()) {
            idle.Reset();
        } else if (idle.Update() > kIdleSecondsBeforePause) {
            // Asked under the mutex: a hand-over that follows sees the request and resumes us.
            RequestPause();
            pause = true;
        }
        mutex.Unlock();
        if (pause) {
            // Sleeps outside the mutex, or the main thread could not queue the step that wakes it.
            // The timer restarts so that the time asleep does not count as idle.
            PauseIfRequested();
            idle.Reset();
        }
    }
    return 0;
}

} // namespace Corvane::EngineCore
