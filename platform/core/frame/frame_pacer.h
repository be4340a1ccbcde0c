// Holds one frame per refresh period where presenting does not wait for the display by itself (offscreen
// targets, software drivers, Xvfb).
//
// The device says whether its present waits for the vertical blank; then nothing is added. Otherwise
// deadlines are absolute (each one period after the last), so sleep overshoot does not accumulate, and after
// a stall of more than a period (a paused window, a slow frame) the schedule restarts from now instead of
// rushing to catch up.
#pragma once

#include <chrono>

namespace platform {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(double refreshRateHz);

    // Called right after each present; sleeps until the frame's deadline unless the present waited itself.
    void afterPresent(bool presentWaitedForDisplay);

private:
    Clock::duration period_;
    Clock::time_point deadline_;
};

}  // namespace platform
