/*
 * Feeds made-up time points to the frame timer and checks the count, median, slowest gap, rate and
 * summary it gives back. A helper turns a list of gaps into a filled timer, so no real clock is
 * read and each run gives the same numbers. The pause and the reset are driven on the timer
 * directly.
 */
#include "core/frame/frame_times.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using platform::FrameTimes;
using std::chrono::microseconds;

// Frames shown `ms` apart, from one time point on.
FrameTimes shownApart(const std::vector<double>& ms) {
    FrameTimes times;
    FrameTimes::Clock::time_point at{};
    // The first frame only sets the starting point, so n gaps take n + 1 calls and frames() counts
    // the gaps.
    times.shown(at);
    for (double gap : ms) {
        at += microseconds(static_cast<long long>(gap * 1000));
        times.shown(at);
    }
    return times;
}

TEST(FrameTimes, MedianSlowestAndRateOfTheShownFrames) {
    struct Case {
        std::vector<double> gapsMs;
        double median, slowest, perSecond;
    };
    // The rate is the number of gaps over their sum: five gaps adding up to 116.7 ms give 5000 /
    // 116.7, about 42.8 a second.
    const Case cases[] = {
        {{16.7, 16.6, 16.7, 16.7, 50.0}, 16.7, 50.0, 5 * 1000 / 116.7},
        {{10.0, 30.0}, 10.0, 30.0, 2 * 1000 / 40.0},  // the lower middle of an even count
        {{1500.0}, 1500.0, 1500.0, 1000 / 1500.0},      // past the histogram: the slowest, exactly
    };
    for (const Case& c : cases) {
        const FrameTimes times = shownApart(c.gapsMs);
        EXPECT_EQ(times.frames(), static_cast<long long>(c.gapsMs.size()));
        EXPECT_NEAR(times.medianMs(), c.median, 0.1) << c.gapsMs.size();  // within its 0.1 ms bin
        EXPECT_NEAR(times.slowestMs(), c.slowest, 1e-3);
        EXPECT_NEAR(times.framesPerSecond(), c.perSecond, 1e-3);
    }
    EXPECT_EQ(shownApart({16.7, 16.7, 50.0}).summary(),
              "Frame times: 36.0 frames per second; median 16.7 ms, slowest 50.0 ms (3 frames timed)");
}

TEST(FrameTimes, APauseIsNoFrameAndTimingGoesOnFromItsEnd) {
    FrameTimes times;
    FrameTimes::Clock::time_point at{};
    times.shown(at);
    times.shown(at += microseconds(10000));
    // The five seconds before this call must count nowhere. What remains is 10 ms before it and 20
    // ms after it: two frames in 30 ms.
    times.paused(at += std::chrono::seconds(5));
    times.shown(at += microseconds(20000));
    EXPECT_EQ(times.frames(), 2);
    EXPECT_NEAR(times.slowestMs(), 20.0, 1e-3);
    EXPECT_NEAR(times.framesPerSecond(), 2 * 1000 / 30.0, 1e-3);
}

TEST(FrameTimes, ARunOfOneFrameOrNoneHasNothingToTime) {
    EXPECT_EQ(FrameTimes{}.summary(), "Frame times: too few frames to time");
    EXPECT_EQ(shownApart({}).summary(), "Frame times: too few frames to time");
    FrameTimes times = shownApart({10.0});
    times.reset();
    EXPECT_EQ(times.frames(), 0);
    EXPECT_EQ(times.slowestMs(), 0.0);
}

}  // namespace
