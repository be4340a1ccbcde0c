// The constants of the frames in flight: one host-visible uniform buffer, mapped once, a region per frame
// slot. A region holds kMaxFrameScenes scene entries, each at the device's uniform-offset alignment, then the
// draws' constants: each draw's instances one after another (the shaders' array stride, a DrawConstants)
// from an offset at that alignment. A draw binds its scene and its first instance through dynamic offsets,
// with a range of as many entries as its instances take (kDrawRanges, vk_model.h), at most
// SHADER_DRAW_INSTANCE_COUNT (kDrawBindingBytes), which the region's end leaves room for. The size is fixed at start: at most kMaxFrameDraws draws a part; nothing is allocated per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "core/frame/gpu_frame.h"
#include "vk_context.h"

namespace platform::vk {

// What a draw's descriptor binds of the draw constants at most: an instanced draw's whole block.
constexpr VkDeviceSize kDrawBindingBytes = SHADER_DRAW_INSTANCE_COUNT * sizeof(shader::DrawConstants);

class UniformRing {
public:
    bool create(const Context& context, std::uint32_t slots, std::string* reason);
    void destroy(const Context& context) { destroyBuffer(context, &buffer_); }
    VkBuffer buffer() const { return buffer_.buffer; }

    // Copies a frame part's scenes and draw constants into slot `slot`'s region.
    void write(std::uint32_t slot, const GpuFrame& frame);
    // Makes the slot's writes visible to the device (before the submission that reads them).
    void flush(const Context& context, std::uint32_t slot) const;
    std::uint32_t sceneOffset(std::uint32_t slot, std::uint32_t scene) const {
        return static_cast<std::uint32_t>(slotBytes_ * slot + sceneStride_ * scene);
    }
    // Of GpuFrame::draws[draw] of the part last written.
    std::uint32_t drawOffset(std::uint32_t slot, std::uint32_t draw) const {
        return static_cast<std::uint32_t>(slotBytes_ * slot + drawOffsets_[draw]);
    }

private:
    void* at(VkDeviceSize offset) { return static_cast<std::uint8_t*>(buffer_.mapped) + offset; }

    Buffer buffer_;
    VkDeviceSize alignment_ = 1;
    VkDeviceSize sceneStride_ = 0;
    VkDeviceSize slotBytes_ = 0;
    std::vector<VkDeviceSize> drawOffsets_;  // per draw of the part last written, within a region
};

}  // namespace platform::vk
