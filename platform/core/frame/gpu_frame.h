// A frame as the core records it and a device submits it: plain data, made by the core, read by the device.
//
// The frame is a list of passes. A pass begins with a clear of the target, or goes on with what is on it,
// and draws its draws in the order given: the core has already put them in that order (grouped by state where
// no two reordered draws share a pixel, draw_batches.h) and left out every part that would draw nothing. Each
// draw names its state (a pipeline the core had the device make), its model and mesh part, its draw constants
// and its scene constants, by index, so that a device skips what did not change from the previous draw.
// Draws of one state, mesh and scene that follow each other in that order are one draw of several instances,
// where the pair reads its constants by instance (PairInfo::instancesPerDraw): instance k draws with the
// constants at index constants + k, in the order of k, so the picture is that of the draws one by one.
#pragma once

#include <cstdint>
#include <vector>

#include "../../../shaders/shader_constants.h"

namespace platform {

// What a frame part holds at most; a frame with more is handed over part by part, each part going on with
// what the one before it drew.
constexpr std::uint32_t kMaxFrameDraws = 4096;
constexpr std::uint32_t kMaxFrameScenes = 16;

// What a pipeline is made for: a shader pair and the state its draws need. Draws of one key share a pipeline
// (a program, on APIs without pipelines).
struct PipelineKey {
    std::uint32_t pair = 0;      // the core's pair slot
    bool cullBackFaces = true;   // false: the material is double-sided
    bool textured = true;        // false: the mesh's texture is the white texel, sampling it changes nothing
    // The light counts the stages are made for (DrawConstants::drawLightCounts x and y, the listed one
    // rounded up: evaluatedListedCount); -1: read from the draw constants at run time. Set only for a pair
    // whose stages take them (takesLightCounts, shader/shader_interface.h).
    std::int32_t wholeLights = -1;
    std::int32_t listedLights = -1;
    // The pair's, whichever its key: how many instances one draw of it carries at most
    // (PipelineTable::instancesPerDraw). Above 1 its shaders read their draw constants by instance.
    std::uint32_t instancesPerDraw = 1;

    bool operator==(const PipelineKey& other) const {
        return pair == other.pair && cullBackFaces == other.cullBackFaces && textured == other.textured &&
               wholeLights == other.wholeLights && listedLights == other.listedLights;
    }
};

struct FrameDraw {
    std::uint32_t pipeline = 0;   // the core's pipeline slot: the draw's state
    std::uint32_t model = 0;      // the core's model slot
    std::uint32_t mesh = 0;       // the model's mesh part (GpuModel::meshes)
    std::uint32_t constants = 0;  // into GpuFrame::drawConstants: the first instance's
    std::uint32_t scene = 0;      // into GpuFrame::scenes
    std::uint32_t instances = 1;  // at most SHADER_DRAW_INSTANCE_COUNT
    // At most what its instances cover together, as a part of the target (screenShareOf, summed): for a device
    // that weighs a cost per pixel against a cost per call.
    float screenShare = 0.0f;
};

struct FramePass {
    bool clears = false;
    float clearColor[4] = {0, 0, 0, 0};
    float clearDepth = 1.0f;
    std::uint32_t firstDraw = 0;  // into GpuFrame::draws
    std::uint32_t drawCount = 0;
};

struct GpuFrame {
    std::vector<FramePass> passes;
    std::vector<FrameDraw> draws;
    std::vector<shader::DrawConstants> drawConstants;  // at most kMaxFrameDraws
    std::vector<shader::SceneConstants> scenes;        // at most kMaxFrameScenes
};

}  // namespace platform
