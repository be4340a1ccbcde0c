// No device: refuses shaders and models and presents black frames. The fallback when the system's API
// cannot be brought up, and the device of core tests.
#include <cstring>

#include "gpu_device.h"

namespace platform {
namespace {

class NullDevice final : public GpuDevice {
public:
    bool start(const GpuStartInfo& info, std::string*) override {
        frameBytes_ = static_cast<std::size_t>(info.window.width) * info.window.height * 4;
        return true;
    }
    std::string description() const override { return "no graphics device (black frames)"; }
    ShaderFormat shaderFormat() const override { return ShaderFormat::None; }
    GpuShaderId createShader(ShaderStage, const std::uint8_t*, std::size_t, std::string* reason) override {
        *reason = "no graphics device";
        return 0;
    }
    void destroyShader(GpuShaderId) override {}
    GpuModelId createModel(const ModelData&, std::string* reason) override {
        *reason = "no graphics device";
        return 0;
    }
    void destroyModel(GpuModelId) override {}
    void clear(float, float, float, float, float) override {}
    void draw(const GpuDraw&) override {}
    bool present(std::uint8_t* captureRgba) override {
        if (captureRgba) std::memset(captureRgba, 0, frameBytes_);
        return true;
    }

private:
    std::size_t frameBytes_ = 0;
};

}  // namespace

std::unique_ptr<GpuDevice> createNullGpuDevice() { return std::make_unique<NullDevice>(); }

}  // namespace platform
