// The little vector arithmetic the geometry steps need. Normals are worked out in double so that large
// coordinates and thin faces still give a usable direction.
#pragma once

#include <cmath>

namespace platform::mqo {

struct Vec3 {
    float x, y, z;
};

struct Vec2 {
    float u, v;
};

struct DVec3 {
    double x, y, z;
};

inline DVec3 toDouble(Vec3 v) { return {v.x, v.y, v.z}; }
inline DVec3 operator-(DVec3 a, DVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline DVec3 operator+(DVec3 a, DVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline double dot(DVec3 a, DVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline DVec3 cross(DVec3 a, DVec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(DVec3 a) { return std::sqrt(dot(a, a)); }

}  // namespace platform::mqo
