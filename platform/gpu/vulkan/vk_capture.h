// Reading a presented frame back: one host-visible buffer of the target's size, made at start, a copy
// recorded at the end of the frame, and the pixels handed out as RGBA8, top row first.
#pragma once

#include <cstdint>

#include "vk_context.h"
#include "vk_target.h"

namespace platform::vk {

class FrameCapture {
public:
    bool create(const Context& context, std::uint32_t width, std::uint32_t height, std::string* reason);
    void destroy(const Context& context);
    bool canCapture(const RenderTarget& target) const { return readback_.mapped && target.canCopyFrom(); }

    // After the render pass, whose outgoing dependency makes its writes visible to transfers.
    void record(VkCommandBuffer commands, const RenderTarget& target, VkImage image) const;
    // Once the frame's fence has signalled: width * height * 4 bytes into `out`.
    void copyOut(const Context& context, const RenderTarget& target, std::uint8_t* out) const;

private:
    Buffer readback_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace platform::vk
