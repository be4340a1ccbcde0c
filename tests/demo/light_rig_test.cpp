// The rig's light positions, bit for bit, against a computation made here in long double with the rig's
// documented roundings: the angle i * spacing + phase rounded once to float, sine and cosine rounded to float,
// each product with the radius rounded to float.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fast_trig.h"
#include "light_rig.h"
#include "recording_platform.h"

namespace {

constexpr float kSpacing = 1.0471975803375244f;
constexpr float kStep = 0.02f;

struct Position {
    float x, y, z;
};

float angleOf(int i, float phase) { return static_cast<float>(i * static_cast<long double>(kSpacing) + phase); }

Position expectedPosition(int i, float phase) {
    const float angle = angleOf(i, phase);
    const float sine = static_cast<float>(sinl(static_cast<long double>(angle)));
    const float cosine = static_cast<float>(cosl(static_cast<long double>(angle)));
    return {700.0f * sine, 400.0f, 700.0f * cosine};
}

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

void expectSameBits(const Vector& actual, const Position& expected, int light) {
    EXPECT_EQ(bitsOf(actual.x), bitsOf(expected.x)) << "light " << light << " x " << actual.x << " vs " << expected.x;
    EXPECT_EQ(bitsOf(actual.y), bitsOf(expected.y)) << "light " << light;
    EXPECT_EQ(bitsOf(actual.z), bitsOf(expected.z)) << "light " << light << " z " << actual.z << " vs " << expected.z;
}

class LightRig : public ::testing::Test {
protected:
    void SetUp() override {
        recording::reset(recording::Script{});
        SetUpLightRig();
        recording::recordCalls = false;
    }
    const Vector& position(int light) { return recording::light(11 + light).position; }
};

TEST_F(LightRig, SetUpSwitchesTheDefaultLightOffAndCreatesSixLights) {
    EXPECT_FALSE(recording::defaultLightEnabled);
    EXPECT_EQ(recording::lightCount(), 6u);
}

TEST_F(LightRig, FirstUpdateAlreadyUsesPhaseTwoHundredthsAndPlacesSineOnXCosineOnZ) {
    UpdateLightRig();
    for (int i = 0; i < 6; ++i) expectSameBits(position(i), expectedPosition(i, kStep), i);
    // The rough positions a reader can check by hand: light 0 near +z, light 3 opposite it.
    EXPECT_NEAR(position(0).x, 14.0f, 0.05f);
    EXPECT_NEAR(position(0).z, 699.9f, 0.05f);
    EXPECT_NEAR(position(1).x, 613.1f, 0.05f);
    EXPECT_NEAR(position(1).z, 337.8f, 0.05f);
    EXPECT_NEAR(position(3).x, -14.0f, 0.05f);
    EXPECT_NEAR(position(3).z, -699.9f, 0.05f);
}

TEST_F(LightRig, EveryFrameKeepsTheLightsOnTheirCircleSixtyDegreesApart) {
    float phase = 0.0f;
    for (int frame = 1; frame <= 600; ++frame) {
        UpdateLightRig();
        phase = phase + kStep;
        for (int i = 0; i < 6; ++i) {
            const Vector p = position(i);
            expectSameBits(p, expectedPosition(i, phase), i);
            EXPECT_NEAR(std::hypot(p.x, p.z), 700.0, 1e-3);
            const double next = std::atan2(position((i + 1) % 6).x, position((i + 1) % 6).z);
            const double gap = std::remainder(next - std::atan2(p.x, p.z), 2 * M_PI);
            EXPECT_NEAR(gap, M_PI / 3, 1e-5);
        }
        if (HasFailure()) break;
    }
}

TEST_F(LightRig, LightFiveRoundsTheDoubleSumOnceWhereAFloatSumWouldRoundTwice) {
    // Find a frame at which the two ways of forming light 5's angle give different floats, then check the
    // rig took the once-rounded one.
    float phase = 0.0f;
    for (int frame = 1; frame <= 20000; ++frame) {
        UpdateLightRig();
        phase = phase + kStep;
        const float onceRounded = angleOf(5, phase);
        const float twiceRounded = 5.0f * kSpacing + phase;
        if (onceRounded == twiceRounded) continue;
        const Position wrong = {700.0f * static_cast<float>(sinl(twiceRounded)), 400.0f,
                                700.0f * static_cast<float>(cosl(twiceRounded))};
        const Position right = expectedPosition(5, phase);
        if (bitsOf(wrong.x) == bitsOf(right.x) && bitsOf(wrong.z) == bitsOf(right.z)) continue;
        expectSameBits(position(5), right, 5);
        return;
    }
    FAIL() << "no frame in range where the two roundings of light 5's angle move the light differently";
}

TEST_F(LightRig, PhaseReachesTwoToTheNineteenthAfter22918663UpdatesAndStaysThere) {
    const long long kUpdatesToStall = 22918663;
    {
        // The phase is the rig's own float sum; only the positions, which nobody looks at until the end, are
        // computed with a stand-in sine and cosine on the way there.
        const fast_trig::StandIn trigStandsIn;
        for (long long n = 0; n < kUpdatesToStall - 2; ++n) UpdateLightRig();
    }
    UpdateLightRig();
    const Vector before = position(0);
    UpdateLightRig();
    // Light 0's angle is the phase itself, so its position tells the phase.
    const float stalled = 524288.0f;
    expectSameBits(position(0), expectedPosition(0, stalled), 0);
    EXPECT_NE(bitsOf(before.x), bitsOf(position(0).x));

    Vector last[6];
    for (int i = 0; i < 6; ++i) last[i] = position(i);
    for (int n = 0; n < 1000; ++n) UpdateLightRig();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bitsOf(position(i).x), bitsOf(last[i].x)) << i;
        EXPECT_EQ(bitsOf(position(i).z), bitsOf(last[i].z)) << i;
        expectSameBits(position(i), expectedPosition(i, stalled), i);
    }
}

}  // namespace
