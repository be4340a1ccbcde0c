/*
 * Copies the frame's colour image into one mapped buffer on the GPU, then turns that buffer into
 * RGBA bytes on the CPU. create() fixes the size and record() adds the copy to the frame's
 * commands. copyOut() reads what the last submitted copy left. Both use the same buffer, so a
 * frame must be read out before the next copy is submitted.
 */
#include "vk_capture.h"

#include <cstring>

namespace platform::vk {

bool FrameCapture::create(const Context& context, std::uint32_t width, std::uint32_t height, std::string* reason) {
    width_ = width;
    height_ = height;
    // The cast comes first so that the product is 64-bit: 40000 x 40000 x 4 is 6.4 billion, more
    // than 32 bits hold.
    const VkDeviceSize frameBytes = static_cast<VkDeviceSize>(width) * height * 4;
    return createBuffer(context, frameBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true, &readback_, reason);
}

void FrameCapture::destroy(const Context& context) { destroyBuffer(context, &readback_); }

// The render pass's outgoing dependency makes its writes visible to transfers; this barrier chains on it at
// the transfer stage.
void FrameCapture::record(VkCommandBuffer commands, const RenderTarget& target, VkImage image) const {
    VkImageMemoryBarrier toCopy{};
    toCopy.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    toCopy.srcAccessMask = 0;
    toCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    toCopy.oldLayout = target.finalLayout();
    toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    toCopy.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toCopy.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toCopy.image = image;
    toCopy.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &toCopy);
    // Row length and image height stay 0, which means tightly packed: row y starts at y * width *
    // 4, as copyOut() expects.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {target.extent().width, target.extent().height, 1};
    vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback_.buffer, 1, &copy);
    // Puts the image back into the layout the render pass left it in, so whatever uses it next
    // finds the expected one.
    VkImageMemoryBarrier back = toCopy;
    back.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    back.dstAccessMask = 0;
    back.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    back.newLayout = target.finalLayout();
    VkBufferMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    // A signalled fence alone does not make the copy visible to the CPU; this access does.
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = readback_.buffer;
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 1, &toHost,
                         1, &back);
}

void FrameCapture::copyOut(const Context& context, const RenderTarget& target, std::uint8_t* out) const {
    syncMapped(context, readback_, HostAccess::Read);
    const VkExtent2D extent = target.extent();
    const auto* pixels = static_cast<const std::uint8_t*>(readback_.mapped);
    // Sized from create(), not from the target, so `out` needs the same room even after a resize.
    const std::size_t wanted = static_cast<std::size_t>(width_) * height_ * 4;
    if (extent.width != width_ || extent.height != height_) {
        std::memset(out, 0, wanted);  // the window changed size: nothing sensible to hand back
        return;
    }
    if (target.colorFormat() != VK_FORMAT_B8G8R8A8_UNORM) {
        std::memcpy(out, pixels, wanted);
        return;
    }
    // Swaps blue and red: 10, 20, 30, 255 in the buffer becomes 30, 20, 10, 255.
    for (std::size_t i = 0; i < wanted; i += 4) {
        out[i + 0] = pixels[i + 2];
        out[i + 1] = pixels[i + 1];
        out[i + 2] = pixels[i + 0];
        out[i + 3] = pixels[i + 3];
    }
}

}  // namespace platform::vk
