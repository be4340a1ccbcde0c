// The frame being drawn, recorded as data (gpu_frame.h) and handed to the device at present; kept after that
// as the frame to paint again while the window is paused (the window system loses what is on screen when
// another window passes over it, and a paused run draws nothing). Submitting the same frame again gives the
// same picture on every device, without a copy of the image per frame.
//
// Order: each pass's draws are put in the order to issue them when the frame is handed over: grouped by
// pipeline where no two reordered draws share a pixel (draw_batches.h); then draws of one state, mesh and
// scene next to each other become one draw of instances, as many as the draw's pair takes. A frame with more
// than a part holds, or one that must be handed over before an object it names is destroyed, goes to the device
// part by part; such a frame is not painted again.
//
// Storage is reserved once; no allocation after that.
#pragma once

#include <cstdint>
#include <vector>

#include "draw_batches.h"
#include "gpu_frame.h"
#include "../geometry/screen_rect.h"

namespace platform {

class FrameRecorder {
public:
    FrameRecorder();

    // Recording. A clear begins a pass.
    void clear(const float color[4], float depth);
    // Whether `draws` more draws (and a scene of `sceneVersion`) fit the part; when not, hand the part over
    // (takePart) first.
    bool fits(std::size_t draws, std::uint64_t sceneVersion) const;
    // The scene the following draws use; kept once per version.
    void useScene(const shader::SceneConstants& scene, std::uint64_t sceneVersion);
    // `apart`: non-zero for the draws of one model whose parts never put a pixel in the same place.
    // `instancesPerDraw`: how many draws of this state one instanced draw may carry (1: drawn one by one).
    void draw(std::uint32_t pipeline, std::uint32_t model, std::uint32_t mesh, const shader::DrawConstants& constants,
              const ScreenRect& rect, std::uint32_t apart, std::uint32_t instancesPerDraw = 1);

    bool hasDraws() const { return !frame_.draws.empty(); }
    // The part recorded since the last handover, in the order to issue it. After submitting it, say partTaken().
    const GpuFrame& takePart();
    // What was handed over is gone from the record; the next draws go on from it in a pass that keeps what
    // is drawn.
    void partTaken();
    // The frame was shown (whole): it is the one to paint again until the next frame begins. A frame that
    // was not shown is dropped.
    void presented(bool shown);
    // A shader or model was destroyed: the kept frame may name it.
    void dropKeptFrame() { replayable_ = false; }

    // The last shown frame, when it can be submitted again; null otherwise.
    const GpuFrame* replay() const { return replayable_ && !recording_ ? &frame_ : nullptr; }
    bool recording() const { return recording_; }

private:
    struct DrawExtent {
        ScreenRect rect;
        std::uint32_t apart;
        std::uint32_t instancesPerDraw;
    };

    void begin();
    // Puts the pass's draws in order and joins them into instanced draws, written from frame_.draws[*out] on.
    void orderPass(FramePass* pass, std::uint32_t* out);

    GpuFrame frame_;
    std::vector<DrawExtent> extents_;  // per draw, as frame_.draws as recorded
    std::vector<FrameDraw> ordered_;   // scratch for ordering a pass
    std::vector<shader::DrawConstants> orderedConstants_;  // scratch: the pass's constants in the order drawn
    DrawBatches batches_{kMaxFrameDraws};
    std::uint64_t lastSceneVersion_ = 0;
    std::uint32_t orderedPasses_ = 0;  // passes put in order (all but the open one, at a handover)
    bool recording_ = false;
    bool whole_ = true;         // no part of the frame was handed over before its present
    bool replayable_ = false;
};

}  // namespace platform
