/*
 * Runs Thread and Mutex against real threads. One Thread subclass counts its turns and polls for
 * stop and pause once per loop; the other ignores stop requests until the test sets a flag. A test
 * drives its worker through start, pause, resume and stop calls, and watches progress through
 * atomics with a polling wait, because the worker reacts in its own time. When a test passes, its
 * worker has ended before the thread object leaves scope.
 */
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"

#include "../WaitSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using namespace Corvane::EngineCore;

namespace {

// Polls a condition until it holds, or until a deadline only a broken protocol reaches, so that
// such a fault fails instead of hanging.
bool WaitFor(const std::function<bool()>& condition)
{
    return WaitSupport::Until(condition);
}

// A worker that counts its turns and honours stop and pause requests once per turn.
class TurningThread : public Thread
{
public:
    // Counts entries into Run, not loop turns, so a restart (2) can be told from a second Start on
    // a live worker (still 1).
    std::atomic<int> runs{0};
    std::atomic<int> turns{0};
    std::atomic<pthread_t> workerID{};

protected:
    u32 Run() override
    {
        runs.fetch_add(1);
        // Stored before the first turn is counted, so a test that has seen turns above zero reads
        // a valid ID.
        workerID.store(GetCurrentThreadID());
        while (!IsStopRequested())
        {
            // Counted before the pause check, so the count stands still once the worker is held
            // there.
            turns.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            PauseIfRequested();
        }
        return 0;
    }
};

// A worker that ignores stop requests until the test releases it.
class StubbornThread : public Thread
{
public:
    std::atomic<bool> release{false};

protected:
    u32 Run() override
    {
        while (!release.load())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }
};

} // namespace

TEST(Thread, StartRunsOneWorkerAndStopEndsIt)
{
    TurningThread thread;
    // A baseline, so the later checks measure this worker alone.
    const u32 countBefore = Thread::GetRunningThreadCount();

    EXPECT_TRUE(thread.Start());
    EXPECT_TRUE(thread.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return thread.turns.load() > 0; }));
    EXPECT_TRUE(thread.Start()); // already running: no second worker
    EXPECT_EQ(Thread::GetRunningThreadCount(), countBefore + 1);
    EXPECT_FALSE(pthread_equal(thread.workerID.load(), Thread::GetCurrentThreadID()));

    EXPECT_TRUE(thread.StopAndWait(2000));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsStopRequested()); // cleared when Run returned
    EXPECT_EQ(Thread::GetRunningThreadCount(), countBefore);
    EXPECT_EQ(thread.runs.load(), 1);

    // An idle Thread can be started anew.
    EXPECT_TRUE(thread.Start());
    // Waits on runs because turns is already above zero from the first run.
    ASSERT_TRUE(WaitFor([&] { return thread.runs.load() == 2; }));
    EXPECT_TRUE(thread.StopAndWait(2000));
}

TEST(Thread, PauseHoldsTheWorkerUntilResume)
{
    TurningThread thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(WaitFor([&] { return thread.turns.load() > 0; }));

    thread.RequestPause();
    ASSERT_TRUE(WaitFor([&] { return thread.IsPaused(); }));
    // The request is used up once the pause takes hold.
    EXPECT_FALSE(thread.IsPauseRequested());
    const int turnsWhenPaused = thread.turns.load();
    // Long enough for dozens of 200 microsecond turns, so a worker that was not held would move
    // the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(thread.turns.load(), turnsWhenPaused);

    thread.RequestPause(); // already paused: nothing changes
    EXPECT_FALSE(thread.IsPauseRequested());

    thread.Resume();
    EXPECT_FALSE(thread.IsPaused());
    ASSERT_TRUE(WaitFor([&] { return thread.turns.load() > turnsWhenPaused; }));
    EXPECT_TRUE(thread.StopAndWait(2000));
}

TEST(Thread, StopWakesAPausedWorker)
{
    TurningThread thread;
    ASSERT_TRUE(thread.Start());
    thread.RequestPause();
    ASSERT_TRUE(WaitFor([&] { return thread.IsPaused(); }));

    thread.RequestStop();
    // Checked without polling: the paused state must be gone by the time RequestStop returns.
    EXPECT_FALSE(thread.IsPaused());
    EXPECT_FALSE(thread.IsPauseRequested());
    EXPECT_TRUE(WaitFor([&] { return !thread.IsRunning(); }));
}

TEST(Thread, RequestFlagsOnAnIdleThread)
{
    // Not started, so only the test's own calls change the flags.
    TurningThread thread;
    thread.RequestPause();
    EXPECT_TRUE(thread.IsPauseRequested());
    thread.Resume(); // no worker paused: only the request is cancelled
    EXPECT_FALSE(thread.IsPauseRequested());
    EXPECT_FALSE(thread.IsPaused());

    thread.RequestStop();
    thread.RequestPause(); // a stop is pending: the pause is refused
    EXPECT_FALSE(thread.IsPauseRequested());
    EXPECT_TRUE(thread.IsStopRequested());
}

TEST(Thread, StopAndWaitGivesUpAfterItsLimit)
{
    StubbornThread thread;
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.StopAndWait(20));
    EXPECT_TRUE(thread.IsRunning());

    // The timed-out wait left the worker running, so it must be released before the object is
    // destroyed.
    thread.release.store(true);
    EXPECT_TRUE(thread.StopAndWait(2000));
}

TEST(Thread, SetNameKeepsAtMost63Characters)
{
    TurningThread thread;
    EXPECT_STREQ(thread.GetName(), "");
    // Seven characters too long, so a cut name can be told from a refused one.
    const std::string longName(70, 'n');
    thread.SetName(longName.c_str());
    EXPECT_EQ(std::string(thread.GetName()), longName.substr(0, 63));
    thread.SetName("FileManagerThread");
    EXPECT_STREQ(thread.GetName(), "FileManagerThread");
    thread.SetName(nullptr);
    EXPECT_STREQ(thread.GetName(), "");
}

TEST(Mutex, TryLockFailsOnlyWhileHeldElsewhere)
{
    Mutex mutex;
    mutex.Lock();
    // Starts as the wrong answer, so the check passes only if the other thread wrote its result.
    bool lockedWhileHeld = true;
    std::thread([&] { lockedWhileHeld = mutex.TryLock(); }).join();
    EXPECT_FALSE(lockedWhileHeld);
    mutex.Unlock();

    bool lockedWhenFree = false;
    std::thread([&] {
        lockedWhenFree = mutex.TryLock();
        if (lockedWhenFree)
        {
            mutex.Unlock();
        }
    }).join();
    EXPECT_TRUE(lockedWhenFree);
}

TEST(Mutex, GuardsACounterAcrossThreads)
{
    Mutex mutex;
    long counter = 0;
    auto add = [&] {
        for (int i = 0; i < 20000; ++i)
        {
            mutex.Lock();
            // A plain long, so an update lost between threads would leave the sum below 3 × 20000.
            ++counter;
            mutex.Unlock();
        }
    };
    std::thread a(add), b(add), c(add);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
}
