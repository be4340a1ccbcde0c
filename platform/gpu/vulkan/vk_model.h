// A model on the device: one buffer with the core's vertices then indices, the textures, and per mesh its
// draw range and descriptor set. Uploaded once at load time through a staging buffer.
#pragma once

#include <vector>

#include "core/model/gpu_model.h"
#include "vk_context.h"

namespace platform::vk {

struct MeshDraw {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    std::int32_t baseVertex = 0;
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
    VkSampler sampler = VK_NULL_HANDLE;
};

bool uploadModel(const Context& context, const GpuModel& data, const ModelBindings& bindings, DeviceModel* out,
                 std::string* reason);
void destroyModel(const Context& context, DeviceModel* model);

}  // namespace platform::vk
