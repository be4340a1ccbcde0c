// Matrices and the camera's transforms.
//
// Convention (the same as the shaders'): row-major storage, row vectors, p' = p * M, so a world-view-projection
// chain reads left to right: p * world * view * projection. Left-handed, y up; clip depth 0 (near) to 1 (far).
#pragma once

#include "../../../shaders/shader_constants.h"
#include <point_lights/platform.h>

namespace platform {

using Matrix = shader::float4x4;

Matrix identityMatrix();
Matrix translationMatrix(Vector offset);
Matrix multiply(const Matrix& first, const Matrix& then);  // first * then
Vector transformPoint(Vector point, const Matrix& m);       // w = 1
Vector transformDirection(Vector direction, const Matrix& m);  // w = 0
// The point (w = 1) in homogeneous coordinates: clip space for a world-view-projection matrix.
inline shader::float4 transformToClip(Vector point, const Matrix& m) {
    const float p[4] = {point.x, point.y, point.z, 1.0f};
    float out[4];
    for (int column = 0; column < 4; ++column) {
        out[column] = 0.0f;
        for (int row = 0; row < 4; ++row) out[column] += p[row] * m.m[row][column];
    }
    return {out[0], out[1], out[2], out[3]};
}
bool isRigid(const Matrix& m);  // its linear part turns without scaling (orthonormal rows)

// A colour as the shaders take it.
inline shader::float4 toFloat4(Color c) { return {c.r, c.g, c.b, c.a}; }

Vector subtract(Vector a, Vector b);
Vector cross(Vector a, Vector b);
float dot(Vector a, Vector b);
Vector normalize(Vector v);  // the zero vector stays zero

// Left-handed look-at: z towards the target, x = up x z, y = z x x. When up is parallel to the viewing
// direction, +Z (or +X when looking along Z) stands in for it so the view stays defined.
Matrix lookAtLeftHanded(Vector eye, Vector target, Vector up);

// Left-handed perspective, depth 0..1, from explicit scales (x, y) and clip planes.
Matrix perspectiveLeftHanded(float xScale, float yScale, float nearPlane, float farPlane);

// The camera and projection a draw target of this size starts with.
struct CameraDefaults {
    Vector eye;
    Vector target;
    float fieldOfViewY;  // radians
    float distance;      // d: the eye's distance at which the target's height fills the view
    float nearPlane;
    float farPlane;
    float xScale;
    float yScale;
};
CameraDefaults cameraDefaultsFor(int width, int height);

}  // namespace platform
