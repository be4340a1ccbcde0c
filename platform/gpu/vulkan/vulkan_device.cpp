// GpuDevice on Vulkan: frames recorded into one render pass, submitted and queued for presentation at
// present(). A software device draws a window's frames offscreen and shows them through X shared memory
// (HostPresenter): no image crosses the X socket; a GPU, or GpuStartInfo::swapchainOnly, keeps the swapchain.
// A frame with more draws or scene changes than its ring region holds is submitted part by part (see
// continueFrame), so every draw appears. Draws reach the command buffer at the end of their part, grouped by
// pipeline where no two reordered draws share a pixel (recordQueuedDraws).
//
// Frames in flight: two, each with its own command buffer, fence, semaphores and region of one uniform ring
// (host-visible, mapped once). A region holds scene entries (the first one persists across frames, so a scene
// the slot already holds is not written again) and one DrawConstants entry per mesh drawn; draws bind them
// through dynamic offsets. Shaders and models sit in arrays at the core's slots. Nothing is allocated per
// frame: constants are copied into the ring. Objects destroyed while a frame may still use them are released
// once that frame's fence has signalled.
//
// Validation (GpuStartInfo::validation): the Khronos layer with a debug messenger whose messages go to the
// core's reporter. Start fails when the layer is not installed.
#include <cstring>
#include <vector>

#include "core/draw_batches.h"
#include "core/draw_lights.h"
#include "core/gpu_device.h"
#include "spirv_check.h"
#include "vk_context.h"
#include "vk_host_present.h"
#include "vk_model.h"
#include "vk_pipeline.h"
#include "vk_surface.h"
#include "vk_target.h"

namespace platform {
namespace {

using namespace platform::vk;

constexpr std::uint32_t kFramesInFlight = 2;
constexpr std::uint32_t kSceneEntriesPerFrame = 16;  // entry 0 persists; the rest for scenes changed mid-frame
constexpr std::uint32_t kDrawEntriesPerFrame = 4096;
constexpr std::uint64_t kNoVersion = ~0ull;
constexpr std::uint32_t kNoSlot = ~0u;

VkDeviceSize alignUp(VkDeviceSize size, VkDeviceSize alignment) {
    return alignment > 1 ? (size + alignment - 1) / alignment * alignment : size;
}

struct FrameSlot {
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence done = VK_NULL_HANDLE;
    VkSemaphore imageReady = VK_NULL_HANDLE;
    VkSemaphore renderDone = VK_NULL_HANDLE;
    std::uint64_t serial = 0;                  // the last frame recorded in this slot
    std::uint64_t homeSceneVersion = kNoVersion;  // what scene entry 0 of this slot holds
};

struct ShaderObject {
    VkShaderModule module = VK_NULL_HANDLE;
    SpirvShaderInfo info;
};

struct PipelineEntry {
    std::uint32_t vertex;
    std::uint32_t pixel;
    PipelineVariant variant;
    VkPipeline pipeline;  // null: creation failed, not retried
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
        queued_.reserve(kDrawEntriesPerFrame);
        const bool windowed = !info.headless;
        if (windowed && (!info.window.display || !info.window.window)) {
            *reason = "no window to draw to";
            return false;
        }
        if (info.window.width <= 0 || info.window.height <= 0) {
            *reason = "the draw target has no area";
            return false;
        }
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
            createModelLayout(context_, &layout_, reason) && createFrames(reason) && createUniforms(reason) &&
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
        putLate_ = host_.active() && !info.vsync;
        started_ = true;
        return true;
    }

    std::string description() const override { return description_; }
    const char* apiName() const override { return "Vulkan"; }
    ShaderFormat shaderFormat() const override { return ShaderFormat::Spirv; }
    bool presentWaitsForDisplay() const override { return presentWaits_; }
    bool validating() const override { return context_.validation; }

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
        if (slot >= shaders_.size()) shaders_.resize(slot + 1);
        shaders_[slot] = ShaderObject{module, std::move(shaderInfo)};
        return true;
    }

    void destroyShader(std::uint32_t slot) override {
        if (frameOpen_) recordQueuedDraws();  // they may use its pipelines
        // A module may go at once; the pipelines built from it wait for the frames that use them.
        vkDestroyShaderModule(context_.device, shaders_[slot].module, nullptr);
        shaders_[slot] = ShaderObject{};
        for (auto it = pipelines_.begin(); it != pipelines_.end();) {
            if (it->vertex == slot || it->pixel == slot) {
                if (it->pipeline == boundPipeline_) boundPipeline_ = VK_NULL_HANDLE;
                if (it->pipeline) retire(Retired{serial_, DeviceModel{}, it->pipeline});
                it = pipelines_.erase(it);
            } else {
                ++it;
            }
        }
    }

    bool createModel(std::uint32_t slot, const GpuModel& data, std::string* reason) override {
        ModelBindings bindings;
        bindings.setLayout = layout_.setLayout;
        bindings.uniforms = uniforms_.buffer;
        bindings.sampler = sampler_;
        DeviceModel model;
        if (!uploadModel(context_, data, bindings, &model, reason)) return false;
        if (slot >= models_.size()) models_.resize(slot + 1);
        models_[slot] = std::move(model);
        return true;
    }

    void destroyModel(std::uint32_t slot) override {
        if (frameOpen_) recordQueuedDraws();
        if (boundModel_ == slot) boundModel_ = kNoSlot;
        retire(Retired{serial_, std::move(models_[slot]), VK_NULL_HANDLE});
        models_[slot] = DeviceModel{};
    }

    void setScene(const shader::SceneConstants& scene) override {
        scene_ = scene;
        ++sceneSerial_;
    }

    void clear(float r, float g, float b, float a, float depth) override {
        if (!frameOpen_) {
            // Opening the frame clears it.
            clearColor_ = {{r, g, b, a}};
            clearDepth_ = depth;
            openFrame();
            return;
        }
        recordQueuedDraws();
        recordClear({{r, g, b, a}}, depth);
    }

    void draw(const GpuDraw& request) override {
        if (!openFrame()) return;
        std::uint32_t sceneOffset;
        if (!sceneEntry(&sceneOffset) && (!continueFrame() || !sceneEntry(&sceneOffset))) return;

        const DeviceModel& deviceModel = models_[request.model];
        const std::uint32_t apart = request.meshesApart ? ++apartSerial_ : 0;
        for (std::size_t i = 0; i < deviceModel.meshes.size(); ++i) {
            if (request.meshSkipped[i]) continue;
            const MeshDraw& mesh = deviceModel.meshes[i];
            const VkPipeline pipeline = pipelineFor(request.vertexShader, request.pixelShader, mesh.variant,
                                                    request.perMesh[i].drawLightCounts);
            if (!pipeline) continue;
            if (drawEntries_ >= kDrawEntriesPerFrame && (!continueFrame() || !sceneEntry(&sceneOffset))) return;
            const VkDeviceSize drawOffset = slotBase() + sceneStride_ * kSceneEntriesPerFrame + drawStride_ * drawEntries_++;
            std::memcpy(mapped(drawOffset), &request.perMesh[i], sizeof(shader::DrawConstants));
            queued_.push_back(QueuedDraw{pipeline, request.model, static_cast<std::uint32_t>(i), sceneOffset,
                                         static_cast<std::uint32_t>(drawOffset)});
            batches_.add(stateKey(pipeline), request.meshRects ? request.meshRects[i] : kAnywhere, apart);
        }
    }

    bool present(std::uint8_t* captureRgba) override {
        if (!openFrame()) {
            if (captureRgba) std::memset(captureRgba, 0, static_cast<std::size_t>(width_) * height_ * 4);
            return false;
        }
        FrameSlot& frame = frames_[slot_];
        recordQueuedDraws();
        vkCmdEndRenderPass(frame.commands);
        if (host_.active()) {
            host_.recordFinish(frame.commands, target_.image(imageIndex_), target_.finalLayout(), slot_);
        }
        const bool capture = captureRgba && canCapture();
        if (capture) recordCapture(frame.commands, target_.image(imageIndex_));
        frameOpen_ = false;
        if (!submitRecorded(true)) return false;
        if (host_.active()) {
            putFinishedFrame();
        } else if (target_.isSwapchain()) {
            std::string reason;
            if (!target_.present(context_, frame.renderDone, imageIndex_, &reason)) needsRecreate_ = true;
        }
        if (captureRgba) {
            if (capture) {
                vkWaitForFences(context_.device, 1, &frame.done, VK_TRUE, UINT64_MAX);
                copyCapture(captureRgba);
            } else {
                std::memset(captureRgba, 0, static_cast<std::size_t>(width_) * height_ * 4);
            }
        }
        slot_ = (slot_ + 1) % kFramesInFlight;
        return true;
    }

private:
    // Puts a frame to the window without waiting for the server; its completion event frees the segment
    // (HostPresenter). The put needs the finished frame, and on a software device waiting for the fence is
    // waiting for the rendering itself. Paced frames are put at once. Unpaced ones a frame late: this frame
    // is queued behind the previous one, whose fence is waited for and which is put, so the device goes on
    // to this frame while the previous one reaches the window.
    void putFinishedFrame() {
        if (!putLate_) {
            vkWaitForFences(context_.device, 1, &frames_[slot_].done, VK_TRUE, UINT64_MAX);
            host_.show(slot_);
            return;
        }
        if (waitingPut_ != kNoSlot) {
            vkWaitForFences(context_.device, 1, &frames_[waitingPut_].done, VK_TRUE, UINT64_MAX);
            host_.show(waitingPut_);
        }
        waitingPut_ = slot_;
    }

    // A software device in a window draws into images shown through shared memory (the segments themselves
    // where it can); else the swapchain, or offscreen images when headless.
    bool createTarget(const GpuStartInfo& info, std::string* reason) {
        if (!info.headless && !info.swapchainOnly && context_.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) {
            if (host_.create(context_, info.window.display, info.window.window, width_, height_, kFramesInFlight,
                             &hostRefusal_)) {
                const RenderTarget::ExternalImages segments{host_.images(), host_.views()};
                return target_.create(context_, VK_NULL_HANDLE, width_, height_, info.vsync, kFramesInFlight, reason,
                                      HostPresenter::kFormat, host_.images() ? &segments : nullptr);
            }
        }
        return target_.create(context_, surface_, width_, height_, info.vsync, kFramesInFlight, reason);
    }

    bool createFrames(std::string* reason) {
        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        poolInfo.queueFamilyIndex = context_.queueFamily;
        VkResult result = vkCreateCommandPool(context_.device, &poolInfo, nullptr, &commandPool_);
        if (result != VK_SUCCESS) {
            commandPool_ = VK_NULL_HANDLE;
            *reason = "cannot create the command pool: " + resultName(result);
            return false;
        }
        for (FrameSlot& frame : frames_) {
            VkCommandBufferAllocateInfo allocateInfo{};
            allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
            allocateInfo.commandPool = commandPool_;
            allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            allocateInfo.commandBufferCount = 1;
            VkFenceCreateInfo fenceInfo{};
            fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
            fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
            VkSemaphoreCreateInfo semaphoreInfo{};
            semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
            if ((result = vkAllocateCommandBuffers(context_.device, &allocateInfo, &frame.commands)) != VK_SUCCESS ||
                (result = vkCreateFence(context_.device, &fenceInfo, nullptr, &frame.done)) != VK_SUCCESS ||
                (result = vkCreateSemaphore(context_.device, &semaphoreInfo, nullptr, &frame.imageReady)) !=
                    VK_SUCCESS ||
                (result = vkCreateSemaphore(context_.device, &semaphoreInfo, nullptr, &frame.renderDone)) !=
                    VK_SUCCESS) {
                *reason = "cannot create the frame's objects: " + resultName(result);
                return false;
            }
        }
        return true;
    }

    bool createUniforms(std::string* reason) {
        const VkDeviceSize alignment = context_.properties.limits.minUniformBufferOffsetAlignment;
        sceneStride_ = alignUp(sizeof(shader::SceneConstants), alignment);
        drawStride_ = alignUp(sizeof(shader::DrawConstants), alignment);
        slotBytes_ = alignUp(sceneStride_ * kSceneEntriesPerFrame + drawStride_ * kDrawEntriesPerFrame, alignment);
        if (!createBuffer(context_, slotBytes_ * kFramesInFlight, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true,
                          &uniforms_, reason))
            return false;
        const VkDeviceSize frameBytes = static_cast<VkDeviceSize>(width_) * height_ * 4;
        return createBuffer(context_, frameBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true, &readback_, reason);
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
            for (PipelineEntry& entry : pipelines_)
                if (entry.pipeline) vkDestroyPipeline(context_.device, entry.pipeline, nullptr);
            pipelines_.clear();
            if (sampler_) vkDestroySampler(context_.device, sampler_, nullptr);
            sampler_ = VK_NULL_HANDLE;
            destroyBuffer(context_, &uniforms_);
            destroyBuffer(context_, &readback_);
            for (FrameSlot& frame : frames_) {
                if (frame.done) vkDestroyFence(context_.device, frame.done, nullptr);
                if (frame.imageReady) vkDestroySemaphore(context_.device, frame.imageReady, nullptr);
                if (frame.renderDone) vkDestroySemaphore(context_.device, frame.renderDone, nullptr);
                frame = FrameSlot{};
            }
            if (commandPool_) vkDestroyCommandPool(context_.device, commandPool_, nullptr);
            commandPool_ = VK_NULL_HANDLE;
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
                if (!target_.recreate(context_, &reason)) return false;
                needsRecreate_ = false;
            }
            AcquireResult acquired = target_.acquire(context_, frame.imageReady, &imageIndex_);
            if (acquired == AcquireResult::OutOfDate) {
                if (!target_.recreate(context_, &reason)) {
                    needsRecreate_ = true;
                    return false;
                }
                acquired = target_.acquire(context_, frame.imageReady, &imageIndex_);
            }
            if (acquired != AcquireResult::Ready) {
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
        pipelinesMadeThisFrame_ = 0;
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
        sceneEntries_ = 0;
        frameSceneVersion_ = kNoVersion;
        drawEntries_ = 0;
        boundPipeline_ = VK_NULL_HANDLE;
        boundModel_ = kNoSlot;
    }

    // The draws queued since the pass began or was last recorded, grouped by pipeline (DrawBatches): on a
    // software device each change of pipeline between draws costs the driver a pass over its state.
    void recordQueuedDraws() {
        if (queued_.empty()) return;
        const VkCommandBuffer commands = frames_[slot_].commands;
        for (const std::uint32_t index : batches_.order()) {
            const QueuedDraw& queued = queued_[index];
            const DeviceModel& deviceModel = models_[queued.model];
            const MeshDraw& mesh = deviceModel.meshes[queued.mesh];
            if (queued.pipeline != boundPipeline_) {
                vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, queued.pipeline);
                boundPipeline_ = queued.pipeline;
            }
            if (boundModel_ != queued.model) {
                const VkDeviceSize zero = 0;
                vkCmdBindVertexBuffers(commands, 0, 1, &deviceModel.geometry.buffer, &zero);
                vkCmdBindIndexBuffer(commands, deviceModel.geometry.buffer, deviceModel.indexOffset,
                                     VK_INDEX_TYPE_UINT32);
                boundModel_ = queued.model;
            }
            const std::uint32_t offsets[2] = {queued.sceneOffset, queued.drawOffset};
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_.pipelineLayout, 0, 1,
                                    &mesh.descriptors, 2, offsets);
            vkCmdDrawIndexed(commands, mesh.indexCount, 1, mesh.firstIndex, mesh.baseVertex, 0);
        }
        queued_.clear();
        batches_.clear();
    }

    static std::uint64_t stateKey(VkPipeline pipeline) {
        std::uint64_t key = 0;
        std::memcpy(&key, &pipeline, sizeof pipeline);  // a pointer or a 64-bit integer, by platform
        return key;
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

    // The open frame's ring region is full: submits what is recorded, waits for it (the region is reused at
    // once) and goes on in a pass that keeps the image and depth drawn so far. Rare: a frame of thousands of
    // draws. false when the device is lost.
    bool continueFrame() {
        FrameSlot& frame = frames_[slot_];
        recordQueuedDraws();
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
        syncMapped(context_, uniforms_, HostAccess::Written, slotBase(), slotBytes_);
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
        if (vkQueueSubmit(context_.queue, 1, &submit, frame.done) != VK_SUCCESS) {
            lost_ = true;
            return false;
        }
        imageAwaited_ = true;
        return true;
    }

    VkDeviceSize slotBase() const { return slotBytes_ * slot_; }
    void* mapped(VkDeviceSize offset) { return static_cast<std::uint8_t*>(uniforms_.mapped) + offset; }

    // The ring offset of the current scene; the slot's persistent entry when it already holds that scene.
    bool sceneEntry(std::uint32_t* offset) {
        const std::uint64_t version = sceneSerial_;
        const shader::SceneConstants& scene = scene_;
        if (version == frameSceneVersion_) {
            *offset = frameSceneOffset_;
            return true;
        }
        FrameSlot& frame = frames_[slot_];
        VkDeviceSize at;
        if (sceneEntries_ == 0) {
            at = slotBase();
            if (frame.homeSceneVersion != version) {
                std::memcpy(mapped(at), &scene, sizeof scene);
                frame.homeSceneVersion = version;
            }
            sceneEntries_ = 1;
        } else {
            if (sceneEntries_ >= kSceneEntriesPerFrame) return false;
            at = slotBase() + sceneStride_ * sceneEntries_++;
            std::memcpy(mapped(at), &scene, sizeof scene);
        }
        frameSceneVersion_ = version;
        frameSceneOffset_ = static_cast<std::uint32_t>(at);
        *offset = frameSceneOffset_;
        return true;
    }

    // The pipeline of a mesh's draw: specialised to the draw's light counts when the pair declares them, the
    // listed one as evaluatedListedCount gives it.
    // NOTE: each specialisation costs the driver a compile, and the first frame may meet several of them. On
    // lavapipe making the pipeline takes about 4 ms, and its first draw compiles it on the driver's queue
    // thread: about 10 ms more with the driver's shader cache warm, 50 to 120 ms with it cold. So the
    // unspecialised pipeline, which computes the same pixels from the counts in the draw constants, is made
    // first; after it at most one pipeline is made per frame, and until a variant's turn its draws take the
    // unspecialised one.
    VkPipeline pipelineFor(std::uint32_t vertex, std::uint32_t pixel, PipelineVariant variant,
                           const shader::float4& lightCounts) {
        const PipelineEntry* unspecialisedEntry = findPipeline(vertex, pixel, variant);
        if (!unspecialisedEntry) return makePipeline(vertex, pixel, variant);
        const VkPipeline unspecialised = unspecialisedEntry->pipeline;  // kept: making one moves the entries
        if (unspecialised && (shaders_[vertex].info.takesLightCounts || shaders_[pixel].info.takesLightCounts)) {
            PipelineVariant counted = variant;
            counted.wholeLights = static_cast<std::int32_t>(lightCounts.x);
            counted.listedLights = evaluatedListedCount(static_cast<std::int32_t>(lightCounts.y));
            const PipelineEntry* found = findPipeline(vertex, pixel, counted);
            if (found && found->pipeline) return found->pipeline;
            if (!found && pipelinesMadeThisFrame_ == 0) {
                const VkPipeline pipeline = makePipeline(vertex, pixel, counted);
                if (pipeline) return pipeline;
            }
        }
        return unspecialised;
    }

    const PipelineEntry* findPipeline(std::uint32_t vertex, std::uint32_t pixel, const PipelineVariant& variant) const {
        for (const PipelineEntry& entry : pipelines_)
            if (entry.vertex == vertex && entry.pixel == pixel && entry.variant == variant) return &entry;
        return nullptr;
    }

    VkPipeline makePipeline(std::uint32_t vertex, std::uint32_t pixel, const PipelineVariant& variant) {
        bool pairFailedBefore = false;
        for (const PipelineEntry& entry : pipelines_)
            pairFailedBefore |= entry.vertex == vertex && entry.pixel == pixel && !entry.pipeline;
        const ShaderObject& vs = shaders_[vertex];
        const ShaderObject& ps = shaders_[pixel];
        VkPipeline pipeline = VK_NULL_HANDLE;
        std::string reason;
        if (!checkSpirvPair(vs.info, ps.info, &reason) ||
            !createModelPipeline(context_, layout_, target_.renderPass(), {vs.module, vs.info.entryPoint.c_str()},
                                 {ps.module, ps.info.entryPoint.c_str()}, variant, &pipeline, &reason)) {
            // Once per pair: its other variants fail for the same reason.
            if (!pairFailedBefore)
                reporter_->failure("the shader pair cannot draw: " + reason + "; its draws are skipped");
        }
        pipelines_.push_back({vertex, pixel, variant, pipeline});
        ++pipelinesMadeThisFrame_;
        return pipeline;
    }

    void retire(Retired item) {
        retired_.push_back(std::move(item));
        if (!frameOpen_) releaseRetired(false);
    }

    void releaseRetired(bool all) {
        for (auto it = retired_.begin(); it != retired_.end();) {
            const bool done = all || it->serial <= completedSerial_ || lastFrameDone();
            if (!done) {
                ++it;
                continue;
            }
            vk::destroyModel(context_, &it->model);
            if (it->pipeline) vkDestroyPipeline(context_.device, it->pipeline, nullptr);
            it = retired_.erase(it);
        }
    }

    // Whether every submitted frame has finished (no frame is being recorded).
    bool lastFrameDone() const {
        if (frameOpen_) return false;
        for (const FrameSlot& frame : frames_)
            if (vkGetFenceStatus(context_.device, frame.done) != VK_SUCCESS) return false;
        return true;
    }

    bool canCapture() const {
        return readback_.mapped && target_.canCopyFrom();
    }

    // The render pass's outgoing dependency makes its writes visible to transfers; this barrier chains on
    // it at the transfer stage.
    void recordCapture(VkCommandBuffer commands, VkImage image) {
        VkImageMemoryBarrier toCopy{};
        toCopy.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        toCopy.srcAccessMask = 0;
        toCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        toCopy.oldLayout = target_.finalLayout();
        toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        toCopy.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toCopy.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toCopy.image = image;
        toCopy.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &toCopy);
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {target_.extent().width, target_.extent().height, 1};
        vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback_.buffer, 1, &copy);
        VkImageMemoryBarrier back = toCopy;
        back.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        back.dstAccessMask = 0;
        back.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        back.newLayout = target_.finalLayout();
        VkBufferMemoryBarrier toHost{};
        toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toHost.buffer = readback_.buffer;
        toHost.size = VK_WHOLE_SIZE;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 1,
                             &toHost, 1, &back);
    }

    void copyCapture(std::uint8_t* out) {
        syncMapped(context_, readback_, HostAccess::Read);
        const VkExtent2D extent = target_.extent();
        const auto* pixels = static_cast<const std::uint8_t*>(readback_.mapped);
        const std::size_t wanted = static_cast<std::size_t>(width_) * height_ * 4;
        if (extent.width != width_ || extent.height != height_) {
            std::memset(out, 0, wanted);  // the window changed size: nothing sensible to hand back
            return;
        }
        if (target_.colorFormat() != VK_FORMAT_B8G8R8A8_UNORM) {
            std::memcpy(out, pixels, wanted);
            return;
        }
        for (std::size_t i = 0; i < wanted; i += 4) {
            out[i + 0] = pixels[i + 2];
            out[i + 1] = pixels[i + 1];
            out[i + 2] = pixels[i + 0];
            out[i + 3] = pixels[i + 3];
        }
    }

    Context context_;
    GpuReporter* reporter_ = nullptr;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    RenderTarget target_;
    HostPresenter host_;
    std::string hostRefusal_;  // why a software device in a window stayed on the swapchain
    ModelLayout layout_;
    VkCommandPool commandPool_ = VK_NULL_HANDLE;
    FrameSlot frames_[kFramesInFlight];
    Buffer uniforms_;
    Buffer readback_;
    VkSampler sampler_ = VK_NULL_HANDLE;
    std::string description_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool started_ = false;
    bool lost_ = false;
    bool needsRecreate_ = false;
    bool presentWaits_ = false;
    bool putLate_ = false;               // unpaced frames reach the window a frame late (putFinishedFrame)
    std::uint32_t waitingPut_ = kNoSlot;  // the rendered frame not yet put

    VkDeviceSize sceneStride_ = 0;
    VkDeviceSize drawStride_ = 0;
    VkDeviceSize slotBytes_ = 0;

    std::vector<ShaderObject> shaders_;  // at the core's slots
    std::vector<DeviceModel> models_;
    std::vector<PipelineEntry> pipelines_;
    int pipelinesMadeThisFrame_ = 0;
    std::vector<Retired> retired_;
    shader::SceneConstants scene_{};  // the scene set last, and how often one was set
    std::uint64_t sceneSerial_ = 0;

    // The frame being recorded.
    bool frameOpen_ = false;
    std::uint32_t slot_ = 0;
    std::uint32_t imageIndex_ = 0;
    std::uint64_t serial_ = 0;
    std::uint64_t completedSerial_ = 0;
    VkClearColorValue clearColor_{{0.0f, 0.0f, 0.0f, 0.0f}};
    float clearDepth_ = 1.0f;
    std::uint32_t sceneEntries_ = 0;
    std::uint64_t frameSceneVersion_ = kNoVersion;
    std::uint32_t frameSceneOffset_ = 0;
    std::uint32_t drawEntries_ = 0;
    bool imageAwaited_ = false;  // a part of the frame already waited for the swapchain image
    VkPipeline boundPipeline_ = VK_NULL_HANDLE;
    std::uint32_t boundModel_ = kNoSlot;
    // The open pass's draws, recorded at its end or before anything that must follow them (recordQueuedDraws).
    struct QueuedDraw {
        VkPipeline pipeline;
        std::uint32_t model;
        std::uint32_t mesh;
        std::uint32_t sceneOffset;
        std::uint32_t drawOffset;
    };
    std::vector<QueuedDraw> queued_;
    DrawBatches batches_{kDrawEntriesPerFrame};
    std::uint32_t apartSerial_ = 0;  // names each draw whose meshes never overlap (GpuDraw::meshesApart)
};

}  // namespace

std::unique_ptr<GpuDevice> createNativeGpuDevice() { return std::make_unique<VulkanDevice>(); }

}  // namespace platform
