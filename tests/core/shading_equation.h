// The shader pairs' shading equation (shaders/point_lights.hlsl and full_lighting.hlsl) for one light, in
// double precision: the one CPU evaluation that the tests' reference renderer and the light-list tests share.
// Its floors and tests are the shaders': N.H floored at 1e-30 before the power (so that a power of 0 gives 1
// and a negative power stays finite where N.H <= 0), no specular term where N.L <= 0, the attenuation's
// denominator floored at 1e-20, and the range tested as distance^2 against range^2.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace shading {

struct Vec3 {
    double x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 normalized(Vec3 v) {
    const double length = std::sqrt(dot(v, v));
    return length > 0 ? v * (1.0 / length) : v;
}

using Rgb = std::array<double, 3>;

// The factor a local light's colours are multiplied by at squared distance `distance2`: 0 from its range on.
inline double attenuation(double a0, double a1, double a2, double range, double distance2) {
    if (distance2 >= range * range) return 0.0;
    const double d = std::sqrt(distance2);
    return 1.0 / std::max(a0 + a1 * d + a2 * d * d, 1e-20);
}

struct LightColors {
    Rgb diffuse{}, specular{}, ambient{};
};

// The light terms summed over the lights, before the material's colours multiply in.
struct Sums {
    Rgb diffuse{}, specular{}, ambient{};
};

// Adds one light: toLight points from the shaded point towards the light (for a directional light, against
// the way it shines), factor is its attenuation (1 for a directional light), n the unit normal, v the unit
// vector to the eye.
inline void addLight(Vec3 toLight, double factor, const LightColors& light, Vec3 n, Vec3 v, double power,
                     Sums* sums) {
    const Vec3 l = normalized(toLight);
    const double nl = dot(n, l);
    const Vec3 h = normalized(l + v);
    // NOTE: fmax, as the shader's max: where L + V is zero, H is not a number and the floor stands in.
    const double highlight = nl > 0 ? std::pow(std::fmax(dot(n, h), 1e-30), power) : 0.0;
    for (int k = 0; k < 3; ++k) {
        sums->diffuse[k] += factor * light.diffuse[k] * std::max(nl, 0.0);
        sums->specular[k] += factor * light.specular[k] * highlight;
        sums->ambient[k] += factor * light.ambient[k];
    }
}

// One channel of the written colour, 0 to 1: the material's diffuse (already times texel and vertex colour),
// specular and ambient colours times the sums, plus its emissive colour, saturated.
inline double channel(const Sums& sums, int k, double diffuse, double specular, double ambient, double emissive) {
    return std::clamp(diffuse * sums.diffuse[k] + specular * sums.specular[k] + ambient * sums.ambient[k] + emissive,
                      0.0, 1.0);
}

}  // namespace shading
