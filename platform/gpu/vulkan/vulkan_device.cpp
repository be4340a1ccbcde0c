// GpuDevice on Vulkan: frames recorded into one render pass, submitted and queued for presentation at
// present(). A software device draws a window's frames offscreen and shows them through X shared memory
// (SharedImagePresenter): no image crosses the X socket; a GPU, or GpuStartInfo::swapchainOnly, keeps the swapchain.
//
// The device contract is core/gpu_device.h's. A submitted frame part is recorded as it comes, in its order: its
// constants copied into the slot's region of the uniform ring (vk_uniform_ring.h). A second part of the same
// frame goes on in a pass that keeps what is drawn, once the first has been submitted and has finished (the
// region is reused). Objects destroyed while a frame may still use them are released once that frame's fence
// has signalled.
//
// Validation (GpuStartInfo::validation): the Khronos layer with a debug messenger whose messages go to the
// core's reporter. Start fails when the layer is not installed.
#include <cstring>
#include <vector>

#include "core/gpu_device.h"
#include "core/slot_store.h"
#include "spirv_check.h"
#include "vk_capture.h"
#include "vk_context.h"
#include "vk_frame_slots.h"
#include "vk_shared_image_present.h"
#include "vk_model.h"
#include "vk_pipeline.h"
#include "vk_surface.h"
#include "vk_target.h"
#include "vk_uniform_ring.h"

namespace platform {
namespace {

using namespace platform::vk;

constexpr std::uint32_t kNoSlot = ~0u;

struct ShaderObject {
    VkShaderModule module = VK_NULL_HANDLE;
    SpirvShaderInfo info;
};

struct PairObject {
    std::uint32_t vertex = 0;
    std::uint32_t pixel = 0;
};

struct Retired {
    std::uint64_t serial;  // released once this frame is done
    DeviceModel model;
    VkPipeline pipeline;
};

class VulkanDevice final : public GpuDevice {
public:
    ~VulkanDevice() override { shutDown(); }

    bool start(const GpuStartInfo& info, std::string* reason) override {
        const bool windowed = !info.headless;
        width_ = static_cast<std::uint32_t>(info.window.width);
        height_ = static_cast<std::uint32_t>(info.window.height);
        reporter_ = info.reporter;
        context_.reporter = info.reporter;
        InstanceOptions options;
        options.xlibSurface = windowed;
        options.validation = info.validation;
        const bool ok =
            createInstance(options, &context_, reason) &&
            (!windowed || createWindowSurface(context_.instance, info.window.display, info.window.window,
                                              &surface_, reason)) &&
            createDevice(surface_, &context_, reason) &&
            createTarget(info, reason) &&
            createModelLayout(context_, &layout_, reason) && frames_.create(context_, reason) &&
            ring_.create(context_, kFramesInFlight, reason) && capture_.create(context_, width_, height_, reason) &&
            createSampler(reason);
        if (!ok) {
            shutDown();
            return false;
        }
        description_ = std::string("Vulkan: ") + context_.properties.deviceName + ", " +
                       (host_.active() ? std::string("shared-memory images (MIT-SHM") +
                                             (host_.images() ? ", drawn in place)" : ", copied)")
                        : windowed     ? "swapchain of " + std::to_string(target_.imageCount()) + " images" +
                                         (hostRefusal_.empty() ? "" : " (no shared-memory images: " + hostRefusal_ + ")")
                                       : std::string("offscreen")) +
                       (target_.colorFormat() == VK_FORMAT_B8G8R8A8_UNORM ? " BGRA8" : " RGBA8") +
                       (info.vsync ? "" : ", no vsync") + (context_.validation ? ", validation layer on" : "");
        // A software rasteriser's FIFO does not wait for a display's vertical blank (lavapipe under Xvfb runs
        // at hundreds of frames per second); a GPU's does.
        presentWaits_ = windowed && info.vsync && context_.properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU;
        started_ = true;
        return true;
    }

    std::string description() const override { return description_; }
    const char* apiName() const override { return "Vulkan"; }
    ShaderFormat shaderFormat() const override { return ShaderFormat::Spirv; }
    bool presentWaitsForDisplay() const override { return presentWaits_; }
    bool validating() const override { return context_.validation; }
    int maxTextureSide() const override {
        return static_cast<int>(std::min<std::uint32_t>(context_.properties.limits.maxImageDimension2D, 1u << 30));
    }
    bool rasterisesInSoftware() const override {
        return context_.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    }
    // The draw binding's range holds that many draws' constants (vk_uniform_ring.h).
    std::uint32_t maxInstancesPerDraw() const override { return SHADER_DRAW_INSTANCE_COUNT; }

    bool createShader(std::uint32_t slot, ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                      std::string* reason) override {
        SpirvShaderInfo shaderInfo;
        if (!checkSpirvShader(stage, bytes, size, &shaderInfo, reason)) return false;
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        info.codeSize = size;
        std::vector<std::uint32_t> words(size / 4);
        std::memcpy(words.data(), bytes, size);
        info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        const VkResult result = vkCreateShaderModule(context_.device, &info, nullptr, &module);
        if (result != VK_SUCCESS) {
            *reason = "the driver refused the shader: " + resultName(result);
            return false;
        }
        storeAtSlot(&shaders_, slot, ShaderObject{module, std::move(shaderInfo)});
        return true;
    }

    // The pipelines made from it were destroyed first; a module may go while they are still in use.
    void destroyShader(std::uint32_t slot) override {
        vkDestroyShaderModule(context_.device, shaders_[slot].module, nullptr);
        shaders_[slot] = ShaderObject{};
    }

    bool createPair(std::uint32_t slot, std::uint32_t vertex, std::uint32_t pixel, std::string*) override {
        storeAtSlot(&pairs_, slot, PairObject{vertex, pixel});
        return true;
    }

    void destroyPair(std::uint32_t) override {}

    bool createPipeline(std::uint32_t slot, const PipelineKey& key, std::string* reason) override {
        const PairObject& pair = pairs_[key.pair];
        const ShaderObject& vs = shaders_[pair.vertex];
        const ShaderObject& ps = shaders_[pair.pixel];
        VkPipeline pipeline = VK_NULL_HANDLE;
        if (!createModelPipeline(context_, layout_, target_.renderPass(), {vs.module, vs.info.entryPoint.c_str()},
                                 {ps.module, ps.info.entryPoint.c_str()}, key, &pipeline, reason))
            return false;
        storeAtSlot(&pipelines_, slot, pipeline);
        storeAtSlot(&windowed_, slot, static_cast<std::uint8_t>(key.instancesPerDraw > 1));
        return true;
    }

    void destroyPipeline(std::uint32_t slot) override {
        if (boundPipeline_ == slot) boundPipeline_ = kNoSlot;
        retire(Retired{serial_, DeviceModel{}, pipelines_[slot]});
        pipelines_[slot] = VK_NULL_HANDLE;
    }

    bool createModel(std::uint32_t slot, const GpuModel& data, std::string* reason) override {
        ModelBindings bindings;
        bindings.setLayout = layout_.setLayout;
        bindings.uniforms = ring_.buffer();
        bindings.sampler = sampler_;
        DeviceModel model;
        if (!uploadModel(context_, data, bindings, &model, reason)) return false;
        storeAtSlot(&models_, slot, std::move(model));
        return true;
    }

    void destroyModel(std::uint32_t slot) override {
        if (boundModel_ == slot) boundModel_ = kNoSlot;
        retire(Retired{serial_, std::move(models_[slot]), VK_NULL_HANDLE});
        models_[slot] = DeviceModel{};
    }

    void submit(const GpuFrame& frame) override {
        const bool opening = !frameOpen_;
        if (opening && !frame.passes.empty() && frame.passes[0].clears) {
            // Opening the frame clears it.
            const FramePass& first = frame.passes[0];
            clearColor_ = {{first.clearColor[0], first.clearColor[1], first.clearColor[2], first.clearColor[3]}};
            clearDepth_ = first.clearDepth;
        }
        if (!openFrame()) return;
        if (frame.draws.empty() && !hasClearAfterOpening(frame, opening)) return;
        if (partWritten_ && !continueFrame()) return;
        ring_.write(slot_, frame);
        partWritten_ = true;
        const VkCommandBuffer commands = frames_[slot_].commands;
        for (std::size_t p = 0; p < frame.passes.size(); ++p) {
            const FramePass& pass = frame.passes[p];
            if (pass.clears && !(opening && p == 0)) {
                recordClear({{pass.clearColor[0], pass.clearColor[1], pass.clearColor[2], pass.clearColor[3]}},
                            pass.clearDepth);
            }
            for (std::uint32_t i = pass.firstDraw; i < pass.firstDraw + pass.drawCount; ++i)
                recordDraw(commands, frame.draws[i], i);
        }
    }

    bool present(const PresentRequest& request) override {
        if (!openFrame()) {
            if (request.captureRgba) std::memset(request.captureRgba, 0, static_cast<std::size_t>(width_) * height_ * 4);
            return false;
        }
        FrameSlot& frame = frames_[slot_];
        vkCmdEndRenderPass(frame.commands);
        if (host_.active()) {
            host_.recordFinish(frame.commands, target_.image(imageIndex_), target_.finalLayout(), slot_);
        }
        const bool capture = request.captureRgba && capture_.canCapture(target_);
        if (capture) capture_.record(frame.commands, target_, target_.image(imageIndex_));
        frameOpen_ = false;
        if (!submitRecorded(true)) return false;
        if (host_.active()) {
            putFinishedFrame(request.late);
        } else if (target_.isSwapchain()) {
            std::string reason;
            if (!target_.present(context_, frame.renderDone, imageIndex_, &reason)) {
                if (!reason.empty()) reporter_->failure("cannot present the frame: " + reason);
                needsRecreate_ = true;
            }
        }
        if (request.captureRgba) {
            if (capture) {
                vkWaitForFences(context_.device, 1, &frame.done, VK_TRUE, UINT64_MAX);
                capture_.copyOut(context_, target_, request.captureRgba);
            } else {
                std::memset(request.captureRgba, 0, static_cast<std::size_t>(width_) * height_ * 4);
            }
        }
        slot_ = (slot_ + 1) % kFramesInFlight;
        return true;
    }

private:
    static bool hasClearAfterOpening(const GpuFrame& frame, bool opening) {
        for (std::size_t p = opening ? 1 : 0; p < frame.passes.size(); ++p)
            if (frame.passes[p].clears) return true;
        return false;
    }

    // Binds what changed from the draw before, then draws.
    // `index`: the draw's in the part, which its constants' place in the ring is known by.
    void recordDraw(VkCommandBuffer commands, const FrameDraw& draw, std::uint32_t index) {
        const DeviceModel& deviceModel = models_[draw.model];
        const MeshDraw& mesh = deviceModel.meshes[draw.mesh];
        if (draw.pipeline != boundPipeline_) {
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines_[draw.pipeline]);
            boundPipeline_ = draw.pipeline;
        }
        if (boundModel_ != draw.model) {
            const VkDeviceSize zero = 0;
            vkCmdBindVertexBuffers(commands, 0, 1, &deviceModel.geometry.buffer, &zero);
            vkCmdBindIndexBuffer(commands, deviceModel.geometry.buffer, deviceModel.indexOffset, VK_INDEX_TYPE_UINT32);
            boundModel_ = draw.model;
        }
        const std::uint32_t sceneOffset = ring_.sceneOffset(slot_, draw.scene);
        const std::uint32_t drawOffset = ring_.drawOffset(slot_, index);
        std::uint32_t firstInstance = 0;
        if (!inBoundWindow(mesh, sceneOffset, drawOffset, draw, &firstInstance)) {
            // A pair that reads by instance gets the whole block, so that the draws after this one may find
            // their constants in it too; others bind what they draw.
            const std::uint32_t range = windowed_[draw.pipeline] ? kDrawRangeCount - 1 : drawRangeFor(draw.instances);
            const std::uint32_t offsets[2] = {sceneOffset, drawOffset};
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_.pipelineLayout, 0, 1,
                                    &mesh.descriptors[range], 2, offsets);
            bound_ = BoundConstants{mesh.descriptors[range], sceneOffset, drawOffset, kDrawRanges[range]};
        }
        // The shaders index their block by the instance, which counts from the first instance: a draw whose
        // constants follow in the block bound starts at their place in it.
        vkCmdDrawIndexed(commands, mesh.indexCount, draw.instances, mesh.firstIndex, mesh.baseVertex, firstInstance);
    }

    // Whether the draw's constants lie in the block bound, with its mesh's sets and its scene; *firstInstance
    // gets their place in it. Only for a pair that reads its constants by instance: with a block of one entry,
    // a shader reads that entry whatever its instance.
    bool inBoundWindow(const MeshDraw& mesh, std::uint32_t sceneOffset, std::uint32_t drawOffset,
                       const FrameDraw& draw, std::uint32_t* firstInstance) const {
        constexpr std::uint32_t entry = sizeof(shader::DrawConstants);
        if (!windowed_[draw.pipeline] || bound_.descriptors != mesh.descriptors[kDrawRangeCount - 1] ||
            bound_.sceneOffset != sceneOffset || drawOffset < bound_.drawOffset ||
            (drawOffset - bound_.drawOffset) % entry != 0)
            return false;
        const std::uint32_t first = (drawOffset - bound_.drawOffset) / entry;
        if (first + draw.instances > bound_.instances) return false;
        *firstInstance = first;
        return true;
    }

    // Puts a frame to the window without waiting for the server; its completion event frees the segment
    // (SharedImagePresenter). The put needs the finished frame, and on a software device waiting for the fence is
    // waiting for the rendering itself. A frame is put at once, or, when it may be late, when the next is
    // presented: this frame is queued behind the previous one, whose fence is waited for and which is put, so
    // the device goes on to this frame while the previous one reaches the window.
    void putFinishedFrame(bool late) {
        if (waitingPut_ != kNoSlot) {
            vkWaitForFences(context_.device, 1, &frames_[waitingPut_].done, VK_TRUE, UINT64_MAX);
            host_.show(waitingPut_);
            waitingPut_ = kNoSlot;
        }
        if (!late) {
            vkWaitForFences(context_.device, 1, &frames_[slot_].done, VK_TRUE, UINT64_MAX);
            host_.show(slot_);
            return;
        }
        waitingPut_ = slot_;
    }

    // A software device in a window draws into images shown through shared memory (the segments themselves
    // where it can); else the swapchain, or offscreen images when headless.
    bool createTarget(const GpuStartInfo& info, std::string* reason) {
        const bool windowed = !info.headless;
        const bool software = context_.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
        // Without a window surface, shared-memory images are the only way to the window.
        if (windowed && !info.swapchainOnly && (software || !surface_)) {
            if (host_.create(context_, info.window.sharedImages, width_, height_, kFramesInFlight, &hostRefusal_)) {
                const RenderTarget::ExternalImages segments{host_.images(), host_.views()};
                return target_.create(context_, VK_NULL_HANDLE, width_, height_, info.vsync, kFramesInFlight, reason,
                                      SharedImagePresenter::kFormat, host_.images() ? &segments : nullptr);
            }
        }
        if (windowed && !surface_) {
            *reason = "the Vulkan driver offers no X11 window surface (VK_KHR_xlib_surface or VK_KHR_xcb_surface)";
            if (!hostRefusal_.empty()) *reason += ", and shared-memory images are not possible: " + hostRefusal_;
            return false;
        }
        return target_.create(context_, surface_, width_, height_, info.vsync, kFramesInFlight, reason);
    }

    // The contract's one sampler: linear, wrapping, one level.
    bool createSampler(std::string* reason) {
        VkSamplerCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        info.magFilter = VK_FILTER_LINEAR;
        info.minFilter = VK_FILTER_LINEAR;
        info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
        info.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
        info.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
        info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
        info.maxLod = 0.0f;
        const VkResult result = vkCreateSampler(context_.device, &info, nullptr, &sampler_);
        if (result != VK_SUCCESS) {
            sampler_ = VK_NULL_HANDLE;
            *reason = "cannot create the sampler: " + resultName(result);
            return false;
        }
        return true;
    }

    void shutDown() {
        waitingPut_ = kNoSlot;
        if (context_.device) {
            vkDeviceWaitIdle(context_.device);
            completedSerial_ = serial_;
            releaseRetired(true);
            for (DeviceModel& model : models_) vk::destroyModel(context_, &model);
            models_.clear();
            for (ShaderObject& shader : shaders_)
                if (shader.module) vkDestroyShaderModule(context_.device, shader.module, nullptr);
            shaders_.clear();
            for (VkPipeline pipeline : pipelines_)
                if (pipeline) vkDestroyPipeline(context_.device, pipeline, nullptr);
            pipelines_.clear();
            if (sampler_) vkDestroySampler(context_.device, sampler_, nullptr);
            sampler_ = VK_NULL_HANDLE;
            ring_.destroy(context_);
            capture_.destroy(context_);
            frames_.destroy(context_);
            destroyModelLayout(context_, &layout_);
            target_.destroy(context_);
            host_.destroy(context_);
        }
        if (surface_) vkDestroySurfaceKHR(context_.instance, surface_, nullptr);
        surface_ = VK_NULL_HANDLE;
        destroyContext(&context_);
    }

    // Begins the frame's command buffer and render pass unless already begun. false when no image can be had.
    bool openFrame() {
        if (frameOpen_) return true;
        if (!started_ || lost_) return false;
        FrameSlot& frame = frames_[slot_];
        vkWaitForFences(context_.device, 1, &frame.done, VK_TRUE, UINT64_MAX);
        completedSerial_ = frame.serial;
        releaseRetired(false);

        if (target_.isSwapchain()) {
            std::string reason;
            if (needsRecreate_) {
                if (!target_.recreate(context_, &reason)) {
                    reporter_->failure("cannot make the swapchain again: " + reason);
                    return false;
                }
                needsRecreate_ = false;
            }
            AcquireResult acquired = target_.acquire(context_, frame.imageReady, &imageIndex_);
            if (acquired == AcquireResult::OutOfDate) {
                if (!target_.recreate(context_, &reason)) {
                    reporter_->failure("cannot make the out-of-date swapchain again: " + reason);
                    needsRecreate_ = true;
                    return false;
                }
                acquired = target_.acquire(context_, frame.imageReady, &imageIndex_);
            }
            if (acquired != AcquireResult::Ready) {
                if (acquired == AcquireResult::Failed) reporter_->failure("cannot acquire a swapchain image");
                needsRecreate_ = true;
                return false;
            }
        } else {
            imageIndex_ = slot_;
            // NOTE: before any part of the frame is submitted (see continueFrame): the image may be the shared
            // segment the X server is still reading.
            if (host_.active()) host_.prepare(slot_);
        }

        beginCommands(target_.renderPass());
        if (!target_.clearsOnLoad()) recordClear(clearColor_, clearDepth_);

        frame.serial = ++serial_;
        frameOpen_ = true;
        clearColor_ = {{0.0f, 0.0f, 0.0f, 0.0f}};
        clearDepth_ = 1.0f;
        imageAwaited_ = false;
        return true;
    }

    // Starts recording the open frame's commands in `pass`, with empty ring regions.
    void beginCommands(VkRenderPass pass) {
        const VkCommandBuffer commands = frames_[slot_].commands;
        vkResetCommandBuffer(commands, 0);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commands, &begin);
        VkRenderPassBeginInfo passInfo{};
        passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        passInfo.renderPass = pass;
        passInfo.framebuffer = target_.framebuffer(imageIndex_);
        passInfo.renderArea = {{0, 0}, target_.extent()};
        VkClearValue clearValues[2];
        clearValues[0].color = clearColor_;
        clearValues[1].depthStencil = {clearDepth_, 0};
        if (pass == target_.renderPass() && target_.clearsOnLoad()) {
            passInfo.clearValueCount = 2;
            passInfo.pClearValues = clearValues;
        }
        vkCmdBeginRenderPass(commands, &passInfo, VK_SUBPASS_CONTENTS_INLINE);
        // Direct3D's y-down viewport: the negative height flips y, so row 0 is the top of the image.
        const VkExtent2D extent = target_.extent();
        const VkViewport viewport{0.0f, static_cast<float>(extent.height), static_cast<float>(extent.width),
                                  -static_cast<float>(extent.height), 0.0f, 1.0f};
        const VkRect2D scissor{{0, 0}, extent};
        vkCmdSetViewport(commands, 0, 1, &viewport);
        vkCmdSetScissor(commands, 0, 1, &scissor);
        partWritten_ = false;
        boundPipeline_ = kNoSlot;
        boundModel_ = kNoSlot;
        bound_ = BoundConstants{};
    }

    // A clear inside the frame, and a paced frame's own (RenderTarget::clearsOnLoad).
    void recordClear(VkClearColorValue color, float depth) {
        VkClearAttachment attachments[2]{};
        attachments[0].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        attachments[0].colorAttachment = 0;
        attachments[0].clearValue.color = color;
        attachments[1].aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;  // stencil untouched
        attachments[1].clearValue.depthStencil = {depth, 0};
        const VkClearRect rect{{{0, 0}, target_.extent()}, 0, 1};
        vkCmdClearAttachments(frames_[slot_].commands, 2, attachments, 1, &rect);
    }

    // A part of the frame is in the ring region already: submits what is recorded, waits for it (the region is
    // reused at once) and goes on in a pass that keeps the image and depth drawn so far. Rare: a frame of
    // thousands of draws, or one drawn on across the destruction of an object. false when the device is lost.
    bool continueFrame() {
        FrameSlot& frame = frames_[slot_];
        vkCmdEndRenderPass(frame.commands);
        if (!submitRecorded(false)) {
            frameOpen_ = false;
            return false;
        }
        vkWaitForFences(context_.device, 1, &frame.done, VK_TRUE, UINT64_MAX);
        beginCommands(target_.continuePass());
        return true;
    }

    // Ends the open frame's command buffer and submits it, the ring region's writes made visible first. On a
    // swapchain the frame's first submission waits for its image and the last one (`last`) signals renderDone.
    // false when the device is lost. NOTE: the fence then stays unsignalled; lost_ keeps anything from waiting.
    bool submitRecorded(bool last) {
        FrameSlot& frame = frames_[slot_];
        vkEndCommandBuffer(frame.commands);
        ring_.flush(context_, slot_);
        const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &frame.commands;
        if (target_.isSwapchain()) {
            if (!imageAwaited_) {
                submit.waitSemaphoreCount = 1;
                submit.pWaitSemaphores = &frame.imageReady;
                submit.pWaitDstStageMask = &waitStage;
            }
            if (last) {
                submit.signalSemaphoreCount = 1;
                submit.pSignalSemaphores = &frame.renderDone;
            }
        }
        vkResetFences(context_.device, 1, &frame.done);
        if (const VkResult result = vkQueueSubmit(context_.queue, 1, &submit, frame.done); result != VK_SUCCESS) {
            lost_ = true;
            reporter_->failure("cannot submit a frame: " + resultName(result) + "; the frames from here are not shown");
            return false;
        }
        imageAwaited_ = true;
        return true;
    }

    void retire(Retired item) {
        retired_.push_back(std::move(item));
        if (!frameOpen_) releaseRetired(false);
    }

    void releaseRetired(bool all) {
        for (auto it = retired_.begin(); it != retired_.end();) {
            const bool done = all || it->serial <= completedSerial_ || (!frameOpen_ && frames_.allDone(context_));
            if (!done) {
                ++it;
                continue;
            }
            vk::destroyModel(context_, &it->model);
            if (it->pipeline) vkDestroyPipeline(context_.device, it->pipeline, nullptr);
            it = retired_.erase(it);
        }
    }

    Context context_;
    GpuReporter* reporter_ = nullptr;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    RenderTarget target_;
    SharedImagePresenter host_;
    std::string hostRefusal_;  // why a software device in a window stayed on the swapchain
    ModelLayout layout_;
    FrameSlots frames_;
    UniformRing ring_;
    FrameCapture capture_;
    VkSampler sampler_ = VK_NULL_HANDLE;
    std::string description_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool started_ = false;
    bool lost_ = false;
    bool needsRecreate_ = false;
    bool presentWaits_ = false;
    std::uint32_t waitingPut_ = kNoSlot;  // the rendered frame not yet put

    // At the core's slots.
    std::vector<ShaderObject> shaders_;
    std::vector<PairObject> pairs_;
    std::vector<VkPipeline> pipelines_;
    std::vector<DeviceModel> models_;
    std::vector<Retired> retired_;

    // The frame being recorded.
    bool frameOpen_ = false;
    bool partWritten_ = false;  // the slot's ring region holds a part of this frame
    std::uint32_t slot_ = 0;
    std::uint32_t imageIndex_ = 0;
    std::uint64_t serial_ = 0;
    std::uint64_t completedSerial_ = 0;
    VkClearColorValue clearColor_{{0.0f, 0.0f, 0.0f, 0.0f}};
    float clearDepth_ = 1.0f;
    bool imageAwaited_ = false;  // a part of the frame already waited for the swapchain image
    // The descriptor set bound, with its offsets: of the ring's slot in use, so valid within one command buffer.
    struct BoundConstants {
        VkDescriptorSet descriptors = VK_NULL_HANDLE;
        std::uint32_t sceneOffset = 0;
        std::uint32_t drawOffset = 0;
        std::uint32_t instances = 0;  // entries its draw range holds
    };
    BoundConstants bound_;
    std::vector<std::uint8_t> windowed_;  // per pipeline slot: its pair reads its constants by instance
    std::uint32_t boundPipeline_ = kNoSlot;
    std::uint32_t boundModel_ = kNoSlot;
};

}  // namespace

std::unique_ptr<GpuDevice> createNativeGpuDevice() { return std::make_unique<VulkanDevice>(); }

}  // namespace platform
