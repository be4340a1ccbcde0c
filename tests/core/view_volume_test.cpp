// Which boxes the core leaves out as outside the view: exact for what shows (a box that touches the volume is
// drawn), on the clip-space volume -w <= x, y <= w, 0 <= z <= w.
#include <gtest/gtest.h>

#include <limits>

#include "core/geometry/view_volume.h"

namespace {

using namespace platform;

// The eye at the origin looking along +z: visible where |x| <= z, |1.3333 y| <= z and 1 <= z <= 1000.
const Matrix kProjection = perspectiveLeftHanded(1.0f, 1.3333f, 1.0f, 1000.0f);

struct VolumeCase {
    const char* name;
    BoundingBox box;
    bool outside;
};

TEST(ViewVolume, LeavesOutOnlyBoxesWhollyBeyondOnePlane) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const VolumeCase cases[] = {
        {"inside", {{-10, -10, 100}, {10, 10, 120}}, false},
        {"holds the whole view", {{-1e5f, -1e5f, -1e5f}, {1e5f, 1e5f, 1e5f}}, false},
        {"across the left plane", {{-150, -10, 100}, {-90, 10, 120}}, false},
        {"wholly left", {{-300, -10, 100}, {-130, 10, 120}}, true},
        {"wholly right", {{130, -10, 100}, {300, 10, 120}}, true},
        {"wholly above", {{-10, 100, 100}, {10, 200, 120}}, true},
        {"wholly below", {{-10, -200, 100}, {10, -100, 120}}, true},
        {"behind the eye", {{-10, -10, -50}, {10, 10, -20}}, true},
        {"between the eye and the near plane", {{-0.1f, -0.1f, 0.2f}, {0.1f, 0.1f, 0.5f}}, true},
        {"beyond the far plane", {{-10, -10, 1001}, {10, 10, 1100}}, true},
        {"across the far plane", {{-10, -10, 990}, {10, 10, 1100}}, false},
        {"a face on the right plane (touching)", {{100, -10, 100}, {150, 10, 100}}, false},
        {"its top face on the near plane (touching)", {{-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 1.0f}}, false},
        // Past an edge of the volume: its near corners left of it, its far ones beyond it, beyond no one plane
        // whole: kept, and draws nothing.
        {"past the far left edge", {{-2000, -10, 900}, {-1050, 10, 1100}}, false},
        {"a corner that cannot be placed", {{nan, -10, 100}, {300, 10, 120}}, false},
    };
    for (const VolumeCase& c : cases) EXPECT_EQ(outsideViewVolume(c.box, kProjection), c.outside) << c.name;
}

TEST(ViewVolume, FollowsTheWorldAndViewMatricesTheBoxIsTakenThrough) {
    const BoundingBox unit{{-1, -1, -1}, {1, 1, 1}};
    EXPECT_FALSE(outsideViewVolume(unit, multiply(translationMatrix({0, 0, 100}), kProjection)));
    EXPECT_TRUE(outsideViewVolume(unit, multiply(translationMatrix({0, 0, -100}), kProjection)));
    // The eye turned round (looking along -z): the box behind it before is now in front.
    const Matrix turned = lookAtLeftHanded({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    EXPECT_FALSE(outsideViewVolume(unit, multiply(multiply(translationMatrix({0, 0, -100}), turned), kProjection)));
}

}  // namespace
