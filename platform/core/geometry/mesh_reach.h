// What a draw's light list, culling and screen rectangle read of one mesh part, in model space, worked out
// once when the model is loaded.
#pragma once

#include "../lights/draw_lights.h"
#include "../model/gpu_model.h"
#include "mesh_facing.h"

namespace platform {

struct MeshReach {
    MaterialReach material;
    BoundingBox bounds;  // of its vertices
    NormalCone normals;  // of its vertex normals
    FacingPlane plane;   // not planar when it is double-sided
};

// The box of the vertices a mesh draws, which bounds what each draw of it leaves out.
BoundingBox meshBounds(const GpuModel& model, const GpuMesh& mesh);

// The cone of the vertex normals a mesh draws: around their mean direction, as wide as the widest.
NormalCone meshNormals(const GpuModel& model, const GpuMesh& mesh);

MeshReach meshReach(const GpuModel& model, const GpuMesh& mesh);

}  // namespace platform
