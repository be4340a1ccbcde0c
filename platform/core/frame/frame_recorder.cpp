#include "frame_recorder.h"

namespace platform {

FrameRecorder::FrameRecorder() {
    frame_.passes.reserve(kMaxFrameDraws + 1);
    frame_.draws.reserve(kMaxFrameDraws);
    frame_.drawConstants.reserve(kMaxFrameDraws);
    frame_.scenes.reserve(kMaxFrameScenes);
    extents_.reserve(kMaxFrameDraws);
    ordered_.reserve(kMaxFrameDraws);
}

// The first call of a frame drops the frame shown before it.
void FrameRecorder::begin() {
    if (recording_) return;
    frame_.passes.clear();  // keeps the capacity
    frame_.draws.clear();
    frame_.drawConstants.clear();
    frame_.scenes.clear();
    extents_.clear();
    orderedPasses_ = 0;
    lastSceneVersion_ = 0;
    recording_ = true;
    whole_ = true;
    replayable_ = false;
}

void FrameRecorder::clear(const float color[4], float depth) {
    begin();
    if (frame_.passes.size() == frame_.passes.capacity()) {
        // Only clears since the last handover: the earlier ones are overdrawn by the last.
        frame_.passes.erase(frame_.passes.begin() + orderedPasses_, frame_.passes.end() - 1);
    }
    FramePass pass;
    pass.clears = true;
    for (int i = 0; i < 4; ++i) pass.clearColor[i] = color[i];
    pass.clearDepth = depth;
    pass.firstDraw = static_cast<std::uint32_t>(frame_.draws.size());
    frame_.passes.push_back(pass);
}

bool FrameRecorder::fits(std::size_t draws, std::uint64_t sceneVersion) const {
    if (!recording_) return draws <= kMaxFrameDraws;
    const bool newScene = frame_.scenes.empty() || sceneVersion != lastSceneVersion_;
    return frame_.draws.size() + draws <= kMaxFrameDraws &&
           (!newScene || frame_.scenes.size() < kMaxFrameScenes);
}

void FrameRecorder::useScene(const shader::SceneConstants& scene, std::uint64_t sceneVersion) {
    begin();
    if (!frame_.scenes.empty() && sceneVersion == lastSceneVersion_) return;
    frame_.scenes.push_back(scene);
    lastSceneVersion_ = sceneVersion;
}

void FrameRecorder::draw(std::uint32_t pipeline, std::uint32_t model, std::uint32_t mesh,
                         const shader::DrawConstants& constants, const ScreenRect& rect, std::uint32_t apart) {
    if (frame_.passes.empty()) {
        FramePass pass;  // draws on what the target holds
        pass.firstDraw = static_cast<std::uint32_t>(frame_.draws.size());
        frame_.passes.push_back(pass);
    }
    FrameDraw draw;
    draw.pipeline = pipeline;
    draw.model = model;
    draw.mesh = mesh;
    draw.constants = static_cast<std::uint32_t>(frame_.drawConstants.size());
    draw.scene = static_cast<std::uint32_t>(frame_.scenes.size() - 1);
    frame_.drawConstants.push_back(constants);
    frame_.draws.push_back(draw);
    extents_.push_back(DrawExtent{rect, apart});
    ++frame_.passes.back().drawCount;
}

void FrameRecorder::orderPass(FramePass* pass) {
    if (pass->drawCount < 2) return;
    batches_.clear();
    for (std::uint32_t i = 0; i < pass->drawCount; ++i) {
        const std::uint32_t at = pass->firstDraw + i;
        batches_.add(frame_.draws[at].pipeline, extents_[at].rect, extents_[at].apart);
    }
    ordered_.clear();
    for (const std::uint32_t i : batches_.order()) ordered_.push_back(frame_.draws[pass->firstDraw + i]);
    for (std::uint32_t i = 0; i < pass->drawCount; ++i) frame_.draws[pass->firstDraw + i] = ordered_[i];
}

const GpuFrame& FrameRecorder::takePart() {
    begin();
    for (std::size_t p = orderedPasses_; p < frame_.passes.size(); ++p) orderPass(&frame_.passes[p]);
    orderedPasses_ = static_cast<std::uint32_t>(frame_.passes.size());
    return frame_;
}

void FrameRecorder::partTaken() {
    // The scene in use stays: the next draws may name it.
    const bool haveScene = !frame_.scenes.empty();
    shader::SceneConstants scene{};
    if (haveScene) scene = frame_.scenes.back();
    frame_.passes.clear();
    frame_.draws.clear();
    frame_.drawConstants.clear();
    frame_.scenes.clear();
    extents_.clear();
    orderedPasses_ = 0;
    if (haveScene) frame_.scenes.push_back(scene);
    whole_ = false;
}

void FrameRecorder::presented(bool shown) {
    recording_ = false;
    replayable_ = shown && whole_;
}

}  // namespace platform

