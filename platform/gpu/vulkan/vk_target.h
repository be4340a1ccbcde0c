// Where frames are drawn: the window's swapchain, or offscreen images when headless; with the depth-stencil
// image, the render pass and one framebuffer per colour image.
//
// Two compatible render passes: a frame begins in renderPass(), which clears colour and depth as it loads them
// when the target is unpaced (clearsOnLoad()) and otherwise leaves the clear to a command the device records;
// a frame continued after a submission mid-frame goes on in continuePass(), which loads what the first one
// stored. Stencil is never loaded or stored: nothing reads it. Colour ends ready for
// presenting (swapchain) or for a copy (offscreen); the pass's writes and final layout are ordered before a
// copy recorded after it.
#pragma once

#include <vector>

#include "vk_context.h"

namespace platform::vk {

enum class AcquireResult { Ready, OutOfDate, Failed };

class RenderTarget {
public:
    RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // surface null: `imageCount` offscreen images of width x height in `offscreenFormat`; those of `external`
    // when given (not owned: they outlive the target).
    struct ExternalImages {
        const VkImage* images;
        const VkImageView* views;
    };
    bool create(const Context& context, VkSurfaceKHR surface, std::uint32_t width, std::uint32_t height,
                bool vsync, std::uint32_t imageCount, std::string* reason,
                VkFormat offscreenFormat = VK_FORMAT_R8G8B8A8_UNORM, const ExternalImages* external = nullptr);
    // Rebuilds the swapchain at the surface's current size. false while the surface has no area.
    bool recreate(const Context& context, std::string* reason);
    void destroy(const Context& context);

    bool isSwapchain() const { return surface_ != VK_NULL_HANDLE; }
    VkRenderPass renderPass() const { return renderPass_; }
    VkRenderPass continuePass() const { return continuePass_; }
    // Whether renderPass() clears as it loads (it takes the clear values): for unpaced frames. NOTE: on
    // lavapipe a clear command fills the images on the CPU, the least CPU a clear can cost, but a CPU write to
    // an image a recent frame used first waits for every frame in flight, so a frame's drawing could not start
    // before the last one was rasterized. The pass's clear goes with the frame to the rasterizer threads, at
    // more CPU: the frame finishes sooner, which is what an unpaced frame wants, and a paced one does not.
    bool clearsOnLoad() const { return !vsync_; }
    VkFormat depthFormat() const { return depthFormat_; }
    VkExtent2D extent() const { return extent_; }
    VkFormat colorFormat() const { return colorFormat_; }
    bool canCopyFrom() const { return copyable_; }  // captures read the colour images
    VkImage image(std::uint32_t index) const { return images_[index]; }
    VkFramebuffer framebuffer(std::uint32_t index) const { return framebuffers_[index]; }
    std::uint32_t imageCount() const { return static_cast<std::uint32_t>(images_.size()); }
    // The layout colour images are in after the render pass: general for external images, which the host reads.
    VkImageLayout finalLayout() const;

    AcquireResult acquire(const Context& context, VkSemaphore signal, std::uint32_t* index);
    // false when the swapchain must be recreated before the next frame; *reason is empty when it only no longer
    // fits the window.
    bool present(const Context& context, VkSemaphore wait, std::uint32_t index, std::string* reason);

private:
    bool createSwapchain(const Context& context, VkSwapchainKHR old, std::string* reason);
    bool createOffscreen(const Context& context, std::uint32_t count, std::string* reason);
    bool createDepthAndPass(const Context& context, std::string* reason);
    enum class PassStart { Fresh, Continue };
    bool createPass(const Context& context, PassStart start, VkRenderPass* out, std::string* reason);
    bool createFramebuffers(const Context& context, std::string* reason);
    void destroySizeDependent(const Context& context);

    VkSurfaceKHR surface_ = VK_NULL_HANDLE;  // not owned
    bool vsync_ = true;
    bool copyable_ = true;
    bool external_ = false;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkFormat colorFormat_ = VK_FORMAT_UNDEFINED;
    VkFormat depthFormat_ = VK_FORMAT_UNDEFINED;
    VkExtent2D extent_{};
    std::vector<VkImage> images_;
    std::vector<VkImageView> views_;
    std::vector<Image> offscreen_;
    Image depth_;
    VkRenderPass renderPass_ = VK_NULL_HANDLE;
    VkRenderPass continuePass_ = VK_NULL_HANDLE;
    std::vector<VkFramebuffer> framebuffers_;
};

}  // namespace platform::vk
