// Whether a model's triangles are faces of one convex solid, all wound the same way about it and all culled
// on their back. A line of sight then meets at most one face that the rasterizer keeps, from wherever it is
// seen and through any transform, so no two of its meshes' draws put a pixel in the same place (where two
// faces share an edge, the rasterizer gives each pixel to one of them) and they may be issued in any order.
#pragma once

#include "../model/gpu_model.h"

namespace platform {

// false also for a model too big to check cheaply at load.
bool facesNeverOverlap(const GpuModel& model);

}  // namespace platform
