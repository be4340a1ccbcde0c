// Which light terms one draw evaluates, chosen from the placed lights, the draw's bounding box, the cone of its
// normals and its material.
//
// A fragment shader on a software rasterizer runs every instruction for every pixel, whatever a per-pixel
// branch says; only a light count known for the whole draw saves work. So the core gives each draw (one part
// of a mesh, see gpu_model.h) its own list: lights whose range ends before the box are left out (they add
// exactly nothing), and so are lights behind every normal the draw's pixels can have at every point of the
// box (N.L < 0: no diffuse and no specular term). Terms whose largest values over the box, summed per colour
// channel over every term left out, stay within kDroppedTermBudget are left out too, specular terms first
// (they cost the most), then whole lights.
//
// Bounds: N.L and a spot cone are at most 1; N.H^power is at most 1, and less where the cone of normals stays
// away from every half vector the box can see (the directions from the box to the light and to the eye, at
// the view-space origin, each lie in a cone around those from its centre); the attenuation factor is largest
// at the point of the box nearest the light (its denominator grows with distance when a0, a1, a2 are not
// negative; otherwise nothing of that light is left out); textures and vertex colours only scale the diffuse
// colour down.
// Spot lights are not listed: the draw list has no cone, the platform's operations make no spot lights, and
// the full shader pair reads every placed light, cones included, from the scene constants.
#pragma once

#include <limits>

#include "../../../shaders/shader_constants.h"
#include <point_lights/platform.h>

namespace platform {

struct BoundingBox {
    Vector min;
    Vector max;
};

// Corner `index` (0 to 7) of the box: bit 0 takes max.x, bit 1 max.y, bit 2 max.z.
inline Vector boxCorner(const BoundingBox& box, int index) {
    return {index & 1 ? box.max.x : box.min.x, index & 2 ? box.max.y : box.min.y, index & 4 ? box.max.z : box.min.z};
}

// The directions a draw's normals can take, before the shader normalises them: within `spread` of `axis`
// (a unit vector), cosSpread = cos spread. Normals interpolated between vertex normals of the cone stay in
// it. A spread of 90 degrees or more says nothing.
struct NormalCone {
    Vector axis{0, 0, 1};
    float cosSpread = -1.0f;
};

// The largest factor each light colour is multiplied by on the draw's pixels: |material colour| per channel.
struct MaterialFactors {
    float diffuse[3] = {0, 0, 0};
    float specular[3] = {0, 0, 0};
    float ambient[3] = {0, 0, 0};
    float lowestPower = std::numeric_limits<float>::infinity();  // of N.H^power: the largest where N.H < 1
};

// DrawConstants' light members, from drawLightCounts to the end.
struct DrawLightList {
    shader::float4 counts;
    shader::DrawLight lights[SHADER_DRAW_LIGHT_COUNT];
};
static_assert(sizeof(DrawLightList) == sizeof(shader::DrawConstants) - offsetof(shader::DrawConstants, drawLightCounts),
              "DrawLightList mirrors the draw constants' light members");

// What a draw's list leaves out adds at most 0.45/255 to any colour channel of a pixel: less than half an
// 8-bit step, so the written channel stays within 1/255 of the full equation's, with a tenth of the half
// step kept back for the rounding of the terms that are evaluated.
constexpr float kDroppedTermBudget = 0.45f / 255.0f;

// lights: the scene's SHADER_LIGHT_COUNT places, in view space; box and normals: the draw's, in view space.
DrawLightList chooseDrawLights(const shader::ShaderLight* lights, const BoundingBox& box, const NormalCone& normals,
                               const MaterialFactors& material);

// The list that evaluates no light.
const DrawLightList& noDrawLights();

void storeDrawLights(const DrawLightList& list, shader::DrawConstants* constants);

// The listed count at which a pixel stage made for fixed counts evaluates a list: `listed` rounded up to an
// even number. The entries from `listed` on are empty: as diffuse terms they add exactly nothing, so the longer
// count gives the same pixels, and half as many such stages serve every list (five for the demo's grid, not
// nine): each costs the driver a compile and about 1.4 MiB, an empty entry only a diffuse term per pixel.
int evaluatedListedCount(int listed);

// The box that holds `box` once each corner is taken through `m`.
BoundingBox transformBox(const BoundingBox& box, const shader::float4x4& m);

// The cone that holds the normals of a cone once they are taken through `m`, as the vertex shader takes
// them (no normalisation between): the same spread when m turns without scaling, else a cone that says
// nothing.
NormalCone transformCone(const NormalCone& cone, const shader::float4x4& m);

// Widens material factors to cover a material's colours (a draw list may serve several). A negative
// specular power makes N.H^power unbounded: nothing specular is then left out.
void widenMaterialFactors(MaterialFactors* factors, const shader::float4& diffuse, const shader::float4& specular,
                const shader::float4& ambient, float power);

}  // namespace platform
