// What every device needs from a model before upload: cross-references checked once, and each mesh's
// material in the layout of the shaders' draw constants.
#pragma once

#include <string>

#include "../../shaders/shader_constants.h"
#include "model_data.h"

namespace platform {

// Mesh material and texture indices, index counts and ranges, texture sizes. false with a reason otherwise.
bool checkModelData(const ModelData& model, std::string* reason);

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

// The mesh's own material, or the default material for a mesh that names none.
const ModelMaterial& materialOf(const ModelData& model, const ModelMesh& mesh);
MeshMaterial meshMaterial(const ModelMaterial& material);
void storeMaterial(const MeshMaterial& material, shader::DrawConstants* constants);

}  // namespace platform
