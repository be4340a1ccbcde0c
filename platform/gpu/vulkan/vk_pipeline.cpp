/*
 * Creates the layout shared by model draws and the graphics pipelines built on it. The layout
 * comes first, as pipelines are created against it and descriptor sets are allocated from its set
 * layout. A pipeline's texturing and light counts become specialisation constants, and one list of
 * permitted combinations ties the two ends together: createModelPipeline refuses what is not on
 * it, and specialisationValues gives the constants of an entry in the form the shader check takes.
 * The caller owns the handles returned.
 */
#include "vk_pipeline.h"

#include <cstddef>

#include "../../core/lights/draw_lights.h"
#include "../../core/model/model_data.h"

namespace platform::vk {

// These must stay the same ids and bits that createModelPipeline hands to the driver, or the check
// would cover a different specialisation. A count of -1 becomes 0xFFFFFFFF here, the same 32 bits
// as the signed constant there.
std::vector<SpirvSpecValue> specialisationValues(const PipelineVariant& variant) {
    return {{SHADER_SPEC_TEXTURED_ID, variant.textured ? 1u : 0u},
            {SHADER_SPEC_WHOLE_LIGHTS_ID, static_cast<std::uint32_t>(variant.wholeLights)},
            {SHADER_SPEC_LISTED_LIGHTS_ID, static_cast<std::uint32_t>(variant.listedLights)}};
}

// Built on the first call and kept for the life of the process, so the reference stays valid; the
// language makes that first call thread-safe. Entries all have culling on, since it does not
// affect the shaders.
const std::vector<PipelineVariant>& specialisedVariants() {
    static const std::vector<PipelineVariant> variants = [] {
        std::vector<PipelineVariant> all;
        for (bool textured : {false, true}) {
            all.push_back({true, textured, -1, -1});
            for (int whole = 0; whole <= SHADER_DRAW_LIGHT_COUNT; ++whole)
                for (int listed = 0; listed <= SHADER_DRAW_LIGHT_COUNT; ++listed) {
                    // Rounding can map several listed counts to one: if 3 and 4 both gave 4, the
                    // second would be found by the search below and dropped. Without that the same
                    // specialisation would be checked repeatedly.
                    const PipelineVariant variant{true, textured, whole, evaluatedListedCount(listed)};
                    bool seen = false;
                    for (const PipelineVariant& known : all) seen |= known == variant;
                    if (!seen) all.push_back(variant);
                }
        }
        return all;
    }();
    return variants;
}

// Makes the set layout, then the pipeline layout that refers to it. If the second step fails the
// first handle stays in the output, so destroyModelLayout is due after a failure as well.
bool createModelLayout(const Context& context, ModelLayout* out, std::string* reason) {
    const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    const VkDescriptorSetLayoutBinding bindings[] = {
        {kSceneBinding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, stages, nullptr},
        {kDrawBinding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, stages, nullptr},
        {kTextureBinding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, stages, nullptr},
        {kSamplerBinding, VK_DESCRIPTOR_TYPE_SAMPLER, 1, stages, nullptr},
    };
    VkDescriptorSetLayoutCreateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    // Has to match the length of the array above, and the writes in uploadModel have to match its
    // bindings and types.
    setInfo.bindingCount = 4;
    setInfo.pBindings = bindings;
    VkResult result = vkCreateDescriptorSetLayout(context.device, &setInfo, nullptr, &out->setLayout);
    if (result != VK_SUCCESS) {
        out->setLayout = VK_NULL_HANDLE;
        *reason = "cannot create the descriptor set layout: " + resultName(result);
        return false;
    }
    // There are no push constants: per-draw data arrives through the two dynamic uniform buffers,
    // so binding the set takes two dynamic offsets, in order of binding number.
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = 1;
    info.pSetLayouts = &out->setLayout;
    result = vkCreatePipelineLayout(context.device, &info, nullptr, &out->pipelineLayout);
    if (result != VK_SUCCESS) {
        out->pipelineLayout = VK_NULL_HANDLE;
        *reason = "cannot create the pipeline layout: " + resultName(result);
        return false;
    }
    return true;
}

// Skips null handles and resets both, so it accepts a half-made layout and a second call does
// nothing.
void destroyModelLayout(const Context& context, ModelLayout* layout) {
    if (layout->pipelineLayout) vkDestroyPipelineLayout(context.device, layout->pipelineLayout, nullptr);
    if (layout->setLayout) vkDestroyDescriptorSetLayout(context.device, layout->setLayout, nullptr);
    *layout = ModelLayout{};
}

// Checks the variant, then describes the fixed state and compiles it for one shader pair. The
// structures are locals linked by pointers, so they must all live until vkCreateGraphicsPipelines
// returns.
bool createModelPipeline(const Context& context, const ModelLayout& layout, VkRenderPass renderPass,
                         ShaderStageModule vertex, ShaderStageModule pixel, PipelineVariant variant, VkPipeline* out,
                         std::string* reason) {
    // The list holds entries with culling on, so a double-sided variant compared as it stands
    // would never match. The original variant still sets the cull mode below.
    PipelineVariant specialisation = variant;
    specialisation.cullBackFaces = true;  // culling is not a specialisation
    bool checked = false;
    // Counts are matched as a pair: -1 with -1 is listed, but -1 with 2 is not and fails here
    // before the driver sees it.
    for (const PipelineVariant& known : specialisedVariants()) checked |= known == specialisation;
    if (!checked) {
        *reason = "light counts " + std::to_string(variant.wholeLights) + " and " +
                  std::to_string(variant.listedLights) + " are not among those the shaders were checked with";
        return false;
    }
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex.module;
    stages[0].pName = vertex.entryPoint;
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = pixel.module;
    stages[1].pName = pixel.entryPoint;
    // The raw data the driver reads through the offsets below. The members are 4 bytes wide, as
    // Vulkan requires for boolean and 32-bit integer constants.
    struct {
        VkBool32 textured;
        std::int32_t wholeLights;
        std::int32_t listedLights;
    } constants{variant.textured ? VK_TRUE : VK_FALSE, variant.wholeLights, variant.listedLights};
    const VkSpecializationMapEntry entries[] = {
        {SHADER_SPEC_TEXTURED_ID, offsetof(decltype(constants), textured), sizeof(VkBool32)},
        {SHADER_SPEC_WHOLE_LIGHTS_ID, offsetof(decltype(constants), wholeLights), sizeof(std::int32_t)},
        {SHADER_SPEC_LISTED_LIGHTS_ID, offsetof(decltype(constants), listedLights), sizeof(std::int32_t)},
    };
    const VkSpecializationInfo specialization{3, entries, sizeof constants, &constants};
    // Both stages share one set of values, so they cannot disagree on the light counts; Vulkan
    // ignores ids that a module does not declare.
    stages[0].pSpecializationInfo = &specialization;
    stages[1].pSpecializationInfo = &specialization;

    const VkVertexInputBindingDescription binding{0, sizeof(ModelVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    // Offsets follow ModelVertex by themselves, but the formats do not: a changed member type
    // needs a new format here. The colour's bytes reach the shader as 0 to 1, so 255 reads as 1.0.
    const VkVertexInputAttributeDescription attributes[] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(ModelVertex, position)},
        {1, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(ModelVertex, normal)},
        {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(ModelVertex, uv)},
        {3, 0, VK_FORMAT_R8G8B8A8_UNORM, offsetof(ModelVertex, color)},
    };
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 4;
    vertexInput.pVertexAttributeDescriptions = attributes;

    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;

    // The counts are given without rectangles, because both are dynamic state.
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = variant.cullBackFaces ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
    // NOTE: with the negative-height viewport, clockwise on screen is clockwise in Direct3D's sense too.
    raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
    // Zero is not valid here: without the wide lines feature Vulkan demands exactly 1.0, even for
    // triangles.
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = VK_TRUE;
    // A fragment at equal depth fails, so of two coinciding surfaces the one drawn first stays.
    depth.depthCompareOp = VK_COMPARE_OP_LESS;

    VkPipelineColorBlendAttachmentState blendAttachment{};
    // A zeroed mask would write no channel at all. Blending stays off through the zeroed
    // blendEnable.
    blendAttachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                     VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    // Must equal the number of colour attachments in subpass 0 of the render pass, the subpass
    // this pipeline is made for.
    blend.attachmentCount = 1;
    blend.pAttachments = &blendAttachment;

    // A resize therefore needs no new pipeline, but command buffers must set viewport and scissor
    // before drawing.
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = layout.pipelineLayout;
    info.renderPass = renderPass;
    // No pipeline cache is passed, so callers should keep the result and not create it per draw.
    const VkResult result = vkCreateGraphicsPipelines(context.device, VK_NULL_HANDLE, 1, &info, nullptr, out);
    if (result != VK_SUCCESS) {
        *out = VK_NULL_HANDLE;
        *reason = "cannot create the pipeline: " + resultName(result);
        return false;
    }
    return true;
}

}  // namespace platform::vk
