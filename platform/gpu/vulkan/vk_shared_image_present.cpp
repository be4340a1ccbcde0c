/*
 * Imports the window's shared-memory segments as Vulkan memory and binds one image or one buffer
 * to each. create() opens the segments and tries createInPlace(); if that fails, it clears away
 * what was made and falls back to createBuffers(). Both go through importMemory() and raise count_
 * after each finished item, which is what makes active() true. inPlace_ records the path taken and
 * decides what recordFinish() records. The segments must stay open as long as memory imported over
 * them exists, which fixes the order in destroy().
 */
#include "vk_shared_image_present.h"

namespace platform::vk {
namespace {

// The queries, the resources and the import must all name the same handle type: a driver's answer
// for one type says nothing about another.
constexpr auto kHostHandle = VK_EXTERNAL_MEMORY_HANDLE_TYPE_HOST_ALLOCATION_BIT_EXT;

// Whether the device can draw into a linear image of kFormat over imported host memory (SwiftShader cannot).
bool drawsToLinearHostImages(const Context& context, VkImageUsageFlags usage) {
    // The handle type goes in through info.pNext and the external-memory features come back
    // through properties.pNext. Without the first, the driver would answer for ordinary memory.
    VkPhysicalDeviceExternalImageFormatInfo external{};
    external.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTERNAL_IMAGE_FORMAT_INFO;
    external.handleType = kHostHandle;
    VkPhysicalDeviceImageFormatInfo2 info{};
    info.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_FORMAT_INFO_2;
    info.pNext = &external;
    info.format = SharedImagePresenter::kFormat;
    info.type = VK_IMAGE_TYPE_2D;
    info.tiling = VK_IMAGE_TILING_LINEAR;
    info.usage = usage;
    VkExternalImageFormatProperties externalProperties{};
    externalProperties.sType = VK_STRUCTURE_TYPE_EXTERNAL_IMAGE_FORMAT_PROPERTIES;
    VkImageFormatProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_IMAGE_FORMAT_PROPERTIES_2;
    properties.pNext = &externalProperties;
    // A failed call is an answer too: this is how a driver reports a format, tiling and usage it
    // does not support together.
    if (vkGetPhysicalDeviceImageFormatProperties2(context.physical, &info, &properties) != VK_SUCCESS) return false;
    return (externalProperties.externalMemoryProperties.externalMemoryFeatures &
            VK_EXTERNAL_MEMORY_FEATURE_IMPORTABLE_BIT) != 0;
}

}  // namespace

// When both paths fail, *reason gives the buffer path's cause followed by the in-place one, and
// the segments are closed again. The per-image arrays hold kMaxImages entries, so `count` must
// stay within that.
bool SharedImagePresenter::create(const Context& context, SharedWindowImages* images, std::uint32_t width,
                                  std::uint32_t height, std::uint32_t count, std::string* reason) {
    if (!context.hostMemoryImport) {
        *reason = "the device cannot import host memory";
        return false;
    }
    if (!images) {
        *reason = "the window system shares no images";
        return false;
    }
    if (!images->open(count, reason)) return false;
    segments_ = images;
    // Each import covers a whole segment, whose size must be a multiple of the device's alignment:
    // 12288 bytes pass for 4096 (remainder 0) but not for 65536 (remainder 12288). No Vulkan
    // object exists yet, so closing the segments is all the cleanup needed.
    if (segments_->bytes() % context.hostPointerAlignment != 0) {
        *reason = "shared-memory pages do not meet the device's import alignment";
        segments_->close();
        segments_ = nullptr;
        return false;
    }
    width_ = width;
    height_ = height;
    wanted_ = count;
    std::string inPlaceRefusal;
    if (createInPlace(context, &inPlaceRefusal)) return true;
    // createInPlace() may stop with images_[1] made and count_ at 1. Unless count_ went back to 0,
    // createBuffers() would start at index 1 and leave segment 0 without a buffer.
    destroyVulkanObjects(context);
    if (createBuffers(context, reason)) return true;
    *reason += " (nor drawn in place: " + inPlaceRefusal + ")";
    destroy(context);
    return false;
}

// Memory for item `index` over its segment, of a type in `typeBits` that the segment's address allows.
bool SharedImagePresenter::importMemory(const Context& context, std::uint32_t index, std::uint32_t typeBits,
                                 std::string* reason) {
    // An extension function is fetched from the device; a null pointer is turned into an error
    // result below instead of being called.
    auto hostPointerProperties = reinterpret_cast<PFN_vkGetMemoryHostPointerPropertiesEXT>(
        vkGetDeviceProcAddr(context.device, "vkGetMemoryHostPointerPropertiesEXT"));
    VkMemoryHostPointerPropertiesEXT pointer{};
    pointer.sType = VK_STRUCTURE_TYPE_MEMORY_HOST_POINTER_PROPERTIES_EXT;
    VkResult result = hostPointerProperties
                          ? hostPointerProperties(context.device, kHostHandle, segments_->pixels(index), &pointer)
                          : VK_ERROR_EXTENSION_NOT_PRESENT;
    // One bit per memory type in both masks: what the resource accepts and what the address
    // allows. 0b1010 and 0b0110 leave 0b0010, so the loop stops at type 1; an empty intersection
    // runs it to 32, meaning none.
    const std::uint32_t types = typeBits & pointer.memoryTypeBits;
    std::uint32_t type = 0;
    while (type < 32 && !(types & (1u << type))) ++type;
    if (result != VK_SUCCESS || type == 32) {
        *reason = "no memory type for a shared-memory segment" +
                  (result != VK_SUCCESS ? ": " + resultName(result) : std::string());
        return false;
    }
    VkImportMemoryHostPointerInfoEXT import{};
    import.sType = VK_STRUCTURE_TYPE_IMPORT_MEMORY_HOST_POINTER_INFO_EXT;
    import.handleType = kHostHandle;
    import.pHostPointer = segments_->pixels(index);
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.pNext = &import;
    allocate.allocationSize = segments_->bytes();
    allocate.memoryTypeIndex = type;
    // The import does not take over the pages: freeing this memory later leaves them to segments_.
    result = vkAllocateMemory(context.device, &allocate, nullptr, &memory_[index]);
    if (result != VK_SUCCESS) {
        // Null keeps destroyVulkanObjects() from freeing a handle that a failed call left
        // undefined.
        memory_[index] = VK_NULL_HANDLE;
        *reason = "cannot import a shared-memory segment: " + resultName(result);
        return false;
    }
    return true;
}

bool SharedImagePresenter::createInPlace(const Context& context, std::string* reason) {
    inPlace_ = true;
    // The query and the creation share this usage, so the driver's answer holds for the images
    // made below.
    constexpr VkImageUsageFlags kUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    if (!drawsToLinearHostImages(context, kUsage)) {
        *reason = "the device draws to no linear image over host memory";
        return false;
    }
    for (; count_ < wanted_; ++count_) {
        const std::uint32_t i = count_;
        VkExternalMemoryImageCreateInfo external{};
        external.sType = VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_IMAGE_CREATE_INFO;
        external.handleTypes = kHostHandle;
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.pNext = &external;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = kFormat;
        info.extent = {width_, height_, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_LINEAR;  // the segment's rows, as the X server reads them
        info.usage = kUsage;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        VkResult result = vkCreateImage(context.device, &info, nullptr, &images_[i]);
        if (result != VK_SUCCESS) {
            images_[i] = VK_NULL_HANDLE;
            *reason = "no linear colour image over host memory: " + resultName(result);
            return false;
        }
        const VkImageSubresource colour{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
        VkSubresourceLayout layout{};
        vkGetImageSubresourceLayout(context.device, images_[i], &colour, &layout);
        VkMemoryRequirements needs{};
        vkGetImageMemoryRequirements(context.device, images_[i], &needs);
        // The driver chooses a linear image's row pitch, but the segment is read with rows
        // rowBytes() apart. If rowBytes() is 400 and the driver pads rows to 448, every row after
        // the first would start in the wrong place, so the buffer path is taken instead. The size
        // check keeps the image inside the imported memory.
        if (layout.offset != 0 || layout.rowPitch != segments_->rowBytes() || needs.size > segments_->bytes()) {
            *reason = "the device lays out linear images unlike the window's pixels";
            return false;
        }
        if (!importMemory(context, i, needs.memoryTypeBits, reason)) return false;
        if ((result = vkBindImageMemory(context.device, images_[i], memory_[i], 0)) != VK_SUCCESS) {
            *reason = "cannot bind a shared-memory image: " + resultName(result);
            return false;
        }
        VkImageViewCreateInfo viewInfo{};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = images_[i];
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = kFormat;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if ((result = vkCreateImageView(context.device, &viewInfo, nullptr, &views_[i])) != VK_SUCCESS) {
            views_[i] = VK_NULL_HANDLE;
            *reason = "cannot create a shared-memory image view: " + resultName(result);
            return false;
        }
    }
    return true;
}

// The fallback costs a copy per frame but needs no pitch check: a buffer has no layout of the
// driver's choosing, and the copy sets the row length itself.
bool SharedImagePresenter::createBuffers(const Context& context, std::string* reason) {
    inPlace_ = false;
    for (; count_ < wanted_; ++count_) {
        const std::uint32_t i = count_;
        VkExternalMemoryBufferCreateInfo external{};
        external.sType = VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_BUFFER_CREATE_INFO;
        external.handleTypes = kHostHandle;
        VkBufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.pNext = &external;
        info.size = segments_->bytes();
        info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        VkResult result = vkCreateBuffer(context.device, &info, nullptr, &buffers_[i]);
        if (result != VK_SUCCESS) {
            buffers_[i] = VK_NULL_HANDLE;
            *reason = "cannot create a shared-memory buffer: " + resultName(result);
            return false;
        }
        VkMemoryRequirements needs{};
        vkGetBufferMemoryRequirements(context.device, buffers_[i], &needs);
        if (!importMemory(context, i, needs.memoryTypeBits, reason)) return false;
        if ((result = vkBindBufferMemory(context.device, buffers_[i], memory_[i], 0)) != VK_SUCCESS) {
            *reason = "cannot bind a shared-memory buffer: " + resultName(result);
            return false;
        }
    }
    return true;
}

void SharedImagePresenter::destroyVulkanObjects(const Context& context) {
    // Covers every slot, not just the first count_: the item that failed is not counted but may
    // already hold an image, buffer or memory. Unused slots are null, and clearing the handles
    // lets destroy() run again after create() has called this.
    for (std::uint32_t i = 0; i < SharedWindowImages::kMaxImages; ++i) {
        if (views_[i]) vkDestroyImageView(context.device, views_[i], nullptr);
        if (images_[i]) vkDestroyImage(context.device, images_[i], nullptr);
        if (buffers_[i]) vkDestroyBuffer(context.device, buffers_[i], nullptr);
        if (memory_[i]) vkFreeMemory(context.device, memory_[i], nullptr);
        views_[i] = VK_NULL_HANDLE;
        images_[i] = VK_NULL_HANDLE;
        buffers_[i] = VK_NULL_HANDLE;
        memory_[i] = VK_NULL_HANDLE;
    }
    count_ = 0;
}

void SharedImagePresenter::destroy(const Context& context) {
    if (context.device) destroyVulkanObjects(context);
    count_ = 0;
    if (segments_) segments_->close();  // after the memory that refers to the segments is gone
    segments_ = nullptr;
}

// In place, `image`, `layout` and `index` go unused: the pass has already written the segment and
// only the barrier is left. Otherwise `image` needs transfer-source usage and `layout` must be the
// one the pass left it in.
void SharedImagePresenter::recordFinish(VkCommandBuffer commands, VkImage image, VkImageLayout layout,
                                 std::uint32_t index) const {
    // The X server reads the segment once the fence has signalled: the frame's writes must reach host memory.
    VkMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    if (inPlace_) {
        toHost.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0,
                             1, &toHost, 0, nullptr, 0, nullptr);
        return;
    }
    VkBufferImageCopy copy{};
    // Counted in pixels, not bytes: a width of 640 at 4 bytes each puts rows 2560 bytes apart. The
    // offset and image height stay 0, so rows start at the segment's first byte.
    copy.bufferRowLength = width_;
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {width_, height_, 1};
    vkCmdCopyImageToBuffer(commands, image, layout, buffers_[index], 1, &copy);
    // The last write to the segment is now the copy, so the barrier waits for the transfer stage
    // instead of colour output.
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                         nullptr, 0, nullptr);
}

}  // namespace platform::vk
