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

// FakeOs follows this script. The factory captures a copy, so a test must fill it in before
// calling fakeBackends; later changes to the test's own object have no effect. The defaults
// describe a system where everything succeeds and the window stays open.
struct OsScript {
    bool claimSucceeds = true;
    bool windowSucceeds = true;
    // With 3, pumps 1 to 3 return true and the fourth returns false. With 0 the very first pump
    // reports the close.
    int pumpsBeforeClose = -1;  // -1: never closes
    // These are sent as key-down calls inside createWindow, before it returns, and so before any
    // edge from keyEdgesAtPump.
    std::vector<int> keysHeld;  // down from the window's start
    // Key edges the system delivers during a pump (counted from 1): scan code and whether it went down.
    std::map<int, std::vector<std::pair<int, bool>>> keyEdgesAtPump;
};

// FakeGpu follows this script, which the factory copies in the same way as OsScript. The defaults
// give a device that starts, takes one instance per draw and is never lost.
struct GpuScript {
    bool startSucceeds = true;
    // A start that doesn't ask for validation ignores this, so a test can check a second attempt
    // made without it.
    bool validationLayerMissing = false;  // a start that asks for validation fails
    platform::ShaderFormat format = platform::ShaderFormat::Spirv;
    bool software = false;  // rasterisesInSoftware
    // The device reports this as its limit and submit also checks against it, so a draw with more
    // instances is recorded as a contract break.
    std::uint32_t instancesPerDraw = 1;  // maxInstancesPerDraw
    std::string pairFailure;      // not empty: createPair fails with it
    std::string pipelineFailure;  // not empty: createPipeline fails with it
    int maxTextureSide = 16384;
    // The present still returns true: the message reaches the reporter alone, unlike a loss, which
    // makes the present fail.
    std::string presentFailure;  // not empty: every present reports it to the reporter
    // With 2, the first two presents succeed, the third returns false, and lost() is true from
    // then on. With 0 the first present already fails.
    int presentsBeforeLoss = -1;  // -1: never lost; else presents after that many fail and lost() says why
};

// One draw as a submitted frame gave it, with what its indices named: an instanced draw gives one per instance.
struct RecordedDraw {
    // Its indices point into a frame and into device slots that may be gone when the test looks,
    // so the fields below hold copies of what they named at submit time.
    platform::FrameDraw draw;
    // The constants for this instance came from entry draw.constants + instance of the frame.
    std::uint32_t instance = 0;  // of draw.instances
    platform::PipelineKey key;
    shader::DrawConstants constants;
    std::size_t scene = 0;   // into Record::scenes
    std::size_t submit = 0;  // which submit call it came in, from 0
};

// What the fakes saw, shared with the test after the core has destroyed them.
struct Record {
    bool osAlive = false;
    bool gpuAlive = false;
    bool gpuStarted = false;
    // This and modelsAlive rise on creation and fall on destruction, so both should be back at 0
    // once the core has released everything.
    int shadersAlive = 0;
    int modelsAlive = 0;
    int clears = 0;
    int submits = 0;
    // Failed presents are counted too, and the scripted loss is worked out from this number.
    int presents = 0;
    int pairsMade = 0;
    // A pipeline is listed even when the script makes its creation fail.
    std::vector<platform::PipelineKey> pipelinesMade;  // in the order asked for
    // One entry for each present that succeeded, so after a loss it is shorter than presents.
    std::vector<bool> presentsLate;
    std::vector<RecordedDraw> draws;
    int drawCalls = 0;  // the frames' FrameDraws, each of one or more instances
    std::vector<shader::SceneConstants> scenes;  // each submit's scenes, in turn
    // The fakes note a break here and carry on instead of stopping, so a test should check that
    // this is empty at its end.
    std::vector<std::string> contractBreaks;  // calls naming a slot the device does not hold as the call says
    std::function<void()> repaint;  // what the core gave the window for repainting while paused
    // Each turn the core gave the system between frames: the presented count and whether it asked to wait.
    std::vector<std::pair<long long, bool>> yields;
};

// The Record is held by shared pointer, so what this object wrote stays readable after the core
// destroys it, including the osAlive that its destructor clears.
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
        // The request is kept because later pumps send key edges through its keys pointer, which
        // must stay valid as long as messages are pumped. Its size is also what nativeWindow
        // reports.
        request_ = request;
        record_->repaint = request.repaint;
        // Held keys go down before the scripted result is returned, so they arrive even when the
        // window then fails.
        for (int key : script_.keysHeld) request.keys->keyDown(key);
        if (!script_.windowSucceeds) *reason = "no window for you";
        return script_.windowSucceeds;
    }
    platform::NativeWindow nativeWindow() const override {
        platform::NativeWindow window;
        window.window = 1;  // a window that names nothing: the fake device draws nowhere
        window.width = request_.width;
        window.height = request_.height;
        return window;
    }
    double refreshRateHz() const override { return 1000.0; }  // keeps paced tests quick
    bool pumpMessages() override {
        // The count goes up before the lookup, which makes the first pump number 1, as the
        // script's map expects.
        const auto edges = script_.keyEdgesAtPump.find(++pumps_);
        if (edges != script_.keyEdgesAtPump.end())
            for (const auto& [key, down] : edges->second) down ? request_.keys->keyDown(key) : request_.keys->keyUp(key);
        // Edges scripted for the pump that reports the close have already been delivered by this
        // point.
        return script_.pumpsBeforeClose < 0 || pumps_ <= script_.pumpsBeforeClose;
    }

private:
    OsScript script_;
    std::shared_ptr<Record> record_;
    platform::WindowRequest request_;
    int pumps_ = 0;
};

// The slot maps stand in for real objects: each create call fills an entry, each destroy call
// removes one, and submit looks its draws up in them. A misuse is written to contractBreaks
// instead of failing the call, so failures come only from the script.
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
        // Kept before anything can fail, because the messages below, present and the destructor
        // all report through it.
        reporter_ = info.reporter;
        if (info.validation && script_.validationLayerMissing) {
            *reason = "no validation layer";
            return false;
        }
        // A start that is scripted to fail doesn't count as validating, so it sends no messages,
        // either here or at teardown.
        validating_ = info.validation && script_.startSucceeds;
        if (validating_) {
            // Both messages are sent before start returns, so the reporter has to be ready for
            // calls by then.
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
        // The shader's bytes are ignored. Its stage is all that is kept, for createPair to check.
        shaders_[slot] = stage;
        ++record_->shadersAlive;
        return true;
    }
    void destroyShader(std::uint32_t slot) override {
        // Pairs must be destroyed before the shaders they use, so any live pair that names this
        // slot, as vertex or pixel shader, is a break.
        for (const auto& pair : pairs_)
            if (pair.second.first == slot || pair.second.second == slot)
                record_->contractBreaks.push_back("a shader destroyed before its pair");
        if (!shaders_.erase(slot)) record_->contractBreaks.push_back("destroyed an empty shader slot");
        --record_->shadersAlive;
    }
    bool createModel(std::uint32_t slot, const platform::GpuModel& model, std::string*) override {
        if (models_.count(slot)) record_->contractBreaks.push_back("model slot taken");
        if (model.meshes.empty()) record_->contractBreaks.push_back("a model with no meshes");
        // The mesh count is all that is kept of a model; submit needs it to reject a draw whose
        // mesh is out of range.
        models_[slot] = model.meshes.size();
        ++record_->modelsAlive;
        return true;
    }
    void destroyModel(std::uint32_t slot) override {
        if (!models_.erase(slot)) record_->contractBreaks.push_back("destroyed an empty model slot");
        --record_->modelsAlive;
    }
    int maxTextureSide() const override { return script_.maxTextureSide; }
    bool rasterisesInSoftware() const override { return script_.software; }
    std::uint32_t maxInstancesPerDraw() const override { return script_.instancesPerDraw; }
    bool createPair(std::uint32_t slot, std::uint32_t vertex, std::uint32_t pixel, std::string* reason) override {
        auto vs = shaders_.find(vertex);
        auto ps = shaders_.find(pixel);
        if (vs == shaders_.end() || vs->second != platform::ShaderStage::Vertex || ps == shaders_.end() ||
            ps->second != platform::ShaderStage::Pixel || pairs_.count(slot))
            record_->contractBreaks.push_back("a pair of shaders that are not a live vertex and pixel shader");
        // The slots are checked before the scripted failure, so bad arguments are noted even in a
        // test of failing pairs. A failed pair leaves its slot empty, and destroying that slot
        // afterwards is a break.
        if (!script_.pairFailure.empty()) {
            *reason = script_.pairFailure;
            return false;
        }
        pairs_[slot] = {vertex, pixel};
        ++record_->pairsMade;
        return true;
    }
    void destroyPair(std::uint32_t slot) override {
        // The same order holds one level up: a pipeline that still names this pair should have
        // been destroyed first.
        for (const auto& pipeline : pipelines_)
            if (pipeline.second.pair == slot) record_->contractBreaks.push_back("a pair destroyed before its pipelines");
        if (!pairs_.erase(slot)) record_->contractBreaks.push_back("destroyed an empty pair slot");
    }
    bool createPipeline(std::uint32_t slot, const platform::PipelineKey& key, std::string* reason) override {
        if (!pairs_.count(key.pair) || pipelines_.count(slot))
            record_->contractBreaks.push_back("a pipeline of no live pair, or at a slot taken");
        platform::PipelineKey variant = key;
        // The pair and the culling are set to fixed values before the comparison, so neither can
        // make a key unknown. A key with pair 5 and no culling is looked up as pair 0 with
        // culling; its other fields must match a listed variant exactly.
        variant.pair = 0;
        variant.cullBackFaces = true;
        bool known = false;
        for (const platform::PipelineKey& checked : platform::pipelineVariants()) known |= checked == variant;
        if (!known) record_->contractBreaks.push_back("a pipeline of a variant its shaders were not read under");
        // Recorded ahead of the scripted failure, so a test can see which pipelines were asked for
        // even when none could be made.
        record_->pipelinesMade.push_back(key);
        if (!script_.pipelineFailure.empty()) {
            *reason = script_.pipelineFailure;
            return false;
        }
        pipelines_[slot] = key;
        return true;
    }
    void destroyPipeline(std::uint32_t slot) override {
        if (!pipelines_.erase(slot)) record_->contractBreaks.push_back("destroyed an empty pipeline slot");
    }
    void submit(const platform::GpuFrame& frame) override {
        // Taken before this frame's scenes are appended, so it turns a frame's scene index into
        // one for the whole record. With 2 scenes already held, a draw of scene 1 is recorded as
        // scene 3.
        const std::size_t firstScene = record_->scenes.size();
        record_->scenes.insert(record_->scenes.end(), frame.scenes.begin(), frame.scenes.end());
        for (const platform::FramePass& pass : frame.passes) {
            record_->clears += pass.clears;
            for (std::uint32_t i = pass.firstDraw; i < pass.firstDraw + pass.drawCount; ++i) {
                // at() throws if a pass claims draws beyond the end of the frame's list, so a bad
                // range stops the test instead of reading stray memory.
                const platform::FrameDraw& draw = frame.draws.at(i);
                auto pipeline = pipelines_.find(draw.pipeline);
                auto model = models_.find(draw.model);
                // An instanced draw uses consecutive constants: one that starts at entry 6 with 3
                // instances needs entries 6, 7 and 8, so the frame must hold at least 9.
                if (pipeline == pipelines_.end() || model == models_.end() || draw.mesh >= model->second ||
                    draw.instances < 1 || draw.constants + draw.instances > frame.drawConstants.size() ||
                    draw.scene >= frame.scenes.size()) {
                    record_->contractBreaks.push_back("a draw naming no live pipeline, model, part or entry");
                    // A draw that fails the check is left out of draws and drawCalls, because the
                    // lookups below would have nothing to read.
                    continue;
                }
                // Unlike the check above, this one doesn't skip the draw: its instances are still
                // recorded, so the test sees both the break and what was drawn.
                if (draw.instances > script_.instancesPerDraw)
                    record_->contractBreaks.push_back("a draw of more instances than its pair takes");
                ++record_->drawCalls;
                // A draw of 3 instances adds 3 recorded draws but counts once in drawCalls, which
                // lets a test tell instancing from separate draws.
                for (std::uint32_t k = 0; k < draw.instances; ++k)
                    record_->draws.push_back(RecordedDraw{draw, k, pipeline->second,
                                                          frame.drawConstants[draw.constants + k],
                                                          firstScene + draw.scene,
                                                          static_cast<std::size_t>(record_->submits)});
            }
        }
        // Raised after the draws are recorded, so those of the first submit carry 0.
        ++record_->submits;
    }
    bool present(const platform::PresentRequest& request) override {
        ++record_->presents;
        // Once lost, a present stops here: it records no lateness, reports no failure and leaves
        // the capture buffer untouched.
        if (script_.presentsBeforeLoss >= 0 && record_->presents > script_.presentsBeforeLoss) return false;
        record_->presentsLate.push_back(request.late);
        if (!script_.presentFailure.empty()) reporter_->failure(script_.presentFailure);
        std::uint8_t* captureRgba = request.captureRgba;
        // The buffer must hold four bytes for each pixel of the window size given to start.
        // Without a buffer nothing is written.
        if (captureRgba)
            for (int i = 0; i < width_ * height_; ++i) {
                // Red, green and blue differ, so a capture with its channels swapped would show up
                // in a test.
                captureRgba[i * 4 + 0] = 10;
                captureRgba[i * 4 + 1] = 20;
                captureRgba[i * 4 + 2] = 30;
                captureRgba[i * 4 + 3] = 0;
            }
        return true;
    }
    bool lost(std::string* reason) const override {
        // The same test as in present, whose count has already gone up, so this turns true with
        // the first present that fails and stays so. The reason is written only then.
        if (script_.presentsBeforeLoss < 0 || record_->presents <= script_.presentsBeforeLoss) return false;
        *reason = "fake context taken away";
        return true;
    }

private:
    GpuScript script_;
    std::shared_ptr<Record> record_;
    // Null until start is called, so present must not report a failure before that.
    platform::GpuReporter* reporter_ = nullptr;
    bool validating_ = false;
    std::map<std::uint32_t, platform::ShaderStage> shaders_;
    std::map<std::uint32_t, std::size_t> models_;  // mesh count
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> pairs_;
    std::map<std::uint32_t, platform::PipelineKey> pipelines_;
    int width_ = 0;
    int height_ = 0;
};

// Each call of a maker builds a new fake that runs its script from the beginning, but they all
// write to the one Record. Counts therefore add up when the core makes a second device after the
// first.
inline platform::BackendFactory fakeBackends(const OsScript& os, const GpuScript& gpu,
                                             const std::shared_ptr<Record>& record) {
    platform::BackendFactory factory;
    factory.windowOs = [=] { return std::make_unique<FakeOs>(os, record); };
    factory.headlessOs = [=] { return std::make_unique<FakeOs>(os, record); };
    factory.nativeGpu = [=] { return std::make_unique<FakeGpu>(gpu, record); };
    // This one is the core's own null device, not a fake, so a run that uses it leaves the
    // Record's GPU fields as they were.
    factory.nullGpu = platform::createNullGpuDevice;
    // Each turn is noted, and the answer is simply whether a wait was asked for; nothing here
    // actually waits.
    factory.yieldBetweenFrames = [=](long long framesPresented, bool waitForDisplay) {
        record->yields.emplace_back(framesPresented, waitForDisplay);
        return waitForDisplay;
    };
    return factory;
}

}  // namespace fakes
