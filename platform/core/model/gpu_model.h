// A model as a device uploads it: built once by the core from checked ModelData, so that no device repeats
// a step of the preparation.
//
// One vertex array and one index array hold every mesh; a mesh draws indexCount indices from firstIndex,
// each offset by baseVertex. A model's mesh may arrive as several consecutive GpuMeshes, one per run of
// triangles that face one way (see buildGpuModel): the triangles keep their order, so drawing the parts in
// turn draws the same pixels as drawing the mesh whole. Each mesh names its texture by an index that is always
// valid: when a mesh is untextured the core appends a 1x1 white texel to the model's textures, so a texture
// slot is never empty.
// A mesh's material is already in the layout of the shaders' draw constants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../../../shaders/shader_constants.h"
#include "model_data.h"

namespace platform {

enum class CullMode { Back, None };

// DrawConstants' material members, from materialDiffuse to materialParams, for one mesh.
struct MeshMaterial {
    shader::float4 diffuse;
    shader::float4 ambient;
    shader::float4 specular;
    shader::float4 emissive;
    shader::float4 params;  // x power, y 1 when textured, z 1 when vertex colours apply
};
static_assert(sizeof(MeshMaterial) == offsetof(shader::DrawConstants, materialParams) + 16 -
                                          offsetof(shader::DrawConstants, materialDiffuse),
              "MeshMaterial mirrors the draw constants' material members");

// RGBA8, top row first; the pixels belong to the ModelData the GpuModel was built from (or to the core's
// white texel).
struct GpuTexture {
    std::string path;  // for the device's own refusals ("texture ... is too large")
    int width = 0;
    int height = 0;
    const std::uint8_t* rgba = nullptr;
};

struct GpuMesh {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;  // a multiple of three, never 0
    std::int32_t baseVertex = 0;
    CullMode cull = CullMode::Back;
    std::uint32_t textureIndex = 0;  // into GpuModel::textures
    bool textured = false;           // false: the texture is the white texel, and sampling it changes nothing
    MeshMaterial material{};
};

struct GpuModel {
    std::vector<ModelVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<GpuTexture> textures;
    std::vector<GpuMesh> meshes;  // meshes without triangles are left out: a model may have none
};

// Runs of consecutive triangles whose normals lean towards one of the six axis directions become parts of
// their own, so that each part's draw can leave out the lights behind it (a box gives one part per face).
// A mesh that would need more parts than this stays whole.
constexpr int kMaxMeshParts = 6;

// Textures wider or taller than the device's largest side are not uploaded: the materials that name them
// are drawn untextured, with a warning per texture.
void untextureOversized(ModelData* data, int maxSide, std::vector<std::string>* warnings);

// `data` must have passed checkModelData and must outlive the result (the textures point into it).
GpuModel buildGpuModel(const ModelData& data);

}  // namespace platform
