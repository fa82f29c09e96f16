/*
 * Measures seconds from a stored start to now, reading gettimeofday or one replaceable clock
 * shared by the timers not tied to the system clock.
 */
#include "EngineCore/LowLevel/Core/Timer.h"

#include <sys/time.h>

#include <atomic>

namespace Corvane::EngineCore {

namespace {

constexpr float kMinimumElapsed = 1e-10f;

std::atomic<Timer::Clock> injectedClock{nullptr};

Timer::WallTime ReadSystemClock()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return {static_cast<u32>(now.tv_sec), static_cast<u32>(now.tv_usec)};
}

double ToSeconds(u32 seconds, u32 microseconds)
{
    return static_cast<double>(seconds) + static_cast<double>(microseconds) * 0.000001;
}

} // namespace

Timer::Timer(bool systemClock) : onSystemClock(systemClock)
{
    Reset();
}

void Timer::Reset()
{
    const WallTime now = onSystemClock ? ReadSystemClock() : ReadClock();
    startSeconds = now.seconds;
    startMicroseconds = now.microseconds;
    elapsed = 0.0f;
}

float Timer::Update()
{
    const WallTime now = onSystemClock ? ReadSystemClock() : ReadClock();
    // The subtraction is done in double: near 1.7e9 seconds neighbouring floats lie 128 apart, so
    // narrowing earlier would swallow short intervals.
    const double seconds =
        ToSeconds(now.seconds, now.microseconds) - ToSeconds(startSeconds, startMicroseconds);
    const float narrowed = static_cast<float>(seconds);
    // A clock that stood still or stepped back gives zero or less, which becomes the minimum.
    elapsed = narrowed > kMinimumElapsed ? narrowed : kMinimumElapsed;
    return elapsed;
}

void Timer::SetClock(Clock clock)
{
    injectedClock.store(clock);
}

Timer::WallTime Timer::ReadClock()
{
    // Loaded once, so the pointer tested is the one called even if SetClock runs in between.
    const Clock clock = injectedClock.load();
    return clock != nullptr ? clock() : ReadSystemClock();
}

} // namespace Corvane::EngineCore
