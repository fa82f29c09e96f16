#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Measures elapsed wall-clock time in seconds. Update returns the time since the last
// Reset (never less than 1e-10) and leaves the start where it is.
class Timer
{
public:
    // Wall-clock time as seconds and microseconds since the epoch.
    struct WallTime
    {
        u32 seconds;
        u32 microseconds;
    };
    using Clock = WallTime (*)();

    // A timer on the system clock ignores the clock set with SetClock: it measures how long
    // something outside the engine (a network peer) takes, which a stepped game clock does not.
    explicit Timer(bool systemClock = false);

    void Reset();
    float Update();
    float GetElapsed() const { return elapsed; }

    // Replaces the wall clock of every Timer (tests drive time frame by frame);
    // null restores the system clock.
    static void SetClock(Clock clock);
    static WallTime ReadClock();

private:
    float elapsed;
    bool onSystemClock;
    u32 startSeconds;
    u32 startMicroseconds;
};

} // namespace Corvane::EngineCore
