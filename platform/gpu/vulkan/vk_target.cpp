/*
 * Builds what a frame is drawn into: colour images with their views, one depth image, two render
 * passes and a framebuffer per view. The colour images come from a swapchain, from images made
 * here, or from the caller; whichever it is, images_, views_ and framebuffers_ share one index.
 * create() settles the formats first, since the swapchain, the passes and the views depend on
 * them, and then builds in the order images, depth and passes, framebuffers. recreate() repeats
 * this for a swapchain whose window has changed but keeps the passes. acquire() and present()
 * bracket a swapchain frame and tell the caller when recreate() is due.
 */
#include "vk_target.h"

#include <algorithm>

namespace platform::vk {
namespace {

constexpr std::uint32_t kWantedSwapchainImages = 2;

// 8-bit BGRA or RGBA, not sRGB: shader output is stored as it stands, as on the Direct3D back buffer.
bool pickSurfaceFormat(const Context& context, VkSurfaceKHR surface, VkSurfaceFormatKHR* out) {
    // Asked twice: once for the number of formats, then for the formats themselves, into a vector
    // of that size.
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(context.physical, surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(context.physical, surface, &count, formats.data());
    // The wanted formats form the outer loop, so BGRA wins even where the driver lists RGBA first.
    // The colour space is part of the match because createSwapchain() asks for this one without
    // checking again.
    for (VkFormat wanted : {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM})
        for (const VkSurfaceFormatKHR& format : formats)
            if (format.format == wanted && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
                *out = format;
                return true;
            }
    return false;
}

// Without vsync, mailbox comes first: it replaces the waiting frame with a newer one and does not
// tear. Immediate may tear, and FIFO is what remains when neither is offered.
VkPresentModeKHR pickPresentMode(const Context& context, VkSurfaceKHR surface, bool vsync) {
    if (vsync) return VK_PRESENT_MODE_FIFO_KHR;  // always supported
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(context.physical, surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(context.physical, surface, &count, modes.data());
    for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR})
        if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) return wanted;
    return VK_PRESENT_MODE_FIFO_KHR;
}

// D32 first: without a stencil the depth clear is a plain fill, where D24S8 must keep the stencil bits.
bool pickDepthFormat(const Context& context, VkFormat* out) {
    for (VkFormat format : {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT}) {
        VkFormatProperties properties;
        vkGetPhysicalDeviceFormatProperties(context.physical, format, &properties);
        if (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) {
            *out = format;
            return true;
        }
    }
    return false;
}

}  // namespace

// The layout every pass leaves the colour image in, and the one a continued pass expects to find.
// GENERAL is for images such as SharedImagePresenter's: the host reads their linear memory
// directly, which the transfer-source layout does not allow. Offscreen images end ready to be
// copied from.
VkImageLayout RenderTarget::finalLayout() const {
    if (isSwapchain()) return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    return external_ ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
}

// With a surface, the width and height are only a proposal and `imageCount`, `offscreenFormat` and
// `external` are ignored. Without one, `external` supplies imageCount images and views that stay
// the caller's and must outlive the framebuffers made over them. On failure, the objects already
// made stay in the members until destroy() releases them.
bool RenderTarget::create(const Context& context, VkSurfaceKHR surface, std::uint32_t width, std::uint32_t height,
                          bool vsync, std::uint32_t imageCount, std::string* reason, VkFormat offscreenFormat,
                          const ExternalImages* external) {
    surface_ = surface;
    vsync_ = vsync;
    extent_ = {width, height};
    if (!pickDepthFormat(context, &depthFormat_)) {
        *reason = "no depth format (D32, D24S8 or D32S8) is supported";
        return false;
    }
    if (surface) {
        VkSurfaceFormatKHR format;
        if (!pickSurfaceFormat(context, surface, &format)) {
            *reason = "the window offers no 8-bit BGRA or RGBA format";
            return false;
        }
        colorFormat_ = format.format;
        if (!createSwapchain(context, VK_NULL_HANDLE, reason)) return false;
    } else {
        colorFormat_ = offscreenFormat;
        if (external) {
            external_ = true;
            images_.assign(external->images, external->images + imageCount);
            views_.assign(external->views, external->views + imageCount);
        } else if (!createOffscreen(context, imageCount, reason)) {
            return false;
        }
    }
    // The order matters: a framebuffer needs the render pass and the depth view as well as the
    // colour views.
    return createDepthAndPass(context, reason) && createFramebuffers(context, reason);
}

// Sets extent_, copyable_, swapchain_, images_ and views_ from what the surface allows now;
// colorFormat_ must already be chosen. Where opaque compositing is not offered, the lowest
// supported alpha mode is taken by keeping one bit: 0b1100 & -0b1100 is 0b0100.
bool RenderTarget::createSwapchain(const Context& context, VkSwapchainKHR old, std::string* reason) {
    VkSurfaceCapabilitiesKHR caps;
    VkResult result = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(context.physical, surface_, &caps);
    if (result != VK_SUCCESS) {
        *reason = "cannot query the window surface: " + resultName(result);
        return false;
    }
    // The window's real size overrides the requested one: asked for 800x600 on a 1024x768 window,
    // extent_ becomes 1024x768, and the depth image and framebuffers follow it. UINT32_MAX means
    // that the surface leaves the size to the swapchain, so extent_ stands.
    if (caps.currentExtent.width != UINT32_MAX) extent_ = caps.currentExtent;
    // A swapchain cannot have an empty extent, so a window without area is reported here and not
    // passed to the driver.
    if (extent_.width == 0 || extent_.height == 0) {
        *reason = "the window has no area";
        return false;
    }
    // A maxImageCount of 0 means no upper limit, so it must not be used as a bound. With a minimum
    // of 3 and a maximum of 0 the count is 3; with a minimum and maximum of 1 it is 1.
    std::uint32_t count = std::max(kWantedSwapchainImages, caps.minImageCount);
    if (caps.maxImageCount > 0) count = std::min(count, caps.maxImageCount);
    // Rendering is required but copying out is optional: it is requested only if the surface
    // supports it, and copyable_ keeps the answer.
    const VkImageUsageFlags usage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT);

    copyable_ = (usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface_;
    info.minImageCount = count;
    info.imageFormat = colorFormat_;
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    info.imageExtent = extent_;
    info.imageArrayLayers = 1;
    info.imageUsage = usage;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
                            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                            : caps.currentTransform;
    // The frame's alpha (0 where nothing was drawn) must not make the window see-through.
    info.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                              ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                              : static_cast<VkCompositeAlphaFlagBitsKHR>(caps.supportedCompositeAlpha &
                                                                         -caps.supportedCompositeAlpha);
    info.presentMode = pickPresentMode(context, surface_, vsync_);
    info.clipped = VK_TRUE;
    info.oldSwapchain = old;
    result = vkCreateSwapchainKHR(context.device, &info, nullptr, &swapchain_);
    // The call above retires the old swapchain even when it fails, so nothing more can be acquired
    // from it in either case.
    if (old) vkDestroySwapchainKHR(context.device, old, nullptr);
    if (result != VK_SUCCESS) {
        // With a null handle, acquire() answers OutOfDate and destroy() has no swapchain to
        // release.
        swapchain_ = VK_NULL_HANDLE;
        *reason = "cannot create the swapchain: " + resultName(result);
        return false;
    }
    // The driver may create more images than the minimum asked for, so the count is read back
    // before the vectors are sized.
    vkGetSwapchainImagesKHR(context.device, swapchain_, &count, nullptr);
    images_.resize(count);
    vkGetSwapchainImagesKHR(context.device, swapchain_, &count, images_.data());
    for (VkImage image : images_) {
        VkImageViewCreateInfo viewInfo{};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = colorFormat_;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        if ((result = vkCreateImageView(context.device, &viewInfo, nullptr, &view)) != VK_SUCCESS) {
            *reason = "cannot create a swapchain image view: " + resultName(result);
            return false;
        }
        // Stored at once, so that a failure on a later image still leaves this view where
        // destroySizeDependent() finds it.
        views_.push_back(view);
    }
    return true;
}

// offscreen_ owns the images; images_ and views_ hold only copies of their handles, so that the
// rest of the class can treat all three sources alike.
bool RenderTarget::createOffscreen(const Context& context, std::uint32_t count, std::string* reason) {
    offscreen_.resize(count);
    for (Image& image : offscreen_) {
        if (!createImage(context, extent_.width, extent_.height, colorFormat_,
                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                         VK_IMAGE_ASPECT_COLOR_BIT, &image, reason))
            return false;
        images_.push_back(image.image);
        views_.push_back(image.view);
    }
    return true;
}

// One depth image serves all framebuffers. That works because the dependencies in createPass()
// make each pass wait for the depth writes of the one before.
bool RenderTarget::createDepthAndPass(const Context& context, std::string* reason) {
    if (!createImage(context, extent_.width, extent_.height, depthFormat_,
                     VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_IMAGE_ASPECT_DEPTH_BIT, &depth_, reason))
        return false;
    // The passes depend on formats and layouts, not on size, so after recreate() they are found
    // here and kept. Pipelines built against them stay usable when the window is resized.
    return renderPass_ || (createPass(context, PassStart::Fresh, &renderPass_, reason) &&
                           createPass(context, PassStart::Continue, &continuePass_, reason));
}

// Makes the pass that begins a frame (Fresh) or the one that resumes it with colour and depth
// intact (Continue). They differ only in load operations and initial layouts, which render pass
// compatibility ignores; hence the framebuffers, created with renderPass_ alone, also work with
// continuePass_. A change to formats, sample counts or attachments must go into both.
bool RenderTarget::createPass(const Context& context, PassStart start, VkRenderPass* out, std::string* reason) {
    const bool fresh = start == PassStart::Fresh;
    // A fresh frame is cleared as the pass loads it, or by a command inside the pass: nothing is loaded.
    const VkAttachmentLoadOp freshLoad = clearsOnLoad() ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    const VkAttachmentLoadOp load = fresh ? freshLoad : VK_ATTACHMENT_LOAD_OP_LOAD;
    VkAttachmentDescription attachments[2]{};
    attachments[0].format = colorFormat_;
    attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[0].loadOp = load;
    attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // UNDEFINED lets the driver drop the old contents, which a fresh frame does not need. A
    // continued pass must name the layout the previous pass really ended in, or the pixels it
    // loads would be undefined.
    attachments[0].initialLayout = fresh ? VK_IMAGE_LAYOUT_UNDEFINED : finalLayout();
    attachments[0].finalLayout = finalLayout();
    attachments[1].format = depthFormat_;
    attachments[1].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[1].loadOp = load;
    // Stored: a frame continued in a second pass (see continuePass) tests against the same depth.
    attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // Nothing is kept in the stencil, even when the chosen depth format has one.
    attachments[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[1].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].initialLayout = fresh ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;

    // 0 and 1 index `attachments` above, and createFramebuffers() must list its views in the same
    // order: colour, then depth.
    VkAttachmentReference colorRef{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference depthRef{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colorRef;
    subpass.pDepthStencilAttachment = &depthRef;

    // Depth is loaded or cleared in the early test stage and stored in the late one, so both are
    // named beside colour output.
    constexpr VkPipelineStageFlags kAttachmentStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                                       VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                                       VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    constexpr VkAccessFlags kAttachmentAccess =
        VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    constexpr VkAccessFlags kAttachmentWrites =
        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    VkSubpassDependency dependencies[2]{};
    // In: the previous pass's writes (the same frame continued, or the last frame) and the last copy out of
    // the colour image finish first; for a swapchain image, the acquire semaphore's wait (colour output
    // stage) comes before the layout transition.
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = kAttachmentStages | VK_PIPELINE_STAGE_TRANSFER_BIT;
    // Only writes are listed. The copy in the transfer stage merely reads the image, and for a
    // write after a read it is enough that the stages run in order.
    dependencies[0].srcAccessMask = kAttachmentWrites;
    dependencies[0].dstStageMask = kAttachmentStages;
    dependencies[0].dstAccessMask = kAttachmentAccess;
    // Out: the final layout transition and the pass's writes come before a copy out of the image or the next
    // pass. NOTE: without it the implicit dependency ends at bottom-of-pipe with no access, and a copy
    // recorded after the pass is not ordered after the layout transition.
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = kAttachmentStages;
    dependencies[1].srcAccessMask = kAttachmentWrites;
    dependencies[1].dstStageMask = kAttachmentStages | VK_PIPELINE_STAGE_TRANSFER_BIT;
    // This transfer read is what lets SharedImagePresenter::recordFinish() copy the image straight
    // after the pass without a barrier of its own in front.
    dependencies[1].dstAccessMask = kAttachmentAccess | VK_ACCESS_TRANSFER_READ_BIT;

    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 2;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = dependencies;
    const VkResult result = vkCreateRenderPass(context.device, &info, nullptr, out);
    if (result != VK_SUCCESS) {
        *out = VK_NULL_HANDLE;
        *reason = "cannot create the render pass: " + resultName(result);
        return false;
    }
    return true;
}

// Framebuffer i draws into image i, so the index that acquire() returns selects the framebuffer
// too.
bool RenderTarget::createFramebuffers(const Context& context, std::string* reason) {
    for (VkImageView view : views_) {
        const VkImageView attachments[2] = {view, depth_.view};
        VkFramebufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = renderPass_;
        info.attachmentCount = 2;
        info.pAttachments = attachments;
        info.width = extent_.width;
        info.height = extent_.height;
        info.layers = 1;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        const VkResult result = vkCreateFramebuffer(context.device, &info, nullptr, &framebuffer);
        if (result != VK_SUCCESS) {
            *reason = "cannot create a framebuffer: " + resultName(result);
            return false;
        }
        framebuffers_.push_back(framebuffer);
    }
    return true;
}

// Releases what depends on the window's size; the passes and the swapchain stay. The device must
// have finished with these objects: recreate() waits for that, while destroy() leaves it to its
// caller.
void RenderTarget::destroySizeDependent(const Context& context) {
    for (VkFramebuffer framebuffer : framebuffers_) vkDestroyFramebuffer(context.device, framebuffer, nullptr);
    framebuffers_.clear();
    // Only swapchain views are destroyed one by one. Offscreen views belong to the Image entries
    // handled next, and external ones to the caller.
    if (offscreen_.empty() && !external_)
        for (VkImageView view : views_) vkDestroyImageView(context.device, view, nullptr);
    for (Image& image : offscreen_) destroyImage(context, &image);
    offscreen_.clear();
    views_.clear();
    images_.clear();
    destroyImage(context, &depth_);
}

bool RenderTarget::recreate(const Context& context, std::string* reason) {
    if (!isSwapchain()) return true;
    // Frames still being executed may use the framebuffers, views and depth image about to be
    // destroyed.
    vkDeviceWaitIdle(context.device);
    destroySizeDependent(context);
    // The old handle is passed on so that the driver can reuse its resources. Clearing the member
    // first means that a failed rebuild leaves swapchain_ null instead of naming a retired
    // swapchain.
    const VkSwapchainKHR old = swapchain_;
    swapchain_ = VK_NULL_HANDLE;
    return createSwapchain(context, old, reason) && createDepthAndPass(context, reason) &&
           createFramebuffers(context, reason);
}

// The views go before the swapchain that owns their images. The surface is not destroyed here, and
// it must outlive the swapchain.
void RenderTarget::destroy(const Context& context) {
    if (!context.device) return;
    destroySizeDependent(context);
    if (swapchain_) vkDestroySwapchainKHR(context.device, swapchain_, nullptr);
    swapchain_ = VK_NULL_HANDLE;
    if (renderPass_) vkDestroyRenderPass(context.device, renderPass_, nullptr);
    if (continuePass_) vkDestroyRenderPass(context.device, continuePass_, nullptr);
    renderPass_ = VK_NULL_HANDLE;
    continuePass_ = VK_NULL_HANDLE;
}

// OutOfDate asks the caller to recreate() and try again; in that case no image was taken and
// `signal` will not be signalled. The wait has no time limit, so a timeout is not among the
// results to handle.
AcquireResult RenderTarget::acquire(const Context& context, VkSemaphore signal, std::uint32_t* index) {
    if (!swapchain_) return AcquireResult::OutOfDate;
    const VkResult result =
        vkAcquireNextImageKHR(context.device, swapchain_, UINT64_MAX, signal, VK_NULL_HANDLE, index);
    // A suboptimal image has still been acquired and `signal` will be signalled, so the frame must
    // go on; present() then reports the mismatch if it persists.
    if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) return AcquireResult::Ready;
    if (result == VK_ERROR_OUT_OF_DATE_KHR) return AcquireResult::OutOfDate;
    return AcquireResult::Failed;
}

// False has two meanings, told apart by *reason: left untouched, the swapchain needs recreate();
// filled in, presenting failed. The caller must therefore pass an empty string. `wait` is the
// semaphore signalled by the frame's rendering, so that the image is not shown before it is
// finished.
bool RenderTarget::present(const Context& context, VkSemaphore wait, std::uint32_t index, std::string* reason) {
    VkPresentInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &wait;
    info.swapchainCount = 1;
    info.pSwapchains = &swapchain_;
    info.pImageIndices = &index;
    const VkResult result = vkQueuePresentKHR(context.queue, &info);
    if (result == VK_SUCCESS) return true;
    // A swapchain that no longer fits the window is made again: no failure to tell.
    if (result != VK_SUBOPTIMAL_KHR && result != VK_ERROR_OUT_OF_DATE_KHR) *reason = resultName(result);
    return false;
}

}  // namespace platform::vk
