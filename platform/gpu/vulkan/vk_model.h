// A model on the device: one buffer with the core's vertices then indices, the textures, and per mesh its
// draw range and descriptor sets (those of its texture). Uploaded once at load time through a staging buffer.
#pragma once

#include <vector>

#include "core/frame/gpu_frame.h"
#include "core/model/gpu_model.h"
#include "vk_context.h"

namespace platform::vk {

// How many instances' constants a mesh's descriptor sets bind, one set each: a draw binds the smallest that
// holds its instances, since a software driver copies the whole bound range of a pixel stage's block for every
// draw (lavapipe: 15 KiB for 24 entries, where a draw of two instances reads 1.25 KiB).
constexpr std::uint32_t kDrawRanges[] = {1, 2, 4, 8, 16, SHADER_DRAW_INSTANCE_COUNT};
constexpr std::uint32_t kDrawRangeCount = sizeof(kDrawRanges) / sizeof(kDrawRanges[0]);
static_assert(kDrawRanges[kDrawRangeCount - 1] == SHADER_DRAW_INSTANCE_COUNT, "the largest holds every instance");

// The set of kDrawRanges for a draw of `instances` (1 to SHADER_DRAW_INSTANCE_COUNT).
inline std::uint32_t drawRangeFor(std::uint32_t instances) {
    std::uint32_t range = 0;
    while (range + 1 < kDrawRangeCount && kDrawRanges[range] < instances) ++range;
    return range;
}

struct MeshDraw {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    std::int32_t baseVertex = 0;
    VkDescriptorSet descriptors[kDrawRangeCount] = {};  // by kDrawRanges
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
