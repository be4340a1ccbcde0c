/*
 * Sleeps after a present until an absolute deadline that moves on by one period per frame, unless
 * the present itself took at least half a period.
 */
#include "frame_pacer.h"

#include <thread>

namespace platform {

FramePacer::FramePacer(double refreshRateHz) {
    // Written as a negated range test so that NaN also falls back to 60.
    if (!(refreshRateHz >= 1.0 && refreshRateHz <= 1000.0)) refreshRateHz = 60.0;
    period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / refreshRateHz));
    deadline_ = Clock::now();
}

void FramePacer::afterPresent(Clock::time_point presentStarted) {
    const Clock::time_point now = Clock::now();
    if (now - presentStarted >= period_ / 2) {
        deadline_ = now;  // the presentation engine paced this frame itself
        return;
    }
    deadline_ += period_;
    if (deadline_ + period_ < now) {
        deadline_ = now;
        return;
    }
    std::this_thread::sleep_until(deadline_);
}

}  // namespace platform
