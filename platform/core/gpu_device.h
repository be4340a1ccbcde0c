// The graphics layer: one implementation per API (Vulkan, Direct3D 11, WebGL2) plus a null one.
//
// This is the one statement of the device contract; the devices' own files say only what is theirs.
//
// What it does: translates the core's requests into API calls: shaders, shader pairs, pipelines and prepared
// models in; each frame, recorded by the core as data (gpu_frame.h), submitted and shown. A device makes one
// pipeline (or program) per key the core asks for, and skips state that did not change from one draw to the
// next. It keeps its API's own validation of a shader's bytes (a validator, the bindings it provides, the
// API's compile and link). What it does not: argument checks, handle lookup, stage or liveness checks,
// reading a shader's interface (shader/shader_interface.h), matching a pair's stages, which pairs take the
// light counts, compile budgets, resource limits, light ordering, matrices, material layout, draw order,
// which draws are left out (wholly outside the view) and which become one instanced draw, which pipelines to
// make and when, when a frame reaches the window, or logging; the core decides all of that once. A device
// reports facts (a failure and its reason, its largest texture side, whether its present waits for the
// display, whether it rasterises in software, how many instances one draw call of it carries) and the core
// decides.
//
// What the core guarantees the device: a start names a window (NativeWindow::window, and on X11 its display)
// unless headless, of at least one pixel each way; a shader passed the container checks of shaderFormat()
// and the core's read of its interface; a pair's stages meet; a pipeline key's texturing and light counts are
// among pipelineVariants() (frame/pipeline_table.h), light counts only for a pair that takes them; a draw of
// more than one instance only for a pair whose shaders read their constants by instance, at most
// maxInstancesPerDraw() of them; a GpuModel
// (model/gpu_model.h) has at least one mesh, each naming a valid texture, none over maxTextureSide().
//
// Ids: the core names shaders, pairs, pipelines and models by its own slots (0 <= slot < kMaxGpuSlots, reused
// after a destroy). A device keeps its objects in arrays indexed by slot: no second id space. Every slot
// passed to a call is one the device created and has not destroyed, with the stages the call says; a pair's
// pipelines are destroyed before the pair, a pair before either of its shaders.
//
// Call order: start, then any of the rest, then destruction (which waits for the device and releases what is
// left). Each frame: submit, any number of times (the core hands over part of a frame before it destroys an
// object the part names, or when the part is full), then present. Single-threaded, except that
// GpuReporter::validationMessage may be called from a driver's thread.
//
// Lifetimes: the bytes of createShader, the GpuModel of createModel and the GpuFrame of submit are read during
// the call only. An object destroyed while a submitted frame may still use it is released once it is done.
// The reporter outlives the device.
//
// Fixed state every device sets the same way: triangle lists, clockwise front faces as seen on screen (as in
// Direct3D), back faces culled unless the key says otherwise, depth test LESS with writes, no stencil, no
// blending, one sample; one sampler for every texture: linear filtering, wrapping in u and v, one level.
//
// Steady state: submit/present allocate no heap memory and touch no file.
//
// Linking: the GPU layer (library platform_gpu) links against the core only; it never names the OS layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "../../shaders/shader_constants.h"
#include "frame/gpu_frame.h"
#include "model/gpu_model.h"
#include "native_window.h"
#include "shader/shader_blob.h"

namespace platform {

constexpr std::uint32_t kMaxGpuSlots = 1u << 16;

// Where a device reports what no call returns a reason for. The core owns it.
class GpuReporter {
public:
    virtual ~GpuReporter() = default;
    // Something failed that no call returns (a lost device): for the log.
    virtual void failure(const std::string& what) = 0;
    // One message of the API's validation layer (GpuStartInfo::validation).
    virtual void validationMessage(bool error, const char* text) = 0;
};

struct GpuStartInfo {
    NativeWindow window;  // display and window are null when headless: render to an offscreen image
    bool headless = false;
    bool vsync = true;         // false: present does not wait (benchmarks)
    bool validation = false;   // the API's validation layer, where it has one; start fails when it is missing
    // A window's frames go through the API's swapchain, even where the device has another way (a software
    // device's shared-memory images).
    bool swapchainOnly = false;
    GpuReporter* reporter = nullptr;  // never null
};

// How the frame is to be shown.
struct PresentRequest {
    // Not null: the frame is first copied into it: width * height * 4 bytes, RGBA8, top row first.
    std::uint8_t* captureRgba = nullptr;
    // The frame may reach the window when the next one is presented, so that the device goes on with the
    // next frame meanwhile (unpaced runs). A device without such a path shows it at once.
    bool late = false;
};

class GpuDevice {
public:
    virtual ~GpuDevice() = default;

    virtual bool start(const GpuStartInfo& info, std::string* reason) = 0;
    // A short description for the log ("Vulkan: llvmpipe ...", "null").
    virtual std::string description() const = 0;
    // The API's name for messages ("Vulkan").
    virtual const char* apiName() const = 0;
    // The bytecode this device takes; ShaderFormat::None: shader and model loads are refused.
    virtual ShaderFormat shaderFormat() const = 0;
    // After start: whether present() itself waits for the display's vertical blank, so that the core's pacer
    // adds no wait of its own. false for offscreen targets, software rasterisers and when vsync is off.
    virtual bool presentWaitsForDisplay() const = 0;
    // After start: whether validation messages reach the reporter (the layer is on).
    virtual bool validating() const = 0;

    // The largest width and height of a texture it takes; the core draws larger ones' materials untextured.
    virtual int maxTextureSide() const = 0;
    // After start: whether it rasterises on the CPU (lavapipe, SwiftShader, WARP), whose shader compiles the
    // core holds to a budget (shader/compile_budget.h).
    virtual bool rasterisesInSoftware() const = 0;
    // How many instances one draw call of it may carry, each reading its own draw constants (FrameDraw::
    // instances), for a pair whose shaders read their constants by instance; 1: it draws instances one by one.
    virtual std::uint32_t maxInstancesPerDraw() const { return 1; }

    // false with a reason when the device refuses the blob (its own validator, or the shader's bindings against
    // what the device binds).
    virtual bool createShader(std::uint32_t slot, ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                              std::string* reason) = 0;
    virtual void destroyShader(std::uint32_t slot) = 0;
    // A vertex and a pixel shader whose interfaces meet (the core checked them). false with a reason when the
    // API does not link them.
    virtual bool createPair(std::uint32_t slot, std::uint32_t vertexShader, std::uint32_t pixelShader,
                            std::string* reason) = 0;
    virtual void destroyPair(std::uint32_t slot) = 0;
    // The pipeline of a key, for draws that name its slot. false with a reason when the device cannot make it.
    virtual bool createPipeline(std::uint32_t slot, const PipelineKey& key, std::string* reason) = 0;
    virtual void destroyPipeline(std::uint32_t slot) = 0;
    virtual bool createModel(std::uint32_t slot, const GpuModel& model, std::string* reason) = 0;
    virtual void destroyModel(std::uint32_t slot) = 0;

    // Draws the frame's passes on the target: the whole frame, or the part recorded since the last submit.
    virtual void submit(const GpuFrame& frame) = 0;
    // Shows what was submitted since the last present. false when the frame could not be shown.
    virtual bool present(const PresentRequest& request) = 0;
    // After a present that returned false: true with the reason when the device is gone for good (a context
    // the browser will not give back), so that the core ends the run; false where a later present may work.
    virtual bool lost(std::string* reason) const {
        (void)reason;
        return false;
    }
};

// The system's own API (Vulkan on Linux, Direct3D 11 on Windows, WebGL2 in the browser); null when this build
// has none.
std::unique_ptr<GpuDevice> createNativeGpuDevice();
// Draws nothing, refuses shaders and models, presents black frames.
std::unique_ptr<GpuDevice> createNullGpuDevice();

}  // namespace platform
