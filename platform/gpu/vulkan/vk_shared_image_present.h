// Presentation of frames rendered by a software device: the frame lands in host memory that the window system
// shares (the OS layer's SharedWindowImages: X shared-memory segments, imported with
// VK_EXT_external_memory_host) and is put to the window from there. No
// image crosses the X socket and no swapchain is involved.
//
// Where the device can, the frame is drawn in place: each segment backs a linear colour image that is the
// render target itself (images()). Otherwise each segment backs a buffer, and recordFinish() copies the
// rendered image into it.
//
// Call order per frame: prepare(i) before any of the frame's work that writes segment i is submitted,
// recordFinish() after the render pass, and once the frame's fence has signalled, show(i). A GPU device keeps
// the swapchain: its images are not in host memory.
#pragma once

#include <cstdint>
#include <string>

#include "core/native_window.h"
#include "vk_context.h"

namespace platform::vk {

class SharedImagePresenter {
public:
    static constexpr VkFormat kFormat = VK_FORMAT_B8G8R8A8_UNORM;  // the segments' BGRX

    SharedImagePresenter() = default;
    SharedImagePresenter(const SharedImagePresenter&) = delete;
    SharedImagePresenter& operator=(const SharedImagePresenter&) = delete;

    // false (with a reason) when the device cannot import host memory or the window cannot share images.
    bool create(const Context& context, SharedWindowImages* images, std::uint32_t width, std::uint32_t height,
                std::uint32_t count, std::string* reason);
    void destroy(const Context& context);
    bool active() const { return count_ > 0; }

    // Drawn in place: the render target's images and views, one per segment (count() of each); else null.
    const VkImage* images() const { return inPlace_ ? images_ : nullptr; }
    const VkImageView* views() const { return inPlace_ ? views_ : nullptr; }
    std::uint32_t count() const { return count_; }

    bool prepare(std::uint32_t index) { return segments_->waitIdle(index); }
    // After the render pass (whose writes it has made visible to transfers) of `image`, in `layout`: makes
    // the frame reach segment `index` and host reads.
    void recordFinish(VkCommandBuffer commands, VkImage image, VkImageLayout layout, std::uint32_t index) const;
    bool show(std::uint32_t index) { return segments_->put(index); }

private:
    bool importMemory(const Context& context, std::uint32_t index, std::uint32_t typeBits, std::string* reason);
    bool createInPlace(const Context& context, std::string* reason);
    bool createBuffers(const Context& context, std::string* reason);
    void destroyVulkanObjects(const Context& context);

    SharedWindowImages* segments_ = nullptr;  // the OS layer's; open while active
    bool inPlace_ = false;
    VkImage images_[SharedWindowImages::kMaxImages]{};
    VkImageView views_[SharedWindowImages::kMaxImages]{};
    VkBuffer buffers_[SharedWindowImages::kMaxImages]{};
    VkDeviceMemory memory_[SharedWindowImages::kMaxImages]{};
    std::uint32_t count_ = 0;
    std::uint32_t wanted_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace platform::vk
