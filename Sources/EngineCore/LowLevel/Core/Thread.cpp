/*
 * Runs a worker on a detached POSIX thread that others pause, resume or stop by request. A request
 * to a running worker only sets a flag: it takes effect where Run calls PauseIfRequested or checks
 * for a stop. The pause and stop flags change under the mutex, which also serves the condition a
 * paused worker sleeps on. A detached thread cannot be joined, so the running flag, cleared last,
 * marks the end of a run.
 */
#include "EngineCore/LowLevel/Core/Thread.h"

#include "EngineCore/LowLevel/Core/Log.h"

#include <time.h>

#include <algorithm>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Shared by all threads: the count of workers inside Run.
std::atomic<u32> runningThreadCount{0};

// The Thread whose Run this thread executes, if any.
thread_local Thread* currentThread = nullptr;

void SleepOneMillisecond()
{
    timespec delay{0, 1000000};
    nanosleep(&delay, nullptr);
}

} // namespace

Thread::Thread()
    : running(false), paused(false), pauseRequested(false), stopRequested(false),
      priority(0.0f), processorHint(0)
{
    pthread_cond_init(&condition, nullptr);
    name[0] = '\0';
}

Thread::~Thread()
{
    if (IsRunning())
    {
        Log::WarningF(LogCategory::Debug, "Thread '%s' destroyed while its worker runs: stopping it",
                      name);
        StopAndWait(kDestructorStopTimeoutMilliseconds);
    }
    pthread_cond_destroy(&condition);
}

bool Thread::Start()
{
    mutex.Lock();
    if (running.load())
    {
        mutex.Unlock();
        return true;
    }
    // Requests left from before this run are dropped. Setting running under the same lock makes a
    // second Start return true instead of creating another worker.
    paused.store(false);
    pauseRequested.store(false);
    stopRequested.store(false);
    running.store(true);
    mutex.Unlock();

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    const int result = pthread_create(&handle, &attributes, &Thread::ThreadEntry, this);
    pthread_attr_destroy(&attributes);
    if (result != 0)
    {
        // No worker exists to clear the flag, and left set it would make later Starts report
        // success.
        running.store(false, std::memory_order_release);
        Log::WarningF(LogCategory::Debug, "Thread '%s' could not be started (error %d)", name, result);
        return false;
    }
    return true;
}

void* Thread::ThreadEntry(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);

    runningThreadCount.fetch_add(1);

    currentThread = thread;
    const u32 result = thread->Run();
    currentThread = nullptr;

    runningThreadCount.fetch_sub(1);

    // After this call the owner may destroy the Thread: nothing here touches it again.
    thread->ClearFlagsAfterRun();
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(result));
}

void Thread::ClearFlagsAfterRun()
{
    mutex.Lock();
    paused.store(false);
    pauseRequested.store(false);
    stopRequested.store(false);
    mutex.Unlock();
    // Cleared after the unlock, because an owner that sees false may destroy the mutex.
    running.store(false, std::memory_order_release);
}

void Thread::RequestPause()
{
    mutex.Lock();
    if (!paused.load() && !stopRequested.load())
    {
        pauseRequested.store(true);
    }
    mutex.Unlock();
}

void Thread::Resume()
{
    mutex.Lock();
    // A request the worker has not reached yet is cancelled here; nobody waits then, so no signal
    // is needed.
    pauseRequested.store(false);
    if (paused.load())
    {
        paused.store(false);
        pthread_cond_signal(&condition);
    }
    mutex.Unlock();
}

void Thread::PauseIfRequested()
{
    mutex.Lock();
    if (!stopRequested.load() && pauseRequested.load() && !paused.load())
    {
        paused.store(true);
        pauseRequested.store(false);
        // The wait releases the mutex, so Resume and RequestStop can get in; the loop absorbs
        // spurious wakeups.
        while (paused.load())
        {
            pthread_cond_wait(&condition, &mutex.mutex);
        }
    }
    mutex.Unlock();
}

void Thread::RequestStop()
{
    mutex.Lock();
    // Stop overrides pause: a sleeping worker is woken, and later PauseIfRequested calls return at
    // once.
    stopRequested.store(true);
    pauseRequested.store(false);
    if (paused.load())
    {
        paused.store(false);
        pthread_cond_signal(&condition);
    }
    mutex.Unlock();
}

bool Thread::StopAndWait(u32 timeoutMilliseconds)
{
    RequestStop();
    // Counts sleeps, not clock time, so the timeout is approximate. Called from the worker itself,
    // this uses up the whole timeout, since Run cannot return meanwhile.
    for (u32 waited = 0; IsRunning() && waited < timeoutMilliseconds; ++waited)
    {
        SleepOneMillisecond();
    }
    if (IsRunning())
    {
        Log::WarningF(LogCategory::Debug, "Thread '%s' did not stop within %u ms", name,
                      timeoutMilliseconds);
        return false;
    }
    return true;
}

void Thread::SetName(const char* text)
{
    if (text == nullptr)
    {
        name[0] = '\0';
        return;
    }
    const std::size_t length = strnlen(text, sizeof(name) - 1);
    std::memcpy(name, text, length);
    name[length] = '\0';
}

void Thread::SetPriority(float value)
{
    priority = std::clamp(value, -1.0f, 1.0f);
}

void Thread::SetProcessorHint(u32 value)
{
    processorHint = value;
}

// False on a thread that is not inside a Run, such as the main thread.
bool Thread::IsCurrentStopRequested()
{
    return currentThread != nullptr && currentThread->IsStopRequested();
}

pthread_t Thread::GetCurrentThreadID()
{
    return pthread_self();
}

// May briefly disagree with the running flags: Start can return before its worker is counted, and
// a worker leaves the count before its flag clears.
u32 Thread::GetRunningThreadCount()
{
    return runningThreadCount.load();
}

} // namespace Corvane::EngineCore
