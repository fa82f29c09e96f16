/*
 * Runs a polling worker that ends itself when its list is empty. The leaving flag, changed under
 * the list mutex, tells an adder that a thread still running will take no more turns, so it must
 * be replaced.
 */
#include "EngineCore/LowLevel/Core/ListWorkerThread.h"

#include "EngineCore/LowLevel/Core/Timer.h"

#include <time.h>

namespace Corvane::EngineCore {

ListWorkerThread::~ListWorkerThread()
{
    StopAndWaitForEnd();
}

void ListWorkerThread::SleepOneMillisecond()
{
    timespec delay{0, 1000000};
    nanosleep(&delay, nullptr);
}

void ListWorkerThread::StopAndWaitForEnd()
{
    RequestStop();
    while (IsRunning())
        SleepOneMillisecond();
}

bool ListWorkerThread::ClaimRestart(bool& wasLeaving)
{
    wasLeaving = leaving;
    const bool restart = leaving || !IsRunning();
    // Cleared as it is claimed, so a second add before the restart does not claim it again on this
    // flag.
    leaving = false;
    return restart;
}

void ListWorkerThread::Restart(bool wasLeaving)
{
    // A worker that found the list empty is on its way out: let it end, then start anew.
    while (wasLeaving && IsRunning())
        SleepOneMillisecond();
    Start();
}

u32 ListWorkerThread::Run()
{
    Timer timer;
    while (!IsStopRequested()) {
        timer.Update();
        const f32 elapsed = timer.GetElapsed();
        timer.Reset();
        listMutex.Lock();
        const bool keepGoing = TurnLocked(elapsed);
        // Set before unlocking, so an add that gets the mutex next sees that this worker is going.
        if (!keepGoing)
            leaving = true;
        listMutex.Unlock();
        if (!keepGoing)
            break;
        SleepOneMillisecond();
        PauseIfRequested();
    }
    return 0;
}

} // namespace Corvane::EngineCore
