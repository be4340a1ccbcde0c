/*
 * Ray-casts a scene of axis-aligned boxes on the CPU and shades each hit in double precision,
 * giving pixel colours to compare a rendered frame with. castPixel turns a pixel into a ray and
 * keeps the nearest box hit; shade then sums the scene's lights at that hit and rounds to bytes.
 * projectToPixel goes the other way, from world point to pixel, and visibleFaceCentres uses both
 * directions to choose sample pixels. No state is kept between calls: the camera is rebuilt from
 * the scene each time, so a scene may be changed freely between queries.
 */
#include "reference_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace reference {
namespace {

constexpr double kFieldOfViewY = 1.0471975803375244;  // pi/3
constexpr double kEdgeMargin = 8.0;                   // world units kept from a face's edges when sampling

// The three axes are unit length and mutually perpendicular; projectToPixel relies on this when it
// uses plain dot products as view coordinates.
struct Camera {
    Vec3 right, up, forward;
    double xScale, yScale;
};

Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Left-handed, y up: x = up x forward.
Camera cameraOf(const Scene& scene) {
    Camera c;
    c.forward = normalized(scene.target - scene.eye);
    // The view must not run parallel to the y axis: the cross product would be zero and give no
    // right axis.
    c.right = normalized(cross({0, 1, 0}, c.forward));
    c.up = cross(c.forward, c.right);
    c.yScale = 1.0 / std::tan(kFieldOfViewY / 2);
    // Narrows x by the aspect ratio so pixels stay square: at 640 by 480, yScale is 1.732 and
    // xScale 1.299.
    c.xScale = c.yScale * scene.height / scene.width;
    return c;
}

double component(Vec3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Clips the ray against the three pairs of parallel planes: it is inside the box between the
// latest entry and the earliest exit. The axis of the latest entry gives the face normal. The
// distance is in multiples of the direction's length and is written only on a hit.
std::optional<Hit> intersect(const Box& box, Vec3 origin, Vec3 direction, double* distance) {
    double nearT = -1e300, farT = 1e300;
    int nearAxis = -1;
    double nearSign = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double o = component(origin, axis), d = component(direction, axis);
        const double lo = component(box.min, axis), hi = component(box.max, axis);
        // A ray parallel to this pair of planes never crosses them, so it either misses outright
        // or the axis sets no limit. Dividing by d here could give infinities or NaN.
        if (std::fabs(d) < 1e-15) {
            if (o < lo || o > hi) return std::nullopt;
            continue;
        }
        double t0 = (lo - o) / d, t1 = (hi - o) / d;
        double sign = -1;  // entering through the low side: normal points to -axis
        // A ray going down the axis meets the high side first. With o = 5, d = -1 and a box from 0
        // to 2, the crossings 5 and 3 are swapped, and entry is at 3 with a normal of +1.
        if (t0 > t1) {
            std::swap(t0, t1);
            sign = 1;
        }
        if (t0 > nearT) {
            nearT = t0;
            nearAxis = axis;
            nearSign = sign;
        }
        farT = std::min(farT, t1);
    }
    // An entry at or behind the origin counts as a miss, so a box that contains the eye is not
    // seen.
    if (nearAxis < 0 || nearT > farT || nearT <= 0) return std::nullopt;
    Vec3 normal{0, 0, 0};
    (nearAxis == 0 ? normal.x : nearAxis == 1 ? normal.y : normal.z) = nearSign;
    *distance = nearT;
    // The box index 0 is provisional; castPixel writes the real one.
    return Hit{0, origin + direction * nearT, normal};
}

Vec3 multiply(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
shading::Rgb rgb(Vec3 v) { return {v.x, v.y, v.z}; }

// Rounds to the nearest byte after clamping: 0.5 becomes 128, and sums above 1 saturate at 255.
int toByte(double value) { return static_cast<int>(std::floor(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5)); }

}  // namespace

std::optional<Hit> castPixel(const Scene& scene, int x, int y) {
    const Camera c = cameraOf(scene);
    // Pixel centres; row 0 is the top of the image (y up in normalised device coordinates).
    const double ndcX = 2.0 * (x + 0.5) / scene.width - 1.0;
    const double ndcY = 1.0 - 2.0 * (y + 0.5) / scene.height;
    // Left unnormalised on purpose of scale: its forward component is 1, so the distance intersect
    // returns equals view depth and compares directly between boxes.
    const Vec3 direction = c.right * (ndcX / c.xScale) + c.up * (ndcY / c.yScale) + c.forward;
    std::optional<Hit> best;
    double bestDistance = 1e300;
    for (std::size_t i = 0; i < scene.boxes.size(); ++i) {
        double distance;
        std::optional<Hit> hit = intersect(scene.boxes[i], scene.eye, direction, &distance);
        if (hit && distance < bestDistance) {
            bestDistance = distance;
            hit->box = static_cast<int>(i);
            best = hit;
        }
    }
    return best;
}

std::optional<std::array<int, 2>> projectToPixel(const Scene& scene, Vec3 point) {
    const Camera c = cameraOf(scene);
    const Vec3 v = point - scene.eye;
    const double depth = dot(v, c.forward);
    // A point level with or behind the eye has no projection; dividing by its depth would mirror
    // it into the frame or fail.
    if (depth <= 0) return std::nullopt;
    const double ndcX = dot(v, c.right) * c.xScale / depth;
    const double ndcY = dot(v, c.up) * c.yScale / depth;
    // floor rather than a bare cast, which would round -0.5 up to 0 and accept a point just
    // outside the left edge.
    const int x = static_cast<int>(std::floor((ndcX + 1.0) * 0.5 * scene.width));
    const int y = static_cast<int>(std::floor((1.0 - ndcY) * 0.5 * scene.height));
    if (x < 0 || y < 0 || x >= scene.width || y >= scene.height) return std::nullopt;
    return std::array<int, 2>{x, y};
}

namespace {

// The colour at a hit; the lights whose bit is set in `flipped` are taken as on the other side of their range.
std::array<int, 3> shade(const Scene& scene, const Hit& hit, unsigned flipped) {
    const Material& m = scene.material;
    const Vec3 n = hit.normal;
    const Vec3 p = hit.point;
    const Vec3 v = normalized(scene.eye - p);
    shading::Sums sums;
    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
        const Light& light = scene.lights[i];
        const shading::LightColors colors{rgb(light.diffuse), rgb(light.specular), rgb(light.ambient)};
        if (light.kind == LightKind::Directional) {
            // The stored direction runs from the light to the scene, while addLight is given the
            // vector towards the light. A factor of 1 means no falloff.
            shading::addLight(light.direction * -1.0, 1.0, colors, n, v, m.power, &sums);
            continue;
        }
        const Vec3 toLight = light.position - p;
        double factor = shading::attenuation(light.a0, light.a1, light.a2, light.range, dot(toLight, toLight));
        // Swaps the outcome of the range test: a lit contribution is dropped, and a cut-off one
        // gets the attenuation it would have without the cut-off. For a0 = 0.5, a1 = 0.002, a2 =
        // 0.00001 at distance 700 that is 1 / 6.8, about 0.147.
        if (flipped & (1u << i)) {
            const double d = std::sqrt(dot(toLight, toLight));
            factor = factor > 0 ? 0.0 : 1.0 / std::max(light.a0 + light.a1 * d + light.a2 * d * d, 1e-20);
        }
        shading::addLight(toLight, factor, colors, n, v, m.power, &sums);
    }
    std::array<int, 3> color{};
    const shading::Rgb diffuse = rgb(m.diffuse), specular = rgb(m.specular), ambient = rgb(m.ambient),
                       emissive = rgb(m.emissive);
    for (int k = 0; k < 3; ++k)
        color[k] = toByte(shading::channel(sums, k, diffuse[k], specular[k], ambient[k], emissive[k]));
    return color;
}

}  // namespace

std::array<int, 3> expectedColor(const Scene& scene, int x, int y) {
    const std::optional<Hit> hit = castPixel(scene, x, y);
    return hit ? shade(scene, *hit, 0) : std::array<int, 3>{0, 0, 0};
}

std::vector<std::array<int, 3>> acceptableColors(const Scene& scene, int x, int y) {
    const std::optional<Hit> hit = castPixel(scene, x, y);
    if (!hit) return {{0, 0, 0}};
    unsigned near = 0;
    // Eight candidates cap the result at 256 colours, since each light near its sphere doubles the
    // count.
    for (std::size_t i = 0; i < scene.lights.size() && i < 8; ++i) {
        const Light& light = scene.lights[i];
        if (light.kind == LightKind::Directional) continue;
        const Vec3 toLight = light.position - hit->point;
        // The margin is a fraction of the range, not world units: 707 against a range of 700 is
        // off by 0.01.
        if (std::fabs(std::sqrt(dot(toLight, toLight)) / light.range - 1.0) < kRangeSphereMargin)
            near |= 1u << i;
    }
    std::vector<std::array<int, 3>> colors;
    // Every subset of the lights near their sphere, flipped.
    for (unsigned flipped = near;; flipped = (flipped - 1) & near) {
        colors.push_back(shade(scene, *hit, flipped));
        // Tested after the push so the unflipped colour is included, as the last entry. Without
        // the break, 0 - 1 would wrap and start again at near. For near = 5 the order is 5, 4, 1,
        // 0.
        if (flipped == 0) break;
    }
    return colors;
}

// Unsigned fraction of the range to the closest range sphere; infinity for background pixels and
// for scenes without point lights.
double rangeSphereOffset(const Scene& scene, int x, int y) {
    const std::optional<Hit> hit = castPixel(scene, x, y);
    double nearest = std::numeric_limits<double>::infinity();
    if (!hit) return nearest;
    for (const Light& light : scene.lights) {
        if (light.kind == LightKind::Directional) continue;
        const Vec3 toLight = light.position - hit->point;
        nearest = std::min(nearest, std::fabs(std::sqrt(dot(toLight, toLight)) / light.range - 1.0));
    }
    return nearest;
}

// Compares the pixel with its eight neighbours, so edges within one pixel are rejected. Neighbours
// beyond the frame border are fine, because castPixel only does arithmetic on the coordinates.
bool isInteriorPixel(const Scene& scene, int x, int y) {
    const std::optional<Hit> centre = castPixel(scene, x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const std::optional<Hit> near = castPixel(scene, x + dx, y + dy);
            if (near.has_value() != centre.has_value()) return false;
            if (near && (near->box != centre->box || dot(near->normal, centre->normal) < 0.5)) return false;
        }
    return true;
}

std::vector<FaceSample> visibleFaceCentres(const Scene& scene) {
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<FaceSample> samples;
    for (std::size_t i = 0; i < scene.boxes.size(); ++i) {
        const Box& box = scene.boxes[i];
        const Vec3 centre = (box.min + box.max) * 0.5;
        const Vec3 half = (box.max - box.min) * 0.5;
        for (const Vec3& n : normals) {
            const Vec3 faceCentre = centre + multiply(n, half);
            // Skips faces turned away from the eye or seen exactly edge-on.
            if (dot(n, scene.eye - faceCentre) <= 0) continue;
            const std::optional<std::array<int, 2>> pixel = projectToPixel(scene, faceCentre);
            if (!pixel) continue;
            // Casts again through the pixel's centre, which can lie up to half a pixel from the
            // projected point, and finds out whether another box is in front.
            const std::optional<Hit> hit = castPixel(scene, (*pixel)[0], (*pixel)[1]);
            if (!hit || hit->box != static_cast<int>(i) || dot(hit->normal, n) < 0.5) continue;  // hidden
            // Keep away from the face's edges, where one pixel covers two faces.
            bool inside = true;
            for (int axis = 0; axis < 3; ++axis) {
                // Along its normal the hit lies on the face itself, so the margin test would
                // reject every sample there.
                if (component(n, axis) != 0) continue;
                const double at = component(hit->point, axis);
                inside &= at > component(box.min, axis) + kEdgeMargin && at < component(box.max, axis) - kEdgeMargin;
            }
            if (inside) samples.push_back({static_cast<int>(i), n, (*pixel)[0], (*pixel)[1]});
        }
    }
    return samples;
}

}  // namespace reference
