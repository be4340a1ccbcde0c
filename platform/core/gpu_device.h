// The graphics layer: one implementation per API (Vulkan, Direct3D 11, WebGL2) plus a null one.
//
// What it does: translates the core's requests into API calls: shaders and prepared models in, the scene
// block, clears and draws recorded for the current frame, the frame presented (and, when asked, read back).
// What it does not: argument checks, handle lookup, stage or liveness checks, light ordering, matrices,
// material layout, "has the scene changed" or logging; the core has done all of that once. A device reports
// facts (a failure and its reason, whether its present waits for the display) and the core decides.
//
// Ids: the core names shaders and models by its own pool slots (0 <= slot < kMaxGpuSlots, reused after a
// destroy). A device keeps its objects in arrays indexed by slot: no second id space. Every slot passed to
// destroy*, draw or GpuDraw is one the device created and has not destroyed, with the stages the call says.
//
// Call order: start, then any of the rest, then destruction (which waits for the device and releases what is
// left). setScene comes before the first draw and again whenever the scene changed; draws use the scene set
// last. Single-threaded, except that GpuReporter::validationMessage may be called from a driver's thread.
//
// Lifetimes: the bytes of createShader and the GpuModel of createModel are read during the call only;
// GpuDraw's arrays during draw() only. The reporter outlives the device.
//
// Fixed state every device sets the same way: triangle lists, clockwise front faces as seen on screen (as in
// Direct3D), back faces culled unless the mesh says CullMode::None, depth test LESS with writes, no stencil,
// no blending, one sample; one sampler for every texture: linear filtering, wrapping in u and v, one level.
//
// Steady state: setScene/clear/draw/present allocate no heap memory and touch no file.
//
// Linking: the GPU layer (library platform_gpu) links against the core only; it never names the OS layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "../../shaders/shader_constants.h"
#include "gpu_model.h"
#include "native_window.h"
#include "screen_rect.h"
#include "shader_blob.h"

namespace platform {

constexpr std::uint32_t kMaxGpuSlots = 1u << 16;

// Where a device reports what no call returns a reason for. The core owns it.
class GpuReporter {
public:
    virtual ~GpuReporter() = default;
    // Something failed after the call that caused it returned (a pipeline made at first draw): for the log.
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

// One draw of a whole model with the current shader pair: perMesh[i] is the i-th mesh's draw constants.
// meshSkipped[i] non-zero: every triangle of mesh i faces away from the eye, so the rasterizer would cull them
// all; the device draws nothing of it.
struct GpuDraw {
    std::uint32_t model = 0;
    std::uint32_t vertexShader = 0;
    std::uint32_t pixelShader = 0;
    const shader::DrawConstants* perMesh = nullptr;
    const std::uint8_t* meshSkipped = nullptr;
    // Per mesh, where on the target it can put pixels; null: anywhere. Draws that share no pixel may be
    // issued in another order than they came in.
    const ScreenRect* meshRects = nullptr;
    // No two of the model's meshes put a pixel in the same place (convex_model.h).
    bool meshesApart = false;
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

    // The blob has passed the core's container checks for shaderFormat(). false with a reason when the device
    // refuses it (its own validator, or the shader's interface against what the device binds).
    virtual bool createShader(std::uint32_t slot, ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                              std::string* reason) = 0;
    virtual void destroyShader(std::uint32_t slot) = 0;
    virtual bool createModel(std::uint32_t slot, const GpuModel& model, std::string* reason) = 0;
    // Pending draws of the model are submitted first (or the release is deferred until they are done).
    virtual void destroyModel(std::uint32_t slot) = 0;

    virtual void setScene(const shader::SceneConstants& scene) = 0;
    virtual void clear(float r, float g, float b, float a, float depth) = 0;
    virtual void draw(const GpuDraw& draw) = 0;
    // Submits the frame's draws and shows it. When captureRgba is not null, the frame is first copied into
    // it: width * height * 4 bytes, RGBA8, top row first. false when the frame could not be shown.
    virtual bool present(std::uint8_t* captureRgba) = 0;
};

// The system's own API (Vulkan on Linux, Direct3D 11 on Windows, WebGL2 in the browser); null when this build
// has none.
std::unique_ptr<GpuDevice> createNativeGpuDevice();
// Draws nothing, refuses shaders and models, presents black frames.
std::unique_ptr<GpuDevice> createNullGpuDevice();

}  // namespace platform
