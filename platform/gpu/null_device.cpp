// No device: refuses shaders and models and presents black frames. The fallback when the system's API
// cannot be brought up, and the only device of builds without one.
#include <cstring>

#include "core/gpu_device.h"

namespace platform {
namespace {

// The only state is the size of a frame, which start() sets and present() uses, so a capture is
// filled only after start(). Every create call fails with the same reason, and the caller must
// pass a string to receive it.
class NullDevice final : public GpuDevice {
public:
    bool start(const GpuStartInfo& info, std::string*) override {
        // Widening the first factor makes the whole product size_t arithmetic; 1920 by 1080 gives
        // 8294400 bytes.
        frameBytes_ = static_cast<std::size_t>(info.window.width) * info.window.height * 4;
        return true;
    }
    std::string description() const override { return "no graphics device (black frames)"; }
    const char* apiName() const override { return "null"; }
    ShaderFormat shaderFormat() const override { return ShaderFormat::None; }
    bool presentWaitsForDisplay() const override { return false; }
    bool validating() const override { return false; }
    bool createShader(std::uint32_t, ShaderStage, const std::uint8_t*, std::size_t, std::string* reason) override {
        *reason = "no graphics device";
        return false;
    }
    // The destroy calls can be empty because no create call ever succeeds, so there is nothing to
    // release.
    void destroyShader(std::uint32_t) override {}
    // Never asked for: it holds no shaders.
    bool createPair(std::uint32_t, std::uint32_t, std::uint32_t, std::string* reason) override {
        *reason = "no graphics device";
        return false;
    }
    void destroyPair(std::uint32_t) override {}
    bool createPipeline(std::uint32_t, const PipelineKey&, std::string* reason) override {
        *reason = "no graphics device";
        return false;
    }
    void destroyPipeline(std::uint32_t) override {}
    bool createModel(std::uint32_t, const GpuModel&, std::string* reason) override {
        *reason = "no graphics device";
        return false;
    }
    void destroyModel(std::uint32_t) override {}
    int maxTextureSide() const override { return 0; }
    bool rasterisesInSoftware() const override { return false; }
    void submit(const GpuFrame&) override {}
    bool present(const PresentRequest& request) override {
        // The capture buffer must hold at least frameBytes_ bytes. Zero fills all four channels,
        // so alpha is 0 too.
        if (request.captureRgba) std::memset(request.captureRgba, 0, frameBytes_);
        // Reports success even without a capture, so a caller does not take the missing device for
        // a failed present.
        return true;
    }

private:
    std::size_t frameBytes_ = 0;
};

}  // namespace

std::unique_ptr<GpuDevice> createNullGpuDevice() { return std::make_unique<NullDevice>(); }

}  // namespace platform
