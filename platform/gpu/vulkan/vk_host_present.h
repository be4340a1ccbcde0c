// Presentation of frames rendered offscreen by a software device: each frame's image is copied by the device
// into a host buffer that is also an X shared-memory segment (imported with VK_EXT_external_memory_host) and
// put to the window from there. No image crosses the X socket and no swapchain is involved.
//
// Call order per frame: prepare(i) before recording the copy into buffer i, recordCopy(), and once the
// frame's fence has signalled, show(i). A GPU device keeps the swapchain: its images are not in host memory.
#pragma once

#include <cstdint>
#include <string>

#include "shm_window_images.h"
#include "vk_context.h"

namespace platform::vk {

class HostPresenter {
public:
    HostPresenter() = default;
    HostPresenter(const HostPresenter&) = delete;
    HostPresenter& operator=(const HostPresenter&) = delete;

    // false (with a reason) when the device cannot import host memory or the window cannot share images.
    bool create(const Context& context, void* display, std::uintptr_t window, std::uint32_t width,
                std::uint32_t height, std::uint32_t count, std::string* reason);
    void destroy(const Context& context);
    bool active() const { return count_ > 0; }

    bool prepare(std::uint32_t index) { return images_.waitIdle(index); }
    // `image` is B8G8R8A8 in TRANSFER_SRC_OPTIMAL, its writes made visible to transfers.
    void recordCopy(VkCommandBuffer commands, VkImage image, std::uint32_t index) const;
    bool show(std::uint32_t index) { return images_.put(index); }

private:
    ShmWindowImages images_;
    VkBuffer buffers_[ShmWindowImages::kMaxImages]{};
    VkDeviceMemory memory_[ShmWindowImages::kMaxImages]{};
    std::uint32_t count_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace platform::vk
