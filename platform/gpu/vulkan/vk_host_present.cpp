/*
 * Lets the device write finished frames straight into shared memory that the X server reads.
 * create() opens the segments through ShmWindowImages and imports each one as the memory of a
 * transfer buffer, recordCopy() records the copy of a rendered image into one of them, and
 * destroy() takes it all down. Buffer, memory and segment with the same index belong together, and
 * count_ tells destroy() how many slots to look at.
 */
#include "vk_host_present.h"

namespace platform::vk {

// Expects a presenter that is new or destroyed, because the loop continues from count_, and a
// count no larger than ShmWindowImages::kMaxImages.
bool HostPresenter::create(const Context& context, void* display, std::uintptr_t window, std::uint32_t width,
                           std::uint32_t height, std::uint32_t count, std::string* reason) {
    // Must come before the alignment test: hostPointerAlignment starts at 0 and has a meaning only
    // with the import on, and a remainder by 0 is undefined.
    if (!context.hostMemoryImport) {
        *reason = "the device cannot import host memory";
        return false;
    }
    if (!images_.open(display, window, width, height, count, reason)) return false;
    // Vulkan imports only whole multiples of the alignment. A frame of 1280 by 720 takes 3686400
    // bytes, which fits an alignment of 4096 but not one of 65536.
    if (images_.bytes() % context.hostPointerAlignment != 0) {
        *reason = "shared-memory pages do not meet the device's import alignment";
        images_.close();
        return false;
    }
    auto hostPointerProperties = reinterpret_cast<PFN_vkGetMemoryHostPointerPropertiesEXT>(
        vkGetDeviceProcAddr(context.device, "vkGetMemoryHostPointerPropertiesEXT"));
    width_ = width;
    height_ = height;
    constexpr auto kHostHandle = VK_EXTERNAL_MEMORY_HANDLE_TYPE_HOST_ALLOCATION_BIT_EXT;
    // The member itself is the loop counter, so on a failure destroy() knows which slots were
    // reached.
    for (; count_ < count; ++count_) {
        VkExternalMemoryBufferCreateInfo external{};
        external.sType = VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_BUFFER_CREATE_INFO;
        // A buffer must announce the handle type at creation to be bound to imported memory later.
        external.handleTypes = kHostHandle;
        VkBufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.pNext = &external;
        info.size = images_.bytes();
        info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        VkResult result = vkCreateBuffer(context.device, &info, nullptr, &buffers_[count_]);
        VkMemoryHostPointerPropertiesEXT pointer{};
        pointer.sType = VK_STRUCTURE_TYPE_MEMORY_HOST_POINTER_PROPERTIES_EXT;
        if (result == VK_SUCCESS && hostPointerProperties)
            result = hostPointerProperties(context.device, kHostHandle, images_.pixels(count_), &pointer);
        VkMemoryRequirements needs{};
        if (result == VK_SUCCESS) vkGetBufferMemoryRequirements(context.device, buffers_[count_], &needs);
        // The memory type must suit both the buffer and the host pointer: masks 0110 and 1100
        // share 0100, so type 2 is taken. Reaching 32 means they share none, and testing the limit
        // first avoids a shift by 32.
        const std::uint32_t types = needs.memoryTypeBits & pointer.memoryTypeBits;
        std::uint32_t type = 0;
        while (type < 32 && !(types & (1u << type))) ++type;
        if (result != VK_SUCCESS || !hostPointerProperties || type == 32) {
            *reason = "the device cannot use a shared-memory segment: " +
                      (result != VK_SUCCESS ? resultName(result) : std::string("no memory type"));
            ++count_;  // the buffer, if made, is destroyed below
            destroy(context);
            return false;
        }
        VkImportMemoryHostPointerInfoEXT import{};
        import.sType = VK_STRUCTURE_TYPE_IMPORT_MEMORY_HOST_POINTER_INFO_EXT;
        import.handleType = kHostHandle;
        import.pHostPointer = images_.pixels(count_);
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        // Chaining the import makes the allocation use the segment's existing pages instead of new
        // memory. Freeing it later does not release the segment, which images_.close() does.
        allocate.pNext = &import;
        allocate.allocationSize = images_.bytes();
        allocate.memoryTypeIndex = type;
        result = vkAllocateMemory(context.device, &allocate, nullptr, &memory_[count_]);
        if (result == VK_SUCCESS) result = vkBindBufferMemory(context.device, buffers_[count_], memory_[count_], 0);
        if (result != VK_SUCCESS) {
            *reason = "cannot import a shared-memory segment: " + resultName(result);
            // Counts the current slot in, so that destroy() also frees its buffer and any memory
            // already imported.
            ++count_;
            destroy(context);
            return false;
        }
    }
    return true;
}

// Copes with half-made slots by skipping null handles, and may be called again. The device must
// have finished all copies into these buffers first.
void HostPresenter::destroy(const Context& context) {
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (buffers_[i]) vkDestroyBuffer(context.device, buffers_[i], nullptr);
        if (memory_[i]) vkFreeMemory(context.device, memory_[i], nullptr);
        buffers_[i] = VK_NULL_HANDLE;
        memory_[i] = VK_NULL_HANDLE;
    }
    count_ = 0;
    images_.close();  // after the memory that refers to the segments is gone
}

// The image must already be in the transfer source layout, and the call must be outside a render
// pass. The copy converts nothing, so the image's bytes must already be in the segment's B, G, R,
// X order.
void HostPresenter::recordCopy(VkCommandBuffer commands, VkImage image, std::uint32_t index) const {
    VkBufferImageCopy copy{};
    // Counted in pixels, not bytes: 1280 means rows of 5120 bytes, which matches rowBytes() of the
    // segments.
    copy.bufferRowLength = width_;
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {width_, height_, 1};
    vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffers_[index], 1, &copy);
    // The X server reads the segment once the fence has signalled: the copy's writes must reach host memory.
    VkBufferMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = buffers_[index];
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                         &toHost, 0, nullptr);
}

}  // namespace platform::vk
