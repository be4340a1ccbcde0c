// PlatformCore's frame: each draw's constants and pipeline, the frame handed over in parts, the clear, and
// present with its capture and pacing.
#include "platform_core.h"

#include <cstdio>

#include "geometry/view_volume.h"
#include "log_words.h"
#include "png_file.h"

namespace platform {

// What changes per draw in every mesh's draw constants (world, light list) and whether the mesh is culled
// whole, from the current state: sceneConstants() first.
void PlatformCore::fillDrawConstants(ModelObject* model) {
    const Matrix world = translationMatrix(model->position);
    const Matrix worldView = multiply(world, view_);
    const Matrix toClip = multiply(worldView, projection_);
    Vector eye;
    const bool eyeKnown = eyeInModelSpace(worldView, &eye);
    for (std::size_t i = 0; i < model->drawConstants.size(); ++i) {
        const MeshSummary& summary = model->summaries[i];
        shader::DrawConstants& constants = model->drawConstants[i];
        constants.world = world;
        // A part that faces away from the eye or lies wholly outside the view draws nothing.
        model->skipped[i] =
            (eyeKnown && facesAwayFromEye(summary.plane, eye)) || outsideViewVolume(summary.bounds, toClip);
        if (model->skipped[i]) {
            storeDrawLights(noDrawLights(), &constants);  // culled whole: no light is evaluated
            continue;
        }
        model->rects[i] = screenRectOf(summary.bounds, toClip, width_, height_);
        storeDrawLights(chooseDrawLights(scene_.lights, transformBox(summary.bounds, worldView),
                                         transformCone(summary.normals, worldView), summary.material),
                        &constants);
    }
}

// The pipeline table gives a pair's failure once, for the pair or for one of its pipelines.
void PlatformCore::logPairFailure(const std::string& failure) {
    if (!failure.empty()) log("Graphics device: the shader pair cannot draw: " + failure + "; its draws are skipped");
}

// The pair of the current shaders, made the first time they draw together; its failure logged once.
std::uint32_t PlatformCore::currentPair() {
    if (currentPairKnown_) return currentPair_;
    std::string failure;
    currentPair_ = pipelines_.pairFor(ShaderPool::slotOf(vertexShader_), ShaderPool::slotOf(pixelShader_),
                                      shaders_.get(vertexShader_)->interface, shaders_.get(pixelShader_)->interface,
                                      &failure);
    currentPairKnown_ = true;
    logPairFailure(failure);
    return currentPair_;
}

// Hands the device what is recorded of the frame so far, so that it reaches the target before an object it
// names goes, or before more is recorded than a part holds.
void PlatformCore::submitFramePart() {
    if (!frame_.hasDraws()) return;
    gpu_->submit(frame_.takePart());
    frame_.partTaken();
}

int PlatformCore::drawModel(Handle model) {
    if (!running_) return -1;
    ModelObject* object = models_.get(model);
    if (!object) return -1;
    // Without a shader pair there is nothing to draw with: the platform has no built-in model shaders.
    if (!ownShaders_ || vertexShader_ == 0 || pixelShader_ == 0) return 0;
    const std::uint32_t pair = currentPair();
    if (pair == PipelineTable::kNone) return 0;
    const shader::SceneConstants& scene = sceneConstants();
    fillDrawConstants(object);
    std::size_t parts = 0;
    for (const std::uint8_t skipped : object->skipped) parts += !skipped;
    if (parts == 0) return 0;
    if (!frame_.fits(parts, sceneVersion_)) submitFramePart();
    frame_.useScene(scene, sceneVersion_);
    std::uint32_t apart = 0;
    if (object->meshesApart) {
        if (++apartSerial_ == 0) ++apartSerial_;  // 0 names no model
        apart = apartSerial_;
    }
    const std::uint32_t modelSlot = ModelPool::slotOf(model);
    const std::uint32_t instancesPerDraw = pipelines_.instancesPerDraw(pair);
    for (std::size_t i = 0; i < object->drawConstants.size(); ++i) {
        if (object->skipped[i]) continue;
        const shader::DrawConstants& constants = object->drawConstants[i];
        std::string failure;
        const std::uint32_t pipeline = pipelines_.pipelineFor(pair, object->state[i].cullBackFaces,
                                                              object->state[i].textured,
                                                              constants.drawLightCounts, &failure);
        logPairFailure(failure);
        if (pipeline == PipelineTable::kNone) continue;
        frame_.draw(pipeline, modelSlot, static_cast<std::uint32_t>(i), constants, object->rects[i], apart,
                    instancesPerDraw);
    }
    return 0;
}

int PlatformCore::clearDrawTarget() {
    if (!running_) return -1;
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    frame_.clear(black, 1.0f);
    return 0;
}

void PlatformCore::captureFrame(long long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", frame);
    // UTF-8 throughout: a path's own string() would be in the ANSI code page on Windows.
    const std::string& dir = diagnostics_.captureDir;
    const std::string path = dir + (dir.back() == '/' || dir.back() == '\\' ? "" : "/") + name;
    std::string reason;
    if (writePngFile(path, width_, height_, captureBuffer_.data(), &reason)) log("Captured " + path);
    else log_.writeOrSay("Capture failed: " + reason);
}

int PlatformCore::present() {
    if (!running_) return -1;
    const long long frame = framesPresented_ + 1;
    const bool capture = diagnostics_.wantsCapture(frame);
    gpu_->submit(frame_.takePart());
    PresentRequest request;
    request.captureRgba = capture ? captureBuffer_.data() : nullptr;
    // Unpaced frames may reach the window a frame late: the device goes on with the next one meanwhile.
    request.late = diagnostics_.noVsync;
    const bool shown = gpu_->present(request);
    frame_.presented(shown);
    pipelines_.frameDone();
    if (shown) {
        framesPresented_ = frame;
        frameTimes_.shown(FrameTimes::Clock::now());
        if (capture) captureFrame(frame);
    }
    std::string lostReason;
    if (!shown && !closeReported_ && gpu_->lost(&lostReason)) {
        closeReported_ = true;
        log("Graphics device lost: " + lostReason + "; closing after " +
            counted(framesPresented_, "frame", "frames") + " presented");
    }
    // Whether shown or not: a page that is not given its turn never draws or reads a key again.
    const bool yieldWaited =
        factory_.yieldBetweenFrames && factory_.yieldBetweenFrames(framesPresented_, !diagnostics_.noVsync);
    if (!diagnostics_.noVsync) pacer_->afterPresent(yieldWaited || gpu_->presentWaitsForDisplay());
    if (diagnostics_.maxFrames > 0 && framesPresented_ >= diagnostics_.maxFrames && !closeReported_) {
        closeReported_ = true;
        log("Closing after " + counted(framesPresented_, "frame", "frames") + " (PLATFORM_MAX_FRAMES)");
    }
    return shown ? 0 : -1;
}

}  // namespace platform
