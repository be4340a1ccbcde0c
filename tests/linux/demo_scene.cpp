/*
 * Builds the demo's boxes, material and lights as plain data for a CPU renderer. demoBoxGrid
 * reduces a loaded model to one bounding box repeated over a grid, and demoRigLights replays the
 * rig's phase to a given frame. The lights keep float rounding at chosen steps, because a more
 * exact result would put them elsewhere than the rig does.
 */
#include "demo_scene.h"

#include <algorithm>
#include <cmath>

#include "platform/core/model/model_loader.h"

namespace reference {

// Both failure returns come before the scene is touched. On success boxes are appended to those
// already there, while the material is replaced.
bool demoBoxGrid(const std::string& modelPath, Scene* scene, std::string* reason) {
    platform::ModelData model;
    if (!platform::loadModelFile(modelPath, &model, reason)) return false;
    if (model.materials.empty()) {
        *reason = "the model has no material";
        return false;
    }
    // Starts inside out, so the first vertex sets both corners.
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
        // Bytes scale the colour as fractions of 255: 0.8 with a texel of 128 gives about 0.402.
        // Alpha stays the material's.
        const std::vector<std::uint8_t>& texel = model.textures[static_cast<std::size_t>(m.textureIndex)].rgba;
        scene->material.diffuse = {scene->material.diffuse.x * texel[0] / 255.0,
                                   scene->material.diffuse.y * texel[1] / 255.0,
                                   scene->material.diffuse.z * texel[2] / 255.0};
    }
    return true;
}

std::vector<Light> demoRigLights(int frames) {
    const float colors[6][3] = {{150, 0, 150}, {150, 0, 0}, {0, 150, 0}, {0, 0, 150}, {150, 150, 0}, {0, 150, 150}};
    float phase = 0.0f;
    // Adds step by step on purpose: each sum rounds to float, and frames * 0.02f would miss that
    // accumulated error.
    for (int i = 0; i < frames; ++i) phase = phase + 0.02f;
    std::vector<Light> lights;
    for (int i = 0; i < 6; ++i) {
        // Product and sum are formed in double and rounded once; a float product would round
        // twice.
        const float angle = static_cast<float>(i * static_cast<double>(1.0471975803375244f) + phase);
        Light light;
        light.position = {700.0f * static_cast<float>(std::sin(double(angle))), 400.0,
                          700.0f * static_cast<float>(std::cos(double(angle)))};
        light.range = 1000.0f;
        light.a0 = 1.016523f;
        light.a1 = 0.0101f;
        light.a2 = 0.002f;
        light.diffuse = {colors[i][0], colors[i][1], colors[i][2]};
        lights.push_back(light);
    }
    return lights;
}

}  // namespace reference
