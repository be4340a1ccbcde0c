#include "frame_recorder.h"

namespace platform {

FrameRecorder::FrameRecorder() {
    frame_.passes.reserve(kMaxFrameDraws + 1);
    frame_.draws.reserve(kMaxFrameDraws);
    frame_.drawConstants.reserve(kMaxFrameDraws);
    frame_.scenes.reserve(kMaxFrameScenes);
    extents_.reserve(kMaxFrameDraws);
    ordered_.reserve(kMaxFrameDraws);
    orderedConstants_.reserve(kMaxFrameDraws);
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
                         const shader::DrawConstants& constants, const ScreenRect& rect, std::uint32_t apart,
                         std::uint32_t instancesPerDraw) {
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
    extents_.push_back(DrawExtent{rect, apart, instancesPerDraw});
    ++frame_.passes.back().drawCount;
}

void FrameRecorder::orderPass(FramePass* pass, std::uint32_t* out) {
    const std::uint32_t first = pass->firstDraw;
    const std::uint32_t count = pass->drawCount;
    pass->firstDraw = *out;
    if (count == 0) return;
    // The pass's constants sit together, one per draw as recorded, from its first draw's on.
    const std::uint32_t firstConstants = frame_.draws[first].constants;
    batches_.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        // Where the pair takes instances, grouped by mesh within a pipeline, so that the draws of a mesh come
        // together as instances; else by pipeline alone, for the fewest state changes. Any key gives the same
        // picture (a draw only moves past draws it shares no pixel with): one that two states share merely
        // groups less.
        const FrameDraw& draw = frame_.draws[first + i];
        const std::uint64_t state = extents_[first + i].instancesPerDraw > 1
                                        ? (std::uint64_t{draw.pipeline} << 40) ^ (std::uint64_t{draw.model} << 20) ^
                                              draw.mesh
                                        : draw.pipeline;
        batches_.add(state, extents_[first + i].rect, extents_[first + i].apart);
    }
    ordered_.clear();
    orderedConstants_.clear();
    std::uint32_t limit = 1;  // of the last draw in ordered_
    const auto take = [&](std::uint32_t i) {
        const FrameDraw& draw = frame_.draws[first + i];
        const auto at = static_cast<std::uint32_t>(firstConstants + orderedConstants_.size());
        orderedConstants_.push_back(frame_.drawConstants[draw.constants]);
        const float share = screenShareOf(extents_[first + i].rect);
        if (!ordered_.empty()) {
            FrameDraw& last = ordered_.back();
            if (last.pipeline == draw.pipeline && last.model == draw.model && last.mesh == draw.mesh &&
                last.scene == draw.scene && last.instances < limit) {
                ++last.instances;
                last.screenShare += share;
                return;
            }
        }
        ordered_.push_back(draw);
        ordered_.back().constants = at;
        ordered_.back().instances = 1;
        ordered_.back().screenShare = share;
        limit = extents_[first + i].instancesPerDraw;
    };
    if (count < 2) {
        take(0);
    } else {
        for (const std::uint32_t i : batches_.order()) take(i);
    }
    for (std::size_t i = 0; i < orderedConstants_.size(); ++i)
        frame_.drawConstants[firstConstants + i] = orderedConstants_[i];
    for (std::size_t i = 0; i < ordered_.size(); ++i) frame_.draws[*out + i] = ordered_[i];
    *out += static_cast<std::uint32_t>(ordered_.size());
    pass->drawCount = static_cast<std::uint32_t>(ordered_.size());
}

const GpuFrame& FrameRecorder::takePart() {
    begin();
    if (orderedPasses_ < frame_.passes.size()) {
        std::uint32_t out = frame_.passes[orderedPasses_].firstDraw;
        for (std::size_t p = orderedPasses_; p < frame_.passes.size(); ++p) orderPass(&frame_.passes[p], &out);
        frame_.draws.resize(out);  // fewer, where draws became instances
        extents_.resize(out);
    }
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

