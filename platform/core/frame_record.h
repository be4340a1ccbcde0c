// The device calls of the last presented frame, kept so that a paused window can be painted again: the
// window system loses what is on screen when another window passes over it, and a paused run draws nothing.
//
// Drawing the same calls again gives the same picture, on every device, without a copy of the image per
// frame. Storage is reserved once; a frame too big for it is not kept (the window then stays as the system
// leaves it). A frame is only ever replayed whole, and never after an object it used was destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu_device.h"

namespace platform {

class FrameRecord {
public:
    void reserve(std::size_t draws, std::size_t meshes, std::size_t scenes);

    // The calls of the frame being drawn, as the core makes them.
    void clear(float r, float g, float b, float a, float depth);
    void draw(const GpuDraw& draw, std::size_t meshCount, const shader::SceneConstants& scene,
              std::uint64_t sceneVersion);
    // The frame was shown: it becomes the one to replay. A frame not shown is dropped.
    void presented();
    void dropFrame();
    // A shader or model was destroyed: neither frame may name it again.
    void forget();

    bool frameInProgress() const { return current_.started; }
    // Clears, draws and presents the last shown frame again. false when there is none to replay.
    bool replay(GpuDevice& device) const;

private:
    struct Draw {
        GpuDraw draw;
        std::size_t firstMesh;
        std::size_t scene;  // index into scenes
    };
    struct Frame {
        bool started = false;
        bool complete = true;  // false: something did not fit or was forgotten
        bool cleared = false;
        float clear[5] = {};
        std::vector<Draw> draws;
        std::vector<shader::DrawConstants> meshes;
        std::vector<std::uint8_t> skipped;  // per mesh, as meshes
        std::vector<ScreenRect> rects;      // per mesh, as meshes
        std::vector<shader::SceneConstants> scenes;
        std::uint64_t lastSceneVersion = 0;
        void reset();
    };

    Frame current_;
    Frame last_;
    bool haveLast_ = false;
};

}  // namespace platform
