/*
 * Packs a frame part's constants into one slot's region of a mapped buffer and remembers where its
 * draws landed. create() fixes the strides that write() lays data out by. The offsets write()
 * records serve drawOffset() only until the next write, whichever slot that goes to.
 */
#include "vk_uniform_ring.h"

#include <cstring>

namespace platform::vk {
namespace {

// Integer division does the rounding, so the alignment need not be a power of two: 300 at 256
// gives 555 / 256 * 256 = 512.
VkDeviceSize alignUp(VkDeviceSize size, VkDeviceSize alignment) {
    return alignment > 1 ? (size + alignment - 1) / alignment * alignment : size;
}

}  // namespace

bool UniformRing::create(const Context& context, std::uint32_t slots, std::string* reason) {
    alignment_ = context.properties.limits.minUniformBufferOffsetAlignment;
    if (context.properties.limits.maxUniformBufferRange < kDrawBindingBytes) {
        *reason = "the device binds at most " + std::to_string(context.properties.limits.maxUniformBufferRange) +
                  " bytes of uniforms at once; the draw constants need " + std::to_string(kDrawBindingBytes);
        return false;
    }
    sceneStride_ = alignUp(sizeof(shader::SceneConstants), alignment_);
    // Each instance's constants are at most one aligned entry: a part's draws fit however they are instanced.
    const VkDeviceSize drawStride = alignUp(sizeof(shader::DrawConstants), alignment_);
    // Rounding the total keeps the later slots' bases aligned, since they are multiples of it.
    slotBytes_ = alignUp(sceneStride_ * kMaxFrameScenes + drawStride * kMaxFrameDraws + kDrawBindingBytes, alignment_);
    drawOffsets_.assign(kMaxFrameDraws, 0);
    return createBuffer(context, slotBytes_ * slots, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true, &buffer_, reason);
}

void UniformRing::write(std::uint32_t slot, const GpuFrame& frame) {
    for (std::uint32_t i = 0; i < frame.scenes.size(); ++i)
        std::memcpy(at(sceneOffset(slot, i)), &frame.scenes[i], sizeof(shader::SceneConstants));
    // Draws start past the room for kMaxFrameScenes scenes, however few the frame has.
    VkDeviceSize offset = sceneStride_ * kMaxFrameScenes;
    for (std::size_t i = 0; i < frame.draws.size() && i < drawOffsets_.size(); ++i) {
        const FrameDraw& draw = frame.draws[i];
        const VkDeviceSize bytes = sizeof(shader::DrawConstants) * draw.instances;
        drawOffsets_[i] = offset;
        std::memcpy(at(slotBytes_ * slot + offset), &frame.drawConstants[draw.constants], bytes);
        offset = alignUp(offset + bytes, alignment_);
    }
}

void UniformRing::flush(const Context& context, std::uint32_t slot) const {
    // Covers the whole region, however little the part filled.
    syncMapped(context, buffer_, HostAccess::Written, slotBytes_ * slot, slotBytes_);
}

}  // namespace platform::vk
