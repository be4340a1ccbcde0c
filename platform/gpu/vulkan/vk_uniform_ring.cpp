/*
 * Lays out one mapped uniform buffer as equal regions, one per frame slot, which write() fills and
 * flush() then makes visible whole; a slot may be written again only after its fence has
 * signalled.
 */
#include "vk_uniform_ring.h"

#include <cstring>

namespace platform::vk {
namespace {

// With size 200 and alignment 64 this gives 263 / 64 * 64 = 256; an alignment of 0 or 1 leaves the
// size alone.
VkDeviceSize alignUp(VkDeviceSize size, VkDeviceSize alignment) {
    return alignment > 1 ? (size + alignment - 1) / alignment * alignment : size;
}

}  // namespace

bool UniformRing::create(const Context& context, std::uint32_t slots, std::string* reason) {
    const VkDeviceSize alignment = context.properties.limits.minUniformBufferOffsetAlignment;
    sceneStride_ = alignUp(sizeof(shader::SceneConstants), alignment);
    drawStride_ = alignUp(sizeof(shader::DrawConstants), alignment);
    // Rounded so that every slot starts at a valid dynamic offset.
    slotBytes_ = alignUp(sceneStride_ * kMaxFrameScenes + drawStride_ * kMaxFrameDraws, alignment);
    return createBuffer(context, slotBytes_ * slots, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true, &buffer_, reason);
}

void UniformRing::write(std::uint32_t slot, const GpuFrame& frame) {
    for (std::uint32_t i = 0; i < frame.scenes.size(); ++i)
        std::memcpy(at(sceneOffset(slot, i)), &frame.scenes[i], sizeof(shader::SceneConstants));
    for (std::uint32_t i = 0; i < frame.drawConstants.size(); ++i)
        std::memcpy(at(drawOffset(slot, i)), &frame.drawConstants[i], sizeof(shader::DrawConstants));
}

void UniformRing::flush(const Context& context, std::uint32_t slot) const {
    syncMapped(context, buffer_, HostAccess::Written, slotBytes_ * slot, slotBytes_);
}

}  // namespace platform::vk
