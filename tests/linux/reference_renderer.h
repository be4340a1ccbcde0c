// A CPU evaluation of what one pixel of a frame should be: a ray through the pixel's centre, the nearest box
// it hits, and the shading equation written at the top of shaders/point_lights.hlsl, in double precision.
//
// It is built from first principles (camera, field of view, lights in world space) and shares no code with
// the platform, so a fault in the platform's projection, culling, light placement or shading shows up as a
// difference.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace reference {

struct Vec3 {
    double x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, double s);
double dot(Vec3 a, Vec3 b);
Vec3 normalized(Vec3 v);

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

// Whether the pixel and its eight neighbours all see the same face (or all the background): away from edges,
// where rasterisation and ray casting may pick different sides.
bool isInteriorPixel(const Scene& scene, int x, int y);

// Face centres of every box that face the eye, paired with the box index: the pixels worth checking.
struct FaceSample {
    int box;
    Vec3 normal;
    int x, y;
};
std::vector<FaceSample> visibleFaceCentres(const Scene& scene);

}  // namespace reference
