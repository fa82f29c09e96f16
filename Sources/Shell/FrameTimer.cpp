/*
 * Works out when the next tick is due from the times its callers pass in.
 */
#include "Shell/FrameTimer.h"

void FrameTimer::SetInterval(Clock::duration value, Clock::time_point now)
{
    interval = value;
    if (IsRunning()) {
        Stop();
        Start(now);
    }
}

void FrameTimer::Start(Clock::time_point now) { deadline = now + interval; }

void FrameTimer::Stop() { deadline.reset(); }

bool FrameTimer::Fire(Clock::time_point now)
{
    if (!deadline || now < *deadline)
        return false;
    *deadline += interval;
    // With a 10 ms interval and a deadline at 100, firing at 103 gives 110; firing at 135 gives
    // 135.
    if (*deadline < now)
        *deadline = now;
    return true;
}
