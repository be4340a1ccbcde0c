// Holds one frame per refresh period where presenting does not block by itself (software drivers, Xvfb).
//
// Deadlines are absolute (each one period after the last), so sleep overshoot does not accumulate. A present
// that already blocked for most of a period is taken as the display's own vertical-blank wait and nothing is
// added. After a stall of more than a period (a paused window, a slow frame) the schedule restarts from now
// instead of rushing to catch up.
#pragma once

#include <chrono>

namespace platform {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(double refreshRateHz);

    // Called right after each present; sleeps until the frame's deadline.
    void afterPresent(Clock::time_point presentStarted);

    Clock::duration period() const { return period_; }

private:
    Clock::duration period_;
    Clock::time_point deadline_;
};

}  // namespace platform
