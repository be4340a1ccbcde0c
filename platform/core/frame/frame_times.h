// The run's frame times for the log at its end: frames per second, the median and the slowest frame.
//
// A frame's time runs from one shown present to the next. Kept as a histogram of 0.1 ms bins up to 1 s (the
// slowest frame exactly), so that a run of any length costs no memory per frame and none of it on the heap.
// An interval that holds a pause (the window inactive or minimised, the page hidden) is no frame: it is left
// out, and the next frame is timed from the pause's end.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

class FrameTimes {
public:
    using Clock = std::chrono::steady_clock;

    void reset();
    // A frame was shown at `now`.
    void shown(Clock::time_point now);
    // The run was paused until `now`: the interval that holds the pause is not a frame.
    void paused(Clock::time_point now);

    long long frames() const { return frames_; }  // timed frames
    double framesPerSecond() const;
    double medianMs() const;
    double slowestMs() const;
    // "Frame times: 59.9 frames per second; median 16.7 ms, slowest 18.2 ms (299 frames timed)".
    std::string summary() const;

private:
    static constexpr int kBins = 10000;  // 0.1 ms each: up to 1 s
    static constexpr double kBinMs = 0.1;

    std::array<std::uint32_t, kBins + 1> bins_{};  // the last holds every frame of 1 s or more
    long long frames_ = 0;
    double totalMs_ = 0;
    double slowestMs_ = 0;
    bool timing_ = false;
    Clock::time_point last_{};
};

}  // namespace platform
