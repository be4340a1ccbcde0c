// The graphics layer: one implementation per API (Vulkan, Direct3D 11) plus a null one.
//
// What it does: translates the core's requests into API calls: shaders and models in, clears and draws
// recorded for the current frame, the frame presented (and, when asked, read back). What it does not: argument
// checks, handle lookup, light ordering, matrices or logging; the core hands it finished constant buffers.
//
// Call order: start, then any of the rest, then destruction (which waits for the device and releases what is
// left). Object ids are the device's own (0 is never a valid id). Single-threaded.
// Steady state: clear/draw/present allocate no heap memory and touch no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "../../shaders/shader_constants.h"
#include "../core/model_data.h"
#include "../core/shader_blob.h"
#include "../os/os_backend.h"

namespace platform {

using GpuShaderId = std::uint32_t;
using GpuModelId = std::uint32_t;

struct GpuStartInfo {
    NativeWindow window;  // display and window are null when headless: render to an offscreen image
    bool headless = false;
    bool vsync = true;    // false: present does not wait (benchmarks)
};

// One draw of a whole model: the device fills the material part of DrawConstants per mesh.
struct GpuDraw {
    GpuModelId model = 0;
    GpuShaderId vertexShader = 0;
    GpuShaderId pixelShader = 0;
    const shader::SceneConstants* scene = nullptr;
    std::uint64_t sceneVersion = 0;  // changes whenever *scene does: upload only then
    shader::float4x4 world{};
};

class GpuDevice {
public:
    virtual ~GpuDevice() = default;

    virtual bool start(const GpuStartInfo& info, std::string* reason) = 0;
    // A short description for the log ("Vulkan: llvmpipe ...", "null").
    virtual std::string description() const = 0;
    // The bytecode this device takes; ShaderFormat::None: shader and model loads are refused.
    virtual ShaderFormat shaderFormat() const = 0;

    // The blob has passed the core's container checks for shaderFormat(). 0 on failure, with a reason.
    virtual GpuShaderId createShader(ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                                     std::string* reason) = 0;
    virtual void destroyShader(GpuShaderId shader) = 0;
    virtual GpuModelId createModel(const ModelData& model, std::string* reason) = 0;
    // Pending draws of the model are submitted first (or the release is deferred until they are done).
    virtual void destroyModel(GpuModelId model) = 0;

    virtual void clear(float r, float g, float b, float a, float depth) = 0;
    virtual void draw(const GpuDraw& draw) = 0;
    // Submits the frame's draws and shows it. When captureRgba is not null, the frame is first copied into
    // it: width * height * 4 bytes, RGBA8, top row first. false when the frame could not be shown.
    virtual bool present(std::uint8_t* captureRgba) = 0;
};

// The system's own API (Vulkan on Linux, Direct3D 11 on Windows); null when this build has none.
std::unique_ptr<GpuDevice> createNativeGpuDevice();
// Draws nothing, refuses shaders and models, presents black frames.
std::unique_ptr<GpuDevice> createNullGpuDevice();

}  // namespace platform
