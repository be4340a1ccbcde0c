// Checks a captured frame of the demo against the CPU evaluation of the shading (tests/linux's reference
// renderer), for builds whose frames are captured elsewhere (the browser):
//   reference_check MODEL.mqo FRAME IMAGE.png
// MODEL is the demo's model, FRAME the frame number the image shows (the light rig's phase). Every visible
// face centre and every 8th pixel inside one face or the background must be within 1/255 per channel.
// Exit 0 when they are, 1 when not, 2 on bad usage or an unreadable file.
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/linux/demo_scene.h"
#include "tests/linux/reference_renderer.h"

namespace {

using reference::Vec3;

constexpr int kTolerance = 1;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: reference_check MODEL.mqo FRAME IMAGE.png\n");
        return 2;
    }
    reference::Scene scene;
    std::string reason;
    if (!reference::demoBoxGrid(argv[1], &scene, &reason)) {
        std::fprintf(stderr, "reference_check: %s: %s\n", argv[1], reason.c_str());
        return 2;
    }
    scene.lights = reference::demoRigLights(std::atoi(argv[2]));
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load(argv[3], &width, &height, &channels, 3);
    if (!rgb || width != scene.width || height != scene.height) {
        std::fprintf(stderr, "reference_check: %s is no %dx%d image\n", argv[3], scene.width, scene.height);
        stbi_image_free(rgb);
        return 2;
    }
    int checked = 0, lit = 0, differing = 0, largest = 0;
    std::string first;
    auto check = [&](int x, int y) {
        const std::array<int, 3> want = reference::expectedColor(scene, x, y);
        const unsigned char* got = rgb + (static_cast<std::size_t>(y) * width + x) * 3;
        ++checked;
        if (want[0] + want[1] + want[2] > 0) ++lit;
        int worst = 0;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(want[c] - got[c]));
        largest = std::max(largest, worst);
        if (worst <= kTolerance) return;
        if (++differing == 1)
            first = " (first at " + std::to_string(x) + ", " + std::to_string(y) + ": got " + std::to_string(got[0]) +
                    " " + std::to_string(got[1]) + " " + std::to_string(got[2]) + ", expected " +
                    std::to_string(want[0]) + " " + std::to_string(want[1]) + " " + std::to_string(want[2]) + ")";
    };
    const std::vector<reference::FaceSample> faces = reference::visibleFaceCentres(scene);
    for (const reference::FaceSample& face : faces) check(face.x, face.y);
    for (int y = 4; y < height; y += 8)
        for (int x = 4; x < width; x += 8)
            if (reference::isInteriorPixel(scene, x, y)) check(x, y);
    stbi_image_free(rgb);
    std::printf("%d pixels checked (%zu face centres, %d lit), %d beyond %d/255, largest difference %d/255%s\n",
                checked, faces.size(), lit, differing, kTolerance, largest, first.c_str());
    // Too few faces or too little light and the check would say nothing.
    return differing == 0 && faces.size() >= 20 && lit >= 200 ? 0 : 1;
}
