/*
 * Each interval between two shown frames goes into a histogram bin, a count, a sum and a maximum,
 * and the figures are worked out from these on request. The first frame after a reset only sets
 * the starting time.
 */
#include "frame_times.h"

#include <algorithm>
#include <cstdio>

namespace platform {

void FrameTimes::reset() { *this = FrameTimes{}; }

void FrameTimes::shown(Clock::time_point now) {
    if (timing_) {
        const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
        // Rounded down to a bin: 16.74 ms goes to bin 167, and 1000 ms or more to the extra bin
        // kBins.
        const int bin = std::min(kBins, static_cast<int>(std::max(0.0, ms) / kBinMs));
        ++bins_[static_cast<std::size_t>(bin)];
        ++frames_;
        totalMs_ += ms;
        slowestMs_ = std::max(slowestMs_, ms);
    }
    timing_ = true;
    last_ = now;
}

void FrameTimes::paused(Clock::time_point now) {
    if (timing_) last_ = now;
}

double FrameTimes::framesPerSecond() const { return totalMs_ > 0 ? frames_ * 1000.0 / totalMs_ : 0.0; }

// The middle frame's bin, at the bin's centre (the last bin: the slowest frame).
double FrameTimes::medianMs() const {
    if (frames_ == 0) return 0.0;
    // Counted from 1, the lower middle for an even count: 4 frames give the 2nd, 5 the 3rd.
    const long long middle = (frames_ + 1) / 2;
    long long seen = 0;
    for (int bin = 0; bin <= kBins; ++bin) {
        seen += bins_[static_cast<std::size_t>(bin)];
        // A single frame of 16.71 ms lies in bin 167 with its centre at 16.75; the minimum keeps
        // the median from passing the slowest frame.
        if (seen >= middle) return bin == kBins ? slowestMs_ : std::min(slowestMs_, (bin + 0.5) * kBinMs);
    }
    return slowestMs_;
}

double FrameTimes::slowestMs() const { return slowestMs_; }

std::string FrameTimes::summary() const {
    if (frames_ == 0) return "Frame times: too few frames to time";
    char text[160];
    std::snprintf(text, sizeof text, "Frame times: %.1f frames per second; median %.1f ms, slowest %.1f ms (%lld %s timed)",
                  framesPerSecond(), medianMs(), slowestMs(), frames_, frames_ == 1 ? "frame" : "frames");
    return text;
}

}  // namespace platform
