#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Waits for an event of variable duration: asks `done` (which may pump a frame first) until it
// answers true, pausing briefly between questions. The deadline is one that only a fault reaches,
// never the expected duration: a machine loaded several times over under the sanitizers stretches
// every step, and a count of turns would end a wait that was merely slow.
namespace WaitSupport {

constexpr double kFaultSeconds = 120.0;

inline bool Until(const std::function<bool()>& done, double seconds = kFaultSeconds,
                  std::chrono::microseconds pause = std::chrono::milliseconds(1))
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(pause);
    }
}

} // namespace WaitSupport
