// A CPU evaluation of what one pixel of a frame should be: a ray through the pixel's centre, the nearest box
// it hits, and the shaders' shading equation (tests/core/shading_equation.h), in double precision.
//
// It is built from first principles (camera, field of view, lights in world space) and shares no code with
// the platform but the shaders' layout, so a fault in the platform's projection, culling, light placement or shading shows up as a
// difference.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/core/shading_equation.h"

namespace reference {

using shading::dot;
using shading::normalized;
using shading::Vec3;

enum class LightKind { Point, Directional };

struct Light {
    LightKind kind = LightKind::Point;
    Vec3 position{0, 0, 0};
    Vec3 direction{0, 0, 1};  // directional: the way the light travels
    double range = 0;
    double a0 = 1, a1 = 0, a2 = 0;
    Vec3 diffuse{1, 1, 1};
    Vec3 specular{1, 1, 1};
    Vec3 ambient{0, 0, 0};
};

struct Material {
    Vec3 diffuse;
    double alpha;
    Vec3 ambient;
    Vec3 specular;
    Vec3 emissive;
    double power;
};

struct Box {
    Vec3 min;
    Vec3 max;
};

struct Scene {
    int width = 640;
    int height = 480;
    Vec3 eye{800, 400, -800};
    Vec3 target{0, 0, 0};
    std::vector<Box> boxes;
    Material material{};
    std::vector<Light> lights;
};

struct Hit {
    int box;
    Vec3 point;
    Vec3 normal;
};

// The nearest front face the ray through pixel (x, y)'s centre meets.
std::optional<Hit> castPixel(const Scene& scene, int x, int y);
// Where a world point lands: pixel coordinates (column, row from the top); nullopt behind the eye.
std::optional<std::array<int, 2>> projectToPixel(const Scene& scene, Vec3 point);
// RGB in 0..255 as the shader would write it (saturated, rounded); black for background.
std::array<int, 3> expectedColor(const Scene& scene, int x, int y);

// Rasterisers differ in where they put a pixel's point (measured at the rig's range spheres: up to 0.09 units
// at 1000 between SwiftShader and the ray cast, 1e-4 units between lavapipe's pairs). A pixel whose point
// lies within kRangeSphereMargin of a light's range sphere, relative to the range, may take either side.
constexpr double kRangeSphereMargin = 1e-3;
// The colours a renderer may write at the pixel: expectedColor, and where the point lies within the margin
// of range spheres, each colour with those lights on the other side of their sphere.
std::vector<std::array<int, 3>> acceptableColors(const Scene& scene, int x, int y);
// |d / range - 1| for the nearest range sphere to the pixel's point (infinity without a hit or local light).
double rangeSphereOffset(const Scene& scene, int x, int y);

bool isInteriorPixel(const Scene& scene, int x, int y);

// Face centres of every box that face the eye, paired with the box index: the pixels worth checking.
struct FaceSample {
    int box;
    Vec3 normal;
    int x, y;
};
std::vector<FaceSample> visibleFaceCentres(const Scene& scene);

}  // namespace reference
