#pragma once

// The clocks the benchmarks time with. Header-only: each benchmark program includes it.

#include <chrono>
#include <ctime>

namespace BenchClock {

// Wall-clock seconds since from.
inline double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Processor time of the calling thread, in seconds.
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace BenchClock
