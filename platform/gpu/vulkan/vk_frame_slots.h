// The frames in flight: each slot has its own command buffer, fence and swapchain semaphores, made once at
// start from one command pool.
#pragma once

#include <cstdint>

#include "vk_context.h"

namespace platform::vk {

constexpr std::uint32_t kFramesInFlight = 2;

struct FrameSlot {
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence done = VK_NULL_HANDLE;  // made signalled: a slot never used counts as done
    VkSemaphore imageReady = VK_NULL_HANDLE;
    VkSemaphore renderDone = VK_NULL_HANDLE;
    std::uint64_t serial = 0;  // the last frame recorded in this slot
};

class FrameSlots {
public:
    bool create(const Context& context, std::string* reason);
    void destroy(const Context& context);
    FrameSlot& operator[](std::uint32_t index) { return slots_[index]; }
    const FrameSlot& operator[](std::uint32_t index) const { return slots_[index]; }
    // Whether every slot's last submission has finished.
    bool allDone(const Context& context) const;

private:
    VkCommandPool pool_ = VK_NULL_HANDLE;
    FrameSlot slots_[kFramesInFlight];
};

}  // namespace platform::vk
