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

#include "platform/core/model_loader.h"
#include "tests/linux/reference_renderer.h"

namespace {

using reference::Vec3;

constexpr int kTolerance = 1;

// The demo's grid of the model's box, with the model's first material; a textured material's diffuse colour
// is multiplied by its texture's first texel (the tests' textures have one colour throughout).
bool boxGrid(const char* modelPath, reference::Scene* scene) {
    platform::ModelData model;
    std::string reason;
    if (!platform::loadModelFile(modelPath, &model, &reason) || model.materials.empty()) {
        std::fprintf(stderr, "reference_check: %s: %s\n", modelPath, reason.empty() ? "no material" : reason.c_str());
        return false;
    }
    Vec3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (const platform::ModelMesh& mesh : model.meshes)
        for (const platform::ModelVertex& v : mesh.vertices) {
            lo = {std::min(lo.x, double(v.position[0])), std::min(lo.y, double(v.position[1])),
                  std::min(lo.z, double(v.position[2]))};
            hi = {std::max(hi.x, double(v.position[0])), std::max(hi.y, double(v.position[1])),
                  std::max(hi.z, double(v.position[2]))};
        }
    for (double z = -512; z <= 512; z += 512)
        for (double x = -512; x <= 512; x += 512) scene->boxes.push_back({lo + Vec3{x, 0, z}, hi + Vec3{x, 0, z}});
    const platform::ModelMaterial& m = model.materials[0];
    scene->material = {{m.diffuse.r, m.diffuse.g, m.diffuse.b},   m.diffuse.a,
                       {m.ambient.r, m.ambient.g, m.ambient.b},   {m.specular.r, m.specular.g, m.specular.b},
                       {m.emissive.r, m.emissive.g, m.emissive.b}, m.power};
    if (m.textureIndex >= 0) {
        const std::vector<std::uint8_t>& texel = model.textures[static_cast<std::size_t>(m.textureIndex)].rgba;
        scene->material.diffuse = {scene->material.diffuse.x * texel[0] / 255.0,
                                   scene->material.diffuse.y * texel[1] / 255.0,
                                   scene->material.diffuse.z * texel[2] / 255.0};
    }
    return true;
}

// The demo's six lights after `frames` updates of the rig, with its single-precision roundings.
void rigLights(int frames, reference::Scene* scene) {
    const float colors[6][3] = {{150, 0, 150}, {150, 0, 0}, {0, 150, 0}, {0, 0, 150}, {150, 150, 0}, {0, 150, 150}};
    float phase = 0.0f;
    for (int i = 0; i < frames; ++i) phase = phase + 0.02f;
    for (int i = 0; i < 6; ++i) {
        const float angle = static_cast<float>(i * static_cast<double>(1.0471975803375244f) + phase);
        reference::Light light;
        light.position = {700.0f * static_cast<float>(std::sin(double(angle))), 400.0,
                          700.0f * static_cast<float>(std::cos(double(angle)))};
        light.range = 1000.0f;
        light.a0 = 1.016523f;
        light.a1 = 0.0101f;
        light.a2 = 0.002f;
        light.diffuse = {colors[i][0], colors[i][1], colors[i][2]};
        scene->lights.push_back(light);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: reference_check MODEL.mqo FRAME IMAGE.png\n");
        return 2;
    }
    reference::Scene scene;
    if (!boxGrid(argv[1], &scene)) return 2;
    rigLights(std::atoi(argv[2]), &scene);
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
