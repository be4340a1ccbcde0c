/*
 * Builds and applies the matrices that carry points from model space towards clip space, with
 * translation in the last row. The functions share no state and return their results by value.
 * cameraDefaultsFor turns a target's pixel size into the eye, target, scales and clip planes that
 * lookAtLeftHanded and perspectiveLeftHanded take as arguments.
 */
#include "transform.h"

#include <cmath>

namespace platform {
namespace {

// tan(pi/6) and pi/3 in single precision: the field of view's half-angle tangent and the angle itself.
constexpr float kTanHalfFieldOfView = 0.5773502588272095f;
constexpr float kFieldOfViewY = 1.0471975803375244f;
constexpr float kNearFraction = 0.1f;
constexpr float kFarBeyondDistance = 20000.0f;

}  // namespace

Matrix identityMatrix() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

Matrix translationMatrix(Vector offset) {
    Matrix m = identityMatrix();
    m.m[3][0] = offset.x;
    m.m[3][1] = offset.y;
    m.m[3][2] = offset.z;
    return m;
}

// The order matters: with row vectors, the left factor acts on the point first.
Matrix multiply(const Matrix& first, const Matrix& then) {
    Matrix out{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += first.m[row][k] * then.m[k][col];
            out.m[row][col] = sum;
        }
    return out;
}

// Drops the fourth column and does not divide by w, so it suits affine matrices; a projection
// needs transformToClip.
Vector transformPoint(Vector p, const Matrix& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

Vector transformDirection(Vector d, const Matrix& m) {
    return {d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
            d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
            d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]};
}

// Compares each pair of rows: 1 with itself, 0 with another. A scale of 1.001 gives 1.002 and
// fails, while a mirroring matrix passes, which is why eyeInModelSpace also tests the determinant.
bool isRigid(const Matrix& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double d = 0.0;
            for (int k = 0; k < 3; ++k) d += double(m.m[i][k]) * m.m[j][k];
            if (!(std::fabs(d - (i == j ? 1.0 : 0.0)) <= 1e-5)) return false;
        }
    return true;
}

Vector subtract(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vector cross(Vector a, Vector b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector normalize(Vector v) {
    const float length = std::sqrt(dot(v, v));
    // Avoids a division by zero, and lookAtLeftHanded relies on the zero vector coming back to
    // notice a parallel up.
    if (length == 0.0f) return v;
    return {v.x / length, v.y / length, v.z / length};
}

Matrix lookAtLeftHanded(Vector eye, Vector target, Vector up) {
    const Vector zAxis = normalize(subtract(target, eye));
    Vector xAxis = normalize(cross(up, zAxis));
    if (dot(xAxis, xAxis) == 0.0f) {
        const Vector standIn = std::fabs(zAxis.z) < 0.9f ? Vector{0, 0, 1} : Vector{1, 0, 0};
        xAxis = normalize(cross(standIn, zAxis));
    }
    // Needs no normalizing: both factors are unit length and perpendicular.
    const Vector yAxis = cross(zAxis, xAxis);
    Matrix m = identityMatrix();
    m.m[0][0] = xAxis.x; m.m[0][1] = yAxis.x; m.m[0][2] = zAxis.x;
    m.m[1][0] = xAxis.y; m.m[1][1] = yAxis.y; m.m[1][2] = zAxis.y;
    m.m[2][0] = xAxis.z; m.m[2][1] = yAxis.z; m.m[2][2] = zAxis.z;
    // Minus the eye's coordinates along the new axes, which moves the eye to the origin.
    m.m[3][0] = -dot(xAxis, eye);
    m.m[3][1] = -dot(yAxis, eye);
    m.m[3][2] = -dot(zAxis, eye);
    return m;
}

Matrix perspectiveLeftHanded(float xScale, float yScale, float nearPlane, float farPlane) {
    // Depth maps near -> 0 and far -> 1 after the divide by w = view-space z.
    const float depthScale = farPlane / (farPlane - nearPlane);
    Matrix m{};
    m.m[0][0] = xScale;
    m.m[1][1] = yScale;
    m.m[2][2] = depthScale;
    // Copies view-space z into w. With near 1 and far 3 the depth scale is 1.5, so z = 1 gives
    // (1.5 - 1.5) / 1 = 0 and z = 3 gives (4.5 - 1.5) / 3 = 1.
    m.m[2][3] = 1.0f;
    m.m[3][2] = -nearPlane * depthScale;
    return m;
}

CameraDefaults cameraDefaultsFor(int width, int height) {
    CameraDefaults c{};
    c.fieldOfViewY = kFieldOfViewY;
    // NOTE: the height is halved as an integer before the division, so odd heights lose half a pixel.
    c.distance = static_cast<float>(height / 2) / kTanHalfFieldOfView;
    c.nearPlane = kNearFraction * c.distance;
    c.farPlane = c.distance + kFarBeyondDistance;
    c.yScale = 1.0f / kTanHalfFieldOfView;
    // Corrects for the aspect ratio: at 800 x 600 it is 0.75 * 1.732, about 1.299. The width must
    // not be zero.
    c.xScale = (static_cast<float>(height) / static_cast<float>(width)) * c.yScale;
    // The eye looks at the target's centre from d away, so one world unit at z = 0 is one pixel.
    const float centreX = static_cast<float>(width) * 0.5f;
    const float centreY = static_cast<float>(height) * 0.5f;
    c.eye = {centreX, centreY, -c.distance};
    c.target = {centreX, centreY, 0.0f};
    return c;
}

}  // namespace platform
