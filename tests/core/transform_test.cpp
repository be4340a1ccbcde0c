/*
 * Checks the camera mathematics by sending known points through the view and projection matrices
 * and comparing where they land. The projection tests take their scales and planes from
 * cameraDefaultsFor and tie them to a 640x480 target; the look-at tests examine the view matrix
 * alone. Points are row vectors: view first, then projection, then the division by w.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/geometry/transform.h"

namespace {

using namespace platform;

// transformPoint gives no w, so it is summed here from the matrix's fourth column. The point must
// not lie in the eye's plane, where w is 0 under a perspective projection.
Vector project(Vector p, const Matrix& view, const Matrix& projection) {
    const Vector v = transformPoint(p, view);
    const Matrix& m = projection;
    const float w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
    const Vector clip = transformPoint(v, projection);
    return {clip.x / w, clip.y / w, clip.z / w};
}

TEST(Projection, BackBufferDefaultsFor640x480FollowTheDistanceFormula) {
    const CameraDefaults c = cameraDefaultsFor(640, 480);
    EXPECT_EQ(c.fieldOfViewY, 1.0471975803375244f);
    EXPECT_FLOAT_EQ(c.distance, 415.692194f);  // 240 / tan(pi/6)
    // The near plane is a tenth of the distance, and the far plane below is the distance plus
    // 20000.
    EXPECT_FLOAT_EQ(c.nearPlane, 41.5692194f);
    EXPECT_FLOAT_EQ(c.farPlane, 20415.6922f);
    EXPECT_FLOAT_EQ(c.yScale, 1.73205081f);
    // 0.75 is 480 / 640; a wider target gets a smaller x scale, hence a wider horizontal angle.
    EXPECT_FLOAT_EQ(c.xScale, 0.75f * 1.73205081f);
    const double horizontalDegrees = 2.0 * std::atan(1.0 / c.xScale) * 180.0 / M_PI;
    EXPECT_NEAR(horizontalDegrees, 75.18, 0.01);
}

// 481 / 2 is 240, as for 480, while 479 / 2 is 239 and brings the camera nearer, to about 413.96.
TEST(Projection, TheHeightIsHalvedAsAnIntegerFirst) {
    EXPECT_EQ(cameraDefaultsFor(640, 481).distance, cameraDefaultsFor(640, 480).distance);
    EXPECT_LT(cameraDefaultsFor(640, 479).distance, cameraDefaultsFor(640, 480).distance);
}

TEST(Projection, PerspectiveMapsNearToDepthZeroAndFarToOneLeftHanded) {
    const CameraDefaults c = cameraDefaultsFor(640, 480);
    const Matrix p = perspectiveLeftHanded(c.xScale, c.yScale, c.nearPlane, c.farPlane);
    const Matrix identity = identityMatrix();
    EXPECT_NEAR(project({0, 0, c.nearPlane}, identity, p).z, 0.0f, 1e-6);
    EXPECT_NEAR(project({0, 0, c.farPlane}, identity, p).z, 1.0f, 1e-6);
    // The top edge of the view at distance d is half the height up: y = 240 lands on the clip edge.
    EXPECT_NEAR(project({0, 240, c.distance}, identity, p).y, 1.0f, 1e-6);
    // The x scale makes up for the aspect: 320 * 1.29904 / 415.692 is 1.
    EXPECT_NEAR(project({320, 0, c.distance}, identity, p).x, 1.0f, 1e-6);
}

TEST(Projection, DefaultCameraShowsTheTargetSizeOnePixelPerUnitAtZeroDepth) {
    const CameraDefaults c = cameraDefaultsFor(640, 480);
    const Matrix view = lookAtLeftHanded(c.eye, c.target, {0, 1, 0});
    const Matrix projection = perspectiveLeftHanded(c.xScale, c.yScale, c.nearPlane, c.farPlane);
    const Vector corner = project({640, 480, 0}, view, projection);
    EXPECT_NEAR(corner.x, 1.0f, 1e-5);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5);
}

TEST(LookAt, DemoCameraLooksAtTheOriginWithWorldUpStayingUp) {
    const Matrix view = lookAtLeftHanded({800, 400, -800}, {0, 0, 0}, {0, 1, 0});
    const Vector target = transformPoint({0, 0, 0}, view);
    EXPECT_NEAR(target.x, 0.0f, 1e-3);
    EXPECT_NEAR(target.y, 0.0f, 1e-3);
    EXPECT_NEAR(target.z, 1200.0f, 1e-3);  // |(800, 400, -800)|
    // The eye is the origin of view space, so its own depth is 0.
    EXPECT_NEAR(transformPoint({800, 400, -800}, view).z, 0.0f, 1e-3);
    // Left-handed: with the camera in front (-z) and to the right (+x), world +x+z runs to the right of the view.
    EXPECT_GT(transformPoint({100, 0, 100}, view).x, 0.0f);
    EXPECT_NEAR(transformPoint({100, 0, 100}, view).y, 0.0f, 1e-3);
    EXPECT_GT(transformPoint({0, 100, 0}, view).y, 0.0f);
    // The view's right axis here is (0.7071, 0, 0.7071), so (1, 0, 1) lies wholly along it.
    const Vector right = transformDirection({1, 0, 1}, view);
    EXPECT_NEAR(right.x, std::sqrt(2.0f), 1e-5);
}

// The line of sight is parallel to the up vector, so their cross product is zero and normalising
// it unguarded would fill the matrix with NaN. Only finiteness and depth are pinned, not which way
// the sides face.
TEST(LookAt, LookingStraightDownStaysDefined) {
    const Matrix view = lookAtLeftHanded({0, 100, 0}, {0, 0, 0}, {0, 1, 0});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(view.m[r][c]));
    EXPECT_NEAR(transformPoint({0, 0, 0}, view).z, 100.0f, 1e-4);
}

}  // namespace
