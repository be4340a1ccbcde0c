// The constants of the frames in flight: one host-visible uniform buffer, mapped once, a region per frame
// slot. A region holds kMaxFrameScenes scene entries and kMaxFrameDraws draw entries, each at the device's
// uniform-offset alignment; draws bind them through dynamic offsets. Nothing is allocated per frame: a frame
// part's constants are copied in.
#pragma once

#include <cstdint>

#include "core/frame/gpu_frame.h"
#include "vk_context.h"

namespace platform::vk {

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
    std::uint32_t drawOffset(std::uint32_t slot, std::uint32_t draw) const {
        return static_cast<std::uint32_t>(slotBytes_ * slot + sceneStride_ * kMaxFrameScenes + drawStride_ * draw);
    }

private:
    void* at(VkDeviceSize offset) { return static_cast<std::uint8_t*>(buffer_.mapped) + offset; }

    Buffer buffer_;
    VkDeviceSize sceneStride_ = 0;
    VkDeviceSize drawStride_ = 0;
    VkDeviceSize slotBytes_ = 0;
};

}  // namespace platform::vk
