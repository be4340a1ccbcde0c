// Backends for core tests: a system layer and a device that do what the test says and record what they got.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/platform_core.h"

namespace fakes {

struct OsScript {
    bool claimSucceeds = true;
    bool windowSucceeds = true;
    int pumpsBeforeClose = -1;  // -1: never closes
    std::vector<int> keysHeld;
};

struct GpuScript {
    bool startSucceeds = true;
    platform::ShaderFormat format = platform::ShaderFormat::Spirv;
};

// What the fakes saw, shared with the test after the core has destroyed them.
struct Record {
    bool osAlive = false;
    bool gpuAlive = false;
    bool gpuStarted = false;
    int shadersAlive = 0;
    int modelsAlive = 0;
    int clears = 0;
    int presents = 0;
    std::vector<platform::GpuDraw> draws;
    std::vector<shader::SceneConstants> drawScenes;
};

class FakeOs final : public platform::OsBackend {
public:
    FakeOs(OsScript script, std::shared_ptr<Record> record) : script_(std::move(script)), record_(std::move(record)) {
        record_->osAlive = true;
    }
    ~FakeOs() override { record_->osAlive = false; }
    bool claimInstance(std::string* reason) override {
        if (!script_.claimSucceeds) *reason = "already running on this display";
        return script_.claimSucceeds;
    }
    bool createWindow(const platform::WindowRequest& request, std::string* reason) override {
        request_ = request;
        if (!script_.windowSucceeds) *reason = "no window for you";
        return script_.windowSucceeds;
    }
    platform::NativeWindow nativeWindow() const override {
        platform::NativeWindow window;
        window.width = request_.width;
        window.height = request_.height;
        return window;
    }
    double refreshRateHz() const override { return 1000.0; }  // keeps paced tests quick
    bool pumpMessages() override { return script_.pumpsBeforeClose < 0 || pumps_++ < script_.pumpsBeforeClose; }
    bool isKeyHeld(int scanCode) override {
        for (int key : script_.keysHeld)
            if (key == scanCode) return true;
        return false;
    }

private:
    OsScript script_;
    std::shared_ptr<Record> record_;
    platform::WindowRequest request_;
    int pumps_ = 0;
};

class FakeGpu final : public platform::GpuDevice {
public:
    FakeGpu(GpuScript script, std::shared_ptr<Record> record) : script_(script), record_(std::move(record)) {
        record_->gpuAlive = true;
    }
    ~FakeGpu() override { record_->gpuAlive = false; }
    bool start(const platform::GpuStartInfo& info, std::string* reason) override {
        width_ = info.window.width;
        height_ = info.window.height;
        record_->gpuStarted = script_.startSucceeds;
        if (!script_.startSucceeds) *reason = "no device here";
        return script_.startSucceeds;
    }
    std::string description() const override { return "fake device"; }
    platform::ShaderFormat shaderFormat() const override { return script_.format; }
    platform::GpuShaderId createShader(platform::ShaderStage, const std::uint8_t*, std::size_t, std::string*) override {
        ++record_->shadersAlive;
        return ++nextId_;
    }
    void destroyShader(platform::GpuShaderId) override { --record_->shadersAlive; }
    platform::GpuModelId createModel(const platform::ModelData&, std::string*) override {
        ++record_->modelsAlive;
        return ++nextId_;
    }
    void destroyModel(platform::GpuModelId) override { --record_->modelsAlive; }
    void clear(float, float, float, float, float) override { ++record_->clears; }
    void draw(const platform::GpuDraw& draw) override {
        record_->draws.push_back(draw);
        record_->drawScenes.push_back(*draw.scene);
    }
    bool present(std::uint8_t* captureRgba) override {
        ++record_->presents;
        if (captureRgba)
            for (int i = 0; i < width_ * height_; ++i) {
                captureRgba[i * 4 + 0] = 10;
                captureRgba[i * 4 + 1] = 20;
                captureRgba[i * 4 + 2] = 30;
                captureRgba[i * 4 + 3] = 0;
            }
        return true;
    }

private:
    GpuScript script_;
    std::shared_ptr<Record> record_;
    platform::GpuShaderId nextId_ = 0;
    int width_ = 0;
    int height_ = 0;
};

inline platform::BackendFactory fakeBackends(const OsScript& os, const GpuScript& gpu,
                                             const std::shared_ptr<Record>& record) {
    platform::BackendFactory factory;
    factory.windowOs = [=] { return std::make_unique<FakeOs>(os, record); };
    factory.headlessOs = [=] { return std::make_unique<FakeOs>(os, record); };
    factory.nativeGpu = [=] { return std::make_unique<FakeGpu>(gpu, record); };
    factory.nullGpu = platform::createNullGpuDevice;
    return factory;
}

}  // namespace fakes
