#pragma once

#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <pthread.h>

#include <atomic>

namespace Corvane::EngineCore {

// Base of every worker thread: a detached POSIX thread running Run, with cooperative pause,
// resume and stop requests that the worker polls (IsStopRequested, PauseIfRequested).
// The owner stops a worker with RequestStop and waits for IsRunning to turn false
// (StopAndWait does both, with a limit) before destroying the data the worker uses.
class Thread
{
public:
    Thread();
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // True when the worker runs (already running, or just started); false when the
    // platform refused to create it, in which case the Thread stays idle.
    bool Start();

    void RequestPause();
    void Resume();
    void PauseIfRequested();
    void RequestStop();

    // RequestStop, then polls IsRunning every millisecond for at most timeoutMilliseconds.
    // False, with a logged warning, when the worker is still running at the end.
    bool StopAndWait(u32 timeoutMilliseconds);

    bool IsRunning() const { return running.load(std::memory_order_acquire); }
    bool IsPaused() const { return paused.load(std::memory_order_acquire); }
    bool IsPauseRequested() const { return pauseRequested.load(std::memory_order_acquire); }
    bool IsStopRequested() const { return stopRequested.load(std::memory_order_acquire); }

    void SetName(const char* text);
    const char* GetName() const { return name; }
    void SetPriority(float value);
    void SetProcessorHint(u32 value);

    // True on a worker whose owner has asked it to stop, false on any other thread: the stop
    // function the long decodes take (`bool (*)()`), so that a decode run by a worker ends
    // when its owner goes away.
    static bool IsCurrentStopRequested();

    static pthread_t GetCurrentThreadID();
    static u32 GetRunningThreadCount();

    // How long the destructor waits for a worker its owner forgot to stop.
    static constexpr u32 kDestructorStopTimeoutMilliseconds = 5000;

protected:
    virtual u32 Run() = 0;

private:
    static void* ThreadEntry(void* argument);
    void ClearFlagsAfterRun();

    std::atomic<bool> running;
    std::atomic<bool> paused;
    std::atomic<bool> pauseRequested;
    std::atomic<bool> stopRequested;
    Mutex mutex;
    // Created once with the Thread rather than at every start, so that a late Resume from
    // the owner never signals a condition the exiting worker has already destroyed.
    pthread_cond_t condition;
    char name[64];
    float priority;
    u32 processorHint;
};

} // namespace Corvane::EngineCore
