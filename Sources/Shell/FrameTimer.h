#pragma once

#include <chrono>
#include <optional>

// The view's one repeating timer, as a deadline on the steady clock. Setting the interval of a
// stopped timer only stores it; setting it on a running one restarts it from now, so that the
// new interval takes effect at once. There is never more than one deadline.
class FrameTimer {
public:
    using Clock = std::chrono::steady_clock;

    void SetInterval(Clock::duration interval, Clock::time_point now);
    Clock::duration GetInterval() const { return interval; }
    void Start(Clock::time_point now);
    void Stop();
    bool IsRunning() const { return deadline.has_value(); }
    // The next deadline; only while running.
    Clock::time_point GetDeadline() const { return *deadline; }
    // True when the deadline has passed: the deadline then moves on by one interval (to now when
    // the loop has fallen behind, so that a slow tick is not followed by a burst).
    bool Fire(Clock::time_point now);

private:
    Clock::duration interval = std::chrono::nanoseconds(1000000000 / 120);
    std::optional<Clock::time_point> deadline;
};
