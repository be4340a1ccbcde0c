// Checks captured frames of the demo with the CPU evaluation of the scene (tests/linux's reference renderer),
// for builds whose frames are captured elsewhere (the browser, Windows under Wine):
//   reference_check shading MODEL.mqo FRAME IMAGE.png
//     every visible face centre and every 8th pixel inside one face or the background is within 1/255 per
//     channel of the shading equation (either side of a range sphere where the pixel lies on one)
//   reference_check faces|every MODEL.mqo FRAME A.png B.png TOLERANCE MARGIN
//     every pixel inside a face (faces) or every pixel (every) is within TOLERANCE/255 of the other image,
//     but where the pixel's point lies within MARGIN of a light's range sphere (|d / range - 1| < MARGIN),
//     where two rasterisers' positions may put it on either side. Edges are geometric: a pixel is an edge
//     pixel where a neighbouring pixel's centre covers another face or nothing. Prints the counts of edge
//     pixels, of pixels on a range sphere, and of the face pixels next to one that the sphere separates
//     from a neighbour (how much of a range sphere the frame crosses).
// MODEL is the demo's model, FRAME the frame number the images show (the light rig's phase).
// Exit 0 when the check holds, 1 when not, 2 on bad usage or an unreadable file.
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <string>

#include "tests/linux/demo_scene.h"
#include "tests/linux/reference_renderer.h"

namespace {

constexpr int kShadingTolerance = 1;

struct Image {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> rgb{nullptr, stbi_image_free};
    const unsigned char* at(int x, int y) const { return rgb.get() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

bool load(const char* path, const reference::Scene& scene, Image* image) {
    int channels = 0;
    image->rgb.reset(stbi_load(path, &image->width, &image->height, &channels, 3));
    if (!image->rgb || image->width != scene.width || image->height != scene.height) {
        std::fprintf(stderr, "reference_check: %s is no %dx%d image\n", path, scene.width, scene.height);
        return false;
    }
    return true;
}

std::string colour(const unsigned char* c) {
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

int checkShading(const reference::Scene& scene, const Image& image) {
    int checked = 0, lit = 0, differing = 0, largest = 0;
    std::string first;
    auto check = [&](int x, int y) {
        const std::vector<std::array<int, 3>> wants = reference::acceptableColors(scene, x, y);
        const unsigned char* got = image.at(x, y);
        ++checked;
        if (wants[0][0] + wants[0][1] + wants[0][2] > 0) ++lit;
        int worst = 256;
        for (const std::array<int, 3>& want : wants) {
            int off = 0;
            for (int c = 0; c < 3; ++c) off = std::max(off, std::abs(want[c] - got[c]));
            worst = std::min(worst, off);
        }
        largest = std::max(largest, worst);
        if (worst <= kShadingTolerance) return;
        const std::array<int, 3>& want = wants[0];
        if (++differing == 1)
            first = " (first at " + std::to_string(x) + ", " + std::to_string(y) + ": got " + colour(got) +
                    ", expected " + std::to_string(want[0]) + " " + std::to_string(want[1]) + " " +
                    std::to_string(want[2]) + ")";
    };
    const std::vector<reference::FaceSample> faces = reference::visibleFaceCentres(scene);
    for (const reference::FaceSample& face : faces) check(face.x, face.y);
    for (int y = 4; y < image.height; y += 8)
        for (int x = 4; x < image.width; x += 8)
            if (reference::isInteriorPixel(scene, x, y)) check(x, y);
    std::printf("%d pixels checked (%zu face centres, %d lit), %d beyond %d/255, largest difference %d/255%s\n",
                checked, faces.size(), lit, differing, kShadingTolerance, largest, first.c_str());
    // Too few faces or too little light and the check would say nothing.
    return differing == 0 && faces.size() >= 20 && lit >= 200 ? 0 : 1;
}

// Whether the pixel's point and its right or lower neighbour's, on the same face, lie on either side of a
// light's range sphere.
bool crossesRangeSphere(const reference::Scene& scene, int x, int y) {
    const std::optional<reference::Hit> here = reference::castPixel(scene, x, y);
    if (!here) return false;
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
        const std::optional<reference::Hit> there = reference::castPixel(scene, x + dx, y + dy);
        if (!there || there->box != here->box || reference::dot(there->normal, here->normal) < 0.5) continue;
        for (const reference::Light& light : scene.lights) {
            if (light.kind == reference::LightKind::Directional) continue;
            const reference::Vec3 a = light.position - here->point, b = light.position - there->point;
            const double range2 = light.range * light.range;
            if ((reference::dot(a, a) < range2) != (reference::dot(b, b) < range2)) return true;
        }
    }
    return false;
}

int compareImages(const reference::Scene& scene, const Image& a, const Image& b, bool edgesToo, int tolerance,
                  double margin) {
    int edges = 0, edgesOver = 0, checked = 0, over = 0, onSpheres = 0, crossing = 0, largest = 0;
    std::string first;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            int off = 0;
            for (int c = 0; c < 3; ++c) off = std::max(off, std::abs(a.at(x, y)[c] - b.at(x, y)[c]));
            const bool edge = !reference::isInteriorPixel(scene, x, y);
            if (edge) {
                ++edges;
                edgesOver += off > tolerance;
                if (!edgesToo) continue;
            } else {
                crossing += crossesRangeSphere(scene, x, y);
            }
            ++checked;
            if (off <= tolerance) continue;
            const double sphere = reference::rangeSphereOffset(scene, x, y);
            if (sphere < margin) {
                ++onSpheres;
                continue;
            }
            largest = std::max(largest, off);
            if (++over == 1)
                first = " (first at " + std::to_string(x) + ", " + std::to_string(y) + ": " + colour(a.at(x, y)) +
                        " against " + colour(b.at(x, y)) + ", " + std::to_string(sphere) +
                        " of a range from a range sphere)";
        }
    std::printf("%d pixels checked (%s), %d beyond %d/255 (largest %d/255)%s, %d within %.2g of a range sphere "
                "beyond it; %d edge pixels, %d of them beyond %d/255; %d face pixels by a range sphere\n",
                checked, edgesToo ? "every pixel" : "inside faces", over, tolerance, largest, first.c_str(), onSpheres,
                margin, edges, edgesOver, tolerance, crossing);
    return over == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool shadingMode = mode == "shading" && argc == 5;
    const bool compareMode = (mode == "faces" || mode == "every") && argc == 8;
    if ((!shadingMode && !compareMode) || std::atoi(argv[3]) < 1) {
        std::fprintf(stderr, "usage: reference_check shading MODEL.mqo FRAME IMAGE.png | "
                             "faces|every MODEL.mqo FRAME A.png B.png TOLERANCE MARGIN\n");
        return 2;
    }
    reference::Scene scene;
    std::string reason;
    if (!reference::demoBoxGrid(argv[2], &scene, &reason)) {
        std::fprintf(stderr, "reference_check: %s: %s\n", argv[2], reason.c_str());
        return 2;
    }
    scene.lights = reference::demoRigLights(std::atoi(argv[3]));
    Image first, second;
    if (!load(argv[4], scene, &first) || (compareMode && !load(argv[5], scene, &second))) return 2;
    if (shadingMode) return checkShading(scene, first);
    return compareImages(scene, first, second, mode == "every", std::atoi(argv[6]), std::atof(argv[7]));
}
