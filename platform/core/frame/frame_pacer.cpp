/*
 * Sleeps the calling thread up to a deadline that moves one period per call.
 */
#include "frame_pacer.h"

#include <thread>

namespace platform {

FramePacer::FramePacer(double refreshRateHz) {
    // The range test is negated so that NaN, which fails both comparisons, also becomes 60 Hz.
    if (!(refreshRateHz >= 1.0 && refreshRateHz <= 1000.0)) refreshRateHz = 60.0;
    period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / refreshRateHz));
    deadline_ = Clock::now();
}

void FramePacer::afterPresent(bool presentWaitedForDisplay) {
    const Clock::time_point now = Clock::now();
    if (presentWaitedForDisplay) {
        deadline_ = now;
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
