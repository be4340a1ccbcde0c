// The demo's scene for the reference renderer: its grid of a box model and its six rig lights, built from
// first principles (the model through the real loader, the rig's roundings written out here), for the tests
// that compare captured frames with the CPU evaluation of the shading.
#pragma once

#include <string>
#include <vector>

#include "reference_renderer.h"

namespace reference {

// The model's bounding box at the nine grid cells, with the model's first material; a textured material's
// diffuse colour is multiplied by its texture's first texel (the tests' textures have one colour throughout).
// false with a reason when the model cannot be read or has no material.
bool demoBoxGrid(const std::string& modelPath, Scene* scene, std::string* reason);

// The demo's six lights after `frames` updates of the rig, with its single-precision roundings.
std::vector<Light> demoRigLights(int frames);

}  // namespace reference
