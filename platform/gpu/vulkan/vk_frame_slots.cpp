/*
 * Builds and tears down the Vulkan objects that let frames overlap, and polls whether the device
 * has finished with them. A create that fails part way leaves what it already made, and destroy
 * skips null handles, so it also cleans up after such a failure. Nothing here waits for the
 * device: its work on the slots must have ended before destroy is called.
 */
#include "vk_frame_slots.h"

namespace platform::vk {

bool FrameSlots::create(const Context& context, std::string* reason) {
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Lets one slot's command buffer be reset while another slot's is still in use; otherwise the
    // whole pool would have to be reset together.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = context.queueFamily;
    VkResult result = vkCreateCommandPool(context.device, &poolInfo, nullptr, &pool_);
    if (result != VK_SUCCESS) {
        pool_ = VK_NULL_HANDLE;
        *reason = "cannot create the command pool: " + resultName(result);
        return false;
    }
    for (FrameSlot& frame : slots_) {
        VkCommandBufferAllocateInfo allocateInfo{};
        allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocateInfo.commandPool = pool_;
        allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocateInfo.commandBufferCount = 1;
        VkFenceCreateInfo fenceInfo{};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        VkSemaphoreCreateInfo semaphoreInfo{};
        semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        // The chain stops at the first call that fails, so result holds that call's code for the
        // message.
        if ((result = vkAllocateCommandBuffers(context.device, &allocateInfo, &frame.commands)) != VK_SUCCESS ||
            (result = vkCreateFence(context.device, &fenceInfo, nullptr, &frame.done)) != VK_SUCCESS ||
            (result = vkCreateSemaphore(context.device, &semaphoreInfo, nullptr, &frame.imageReady)) != VK_SUCCESS ||
            (result = vkCreateSemaphore(context.device, &semaphoreInfo, nullptr, &frame.renderDone)) != VK_SUCCESS) {
            *reason = "cannot create the frame's objects: " + resultName(result);
            return false;
        }
    }
    return true;
}

void FrameSlots::destroy(const Context& context) {
    for (FrameSlot& frame : slots_) {
        if (frame.done) vkDestroyFence(context.device, frame.done, nullptr);
        if (frame.imageReady) vkDestroySemaphore(context.device, frame.imageReady, nullptr);
        if (frame.renderDone) vkDestroySemaphore(context.device, frame.renderDone, nullptr);
        frame = FrameSlot{};
    }
    // Destroying the pool frees the slots' command buffers, which is why the loop above does not
    // free them.
    if (pool_) vkDestroyCommandPool(context.device, pool_, nullptr);
    pool_ = VK_NULL_HANDLE;
}

// Polls without blocking. A fence still pending and a failed status query both read as not done.
bool FrameSlots::allDone(const Context& context) const {
    for (const FrameSlot& frame : slots_)
        if (vkGetFenceStatus(context.device, frame.done) != VK_SUCCESS) return false;
    return true;
}

}  // namespace platform::vk
