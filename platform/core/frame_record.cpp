/*
 * Records one frame's clear and draws in current_ while they are made, and keeps the last
 * presented frame in last_ for replay. draw copies the per-mesh arrays and scenes into the frame's
 * own vectors and stores indices to them; replay turns these back into pointers. presented swaps
 * the two frames, so their reserved storage is reused.
 */
#include "frame_record.h"

#include <utility>

namespace platform {

void FrameRecord::Frame::reset() {
    started = false;
    complete = true;
    cleared = false;
    draws.clear();  // keeps the capacity: no allocation in the frame loop
    meshes.clear();
    skipped.clear();
    rects.clear();
    scenes.clear();
    lastSceneVersion = 0;
}

// Both frames need the storage, because presented swaps them.
void FrameRecord::reserve(std::size_t draws, std::size_t meshes, std::size_t scenes) {
    for (Frame* frame : {&current_, &last_}) {
        frame->draws.reserve(draws);
        frame->meshes.reserve(meshes);
        frame->skipped.reserve(meshes);
        frame->rects.reserve(meshes);
        frame->scenes.reserve(scenes);
        frame->reset();
    }
    haveLast_ = false;
}

void FrameRecord::clear(float r, float g, float b, float a, float depth) {
    current_.started = true;
    current_.cleared = true;
    const float values[5] = {r, g, b, a, depth};
    for (int i = 0; i < 5; ++i) current_.clear[i] = values[i];
}

void FrameRecord::draw(const GpuDraw& draw, std::size_t meshCount, const shader::SceneConstants& scene,
                       std::uint64_t sceneVersion) {
    Frame& f = current_;
    f.started = true;
    if (!f.complete) return;
    const bool newScene = f.scenes.empty() || sceneVersion != f.lastSceneVersion;
    // Room is checked before anything is stored, so a draw is never half recorded. One that does
    // not fit marks the whole frame as not replayable.
    if (f.draws.size() == f.draws.capacity() || f.meshes.size() + meshCount > f.meshes.capacity() ||
        (newScene && f.scenes.size() == f.scenes.capacity())) {
        f.complete = false;
        return;
    }
    if (newScene) {
        f.scenes.push_back(scene);
        f.lastSceneVersion = sceneVersion;
    }
    // firstMesh is taken before the arrays grow: draws of 3 and 2 meshes start at 0 and 3.
    f.draws.push_back(Draw{draw, f.meshes.size(), f.scenes.size() - 1});
    f.meshes.insert(f.meshes.end(), draw.perMesh, draw.perMesh + meshCount);
    f.skipped.insert(f.skipped.end(), draw.meshSkipped, draw.meshSkipped + meshCount);
    // Filling in kAnywhere keeps rects as long as meshes, so firstMesh indexes all three arrays.
    if (draw.meshRects) f.rects.insert(f.rects.end(), draw.meshRects, draw.meshRects + meshCount);
    else f.rects.insert(f.rects.end(), meshCount, kAnywhere);
}

void FrameRecord::presented() {
    haveLast_ = current_.complete;
    std::swap(current_, last_);
    current_.reset();
}

void FrameRecord::dropFrame() { current_.reset(); }

// current_ stays incomplete until its next reset, so presenting it cannot make it replayable.
void FrameRecord::forget() {
    haveLast_ = false;
    current_.complete = false;
}

bool FrameRecord::replay(GpuDevice& device) const {
    if (!haveLast_) return false;
    const Frame& f = last_;
    if (f.cleared) device.clear(f.clear[0], f.clear[1], f.clear[2], f.clear[3], f.clear[4]);
    // An index past the end matches no draw, so the first draw sets its scene.
    std::size_t sceneSet = f.scenes.size();  // none yet
    for (const Draw& d : f.draws) {
        if (d.scene != sceneSet) {
            device.setScene(f.scenes[d.scene]);
            sceneSet = d.scene;
        }
        // The recorded pointers refer to the caller's arrays, so the copy is pointed at the
        // frame's own storage.
        GpuDraw draw = d.draw;
        draw.perMesh = f.meshes.data() + d.firstMesh;
        draw.meshSkipped = f.skipped.data() + d.firstMesh;
        draw.meshRects = f.rects.data() + d.firstMesh;
        device.draw(draw);
    }
    return device.present(nullptr);
}

}  // namespace platform
