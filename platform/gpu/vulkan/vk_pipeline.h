// The one pipeline layout of model draws, and a pipeline per shader pair and variant (cull mode, texturing).
//
// Layout, set 0 (the numbers of shader_constants.h, which the build compiles the HLSL's registers to):
//   scene binding    b0  SceneConstants  uniform buffer, dynamic offset
//   draw binding     b1  DrawConstants   uniform buffer, dynamic offset
//   texture binding  t0  the mesh's texture
//   sampler binding  s0  the contract's sampler: linear, wrapping, one level
// Vertex input: ModelVertex, one binding; location 0 position, 1 normal, 2 uv, 3 colour (RGBA8 unorm).
//
// Render states (the Direct3D 11 backend uses the same ones): triangle lists; front faces are clockwise as
// seen on screen, as in Direct3D (the viewport has negative height, so y points down as in D3D, and
// VK_FRONT_FACE_CLOCKWISE); back faces culled unless the material is double-sided; depth test LESS with
// depth writes; stencil off; no blending, all four channels written; one sample.
//
// Specialisation: the pixel stage's constant SHADER_SPEC_TEXTURED_ID is the mesh's texturing, so a shader that
// declares it drops the sample of an untextured mesh's white texel; SHADER_SPEC_WHOLE_LIGHTS_ID and
// SHADER_SPEC_LISTED_LIGHTS_ID are the draw's light counts (the listed one rounded up: evaluatedListedCount),
// in both stages, so that the list's loop has a count known when the driver compiles it. A shader that declares
// none of them is unaffected.
#pragma once

#include "../../../shaders/shader_constants.h"
#include <vector>

#include "core/shader/spirv_module.h"
#include "vk_context.h"

namespace platform::vk {

constexpr std::uint32_t kSceneBinding = SHADER_SPIRV_SCENE_BINDING;
constexpr std::uint32_t kDrawBinding = SHADER_SPIRV_DRAW_BINDING;
constexpr std::uint32_t kTextureBinding = SHADER_SPIRV_TEXTURE_BINDING;
constexpr std::uint32_t kSamplerBinding = SHADER_SPIRV_SAMPLER_BINDING;

struct ModelLayout {
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
};

bool createModelLayout(const Context& context, ModelLayout* out, std::string* reason);
void destroyModelLayout(const Context& context, ModelLayout* layout);

// What a mesh's pipeline depends on besides the shader pair. The light counts are the draw's
// (drawLightCounts, the listed one rounded up), for a pair that declares their constants; -1 otherwise.
struct PipelineVariant {
    bool cullBackFaces = true;
    bool textured = true;
    std::int32_t wholeLights = -1;
    std::int32_t listedLights = -1;

    bool operator==(const PipelineVariant& other) const {
        return cullBackFaces == other.cullBackFaces && textured == other.textured &&
               wholeLights == other.wholeLights && listedLights == other.listedLights;
    }
};

// The specialisation constants' values in a pipeline of this variant.
std::vector<SpirvSpecValue> specialisationValues(const PipelineVariant& variant);
// Every texturing and pair of light counts a pipeline is made with: both counts -1 (the unspecialised
// pipeline), or a draw's (0 to SHADER_DRAW_LIGHT_COUNT, the listed one as evaluatedListedCount gives it).
// checkSpirvShader checks a shader under each of them at load, so the driver meets no specialisation that
// was not checked; createModelPipeline refuses any other.
const std::vector<PipelineVariant>& specialisedVariants();

struct ShaderStageModule {
    VkShaderModule module;
    const char* entryPoint;
};

bool createModelPipeline(const Context& context, const ModelLayout& layout, VkRenderPass renderPass,
                         ShaderStageModule vertex, ShaderStageModule pixel, PipelineVariant variant, VkPipeline* out,
                         std::string* reason);

}  // namespace platform::vk
