// Backends for core tests: a system layer and a device that do what the test says and record what they got.
#pragma once

#include <map>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/platform_core.h"

namespace fakes {

struct OsScript {
    bool claimSucceeds = true;
    bool windowSucceeds = true;
    int pumpsBeforeClose = -1;  // -1: never closes
    std::vector<int> keysHeld;  // down from the window's start
    // Key edges the system delivers during a pump (counted from 1): scan code and whether it went down.
    std::map<int, std::vector<std::pair<int, bool>>> keyEdgesAtPump;
};

struct GpuScript {
    bool startSucceeds = true;
    bool validationLayerMissing = false;  // a start that asks for validation fails
    platform::ShaderFormat format = platform::ShaderFormat::Spirv;
};

struct RecordedDraw {
    platform::GpuDraw draw;
    std::vector<shader::DrawConstants> perMesh;
    std::size_t scenesSet = 0;  // setScene calls before this draw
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
    std::vector<RecordedDraw> draws;
    std::vector<shader::SceneConstants> scenes;
    std::vector<std::string> contractBreaks;  // calls naming a slot the device does not hold as the call says
    std::function<void()> repaint;  // what the core gave the window for repainting while paused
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
        record_->repaint = request.repaint;
        for (int key : script_.keysHeld) request.keys->keyDown(key);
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
    bool pumpMessages() override {
        const auto edges = script_.keyEdgesAtPump.find(++pumps_);
        if (edges != script_.keyEdgesAtPump.end())
            for (const auto& [key, down] : edges->second) down ? request_.keys->keyDown(key) : request_.keys->keyUp(key);
        return script_.pumpsBeforeClose < 0 || pumps_ <= script_.pumpsBeforeClose;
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
    ~FakeGpu() override {
        // As a validation layer reports the device's teardown too.
        if (validating_) reporter_->validationMessage(false, "fake teardown warning");
        record_->gpuAlive = false;
    }
    bool start(const platform::GpuStartInfo& info, std::string* reason) override {
        width_ = info.window.width;
        height_ = info.window.height;
        reporter_ = info.reporter;
        if (info.validation && script_.validationLayerMissing) {
            *reason = "no validation layer";
            return false;
        }
        validating_ = info.validation && script_.startSucceeds;
        if (validating_) {
            reporter_->validationMessage(true, "fake start error");
            reporter_->failure("fake failure after a call");
        }
        record_->gpuStarted = script_.startSucceeds;
        if (!script_.startSucceeds) *reason = "no device here";
        return script_.startSucceeds;
    }
    std::string description() const override { return "fake device"; }
    platform::ShaderFormat shaderFormat() const override { return script_.format; }
    const char* apiName() const override { return "Fake"; }
    bool presentWaitsForDisplay() const override { return false; }
    bool validating() const override { return validating_; }
    bool createShader(std::uint32_t slot, platform::ShaderStage stage, const std::uint8_t*, std::size_t,
                      std::string*) override {
        if (shaders_.count(slot)) record_->contractBreaks.push_back("shader slot taken");
        shaders_[slot] = stage;
        ++record_->shadersAlive;
        return true;
    }
    void destroyShader(std::uint32_t slot) override {
        if (!shaders_.erase(slot)) record_->contractBreaks.push_back("destroyed an empty shader slot");
        --record_->shadersAlive;
    }
    bool createModel(std::uint32_t slot, const platform::GpuModel& model, std::string*) override {
        if (models_.count(slot)) record_->contractBreaks.push_back("model slot taken");
        models_[slot] = model.meshes.size();
        ++record_->modelsAlive;
        return true;
    }
    void destroyModel(std::uint32_t slot) override {
        if (!models_.erase(slot)) record_->contractBreaks.push_back("destroyed an empty model slot");
        --record_->modelsAlive;
    }
    void setScene(const shader::SceneConstants& scene) override { record_->scenes.push_back(scene); }
    void clear(float, float, float, float, float) override { ++record_->clears; }
    void draw(const platform::GpuDraw& draw) override {
        auto vertex = shaders_.find(draw.vertexShader);
        auto pixel = shaders_.find(draw.pixelShader);
        auto model = models_.find(draw.model);
        if (vertex == shaders_.end() || vertex->second != platform::ShaderStage::Vertex || pixel == shaders_.end() ||
            pixel->second != platform::ShaderStage::Pixel || model == models_.end() || record_->scenes.empty()) {
            record_->contractBreaks.push_back("a draw without a live model, shader pair or scene");
            return;
        }
        record_->draws.push_back(
            RecordedDraw{draw, std::vector<shader::DrawConstants>(draw.perMesh, draw.perMesh + model->second),
                         record_->scenes.size()});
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
    platform::GpuReporter* reporter_ = nullptr;
    bool validating_ = false;
    std::map<std::uint32_t, platform::ShaderStage> shaders_;
    std::map<std::uint32_t, std::size_t> models_;  // mesh count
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
