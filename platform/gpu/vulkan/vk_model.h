// A model on the device: one buffer with every mesh's vertices then indices, the textures, and per mesh its
// material constants and descriptor set. Uploaded once at load time through a staging buffer.
#pragma once

#include <vector>

#include "../../../shaders/shader_constants.h"
#include "../../core/model_checks.h"
#include "../../core/model_data.h"
#include "vk_context.h"
#include "vk_pipeline.h"

namespace platform::vk {

struct MeshDraw {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    std::int32_t vertexOffset = 0;
    bool cullBackFaces = true;
    MeshMaterial material{};  // filled once at load time
    VkDescriptorSet descriptors = VK_NULL_HANDLE;
};

struct DeviceModel {
    Buffer geometry;
    VkDeviceSize indexOffset = 0;
    std::vector<Image> textures;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::vector<MeshDraw> meshes;
};

// What every mesh's descriptor set points at besides its texture.
struct ModelBindings {
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkBuffer uniforms = VK_NULL_HANDLE;  // the per-frame ring: scene and draw entries at dynamic offsets
    VkImageView whiteTexture = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
};

bool uploadModel(const Context& context, const ModelData& data, const ModelBindings& bindings, DeviceModel* out,
                 std::string* reason);
void destroyModel(const Context& context, DeviceModel* model);

// An RGBA8 texture, top row first, ready for sampling in the fragment stage.
bool uploadTexture(const Context& context, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                   Image* out, std::string* reason);

}  // namespace platform::vk
