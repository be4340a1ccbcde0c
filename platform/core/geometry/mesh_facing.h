// Which way a mesh's triangles face, so that the core can leave out a mesh whose every triangle the
// rasterizer would cull: a mesh whose triangles all lie in one plane and wind the same way faces away from an
// eye behind that plane. Front faces are clockwise on screen, in the left-handed view space: their winding
// normal (v1 - v0) x (v2 - v0) points towards the eye.
#pragma once

#include "../model/gpu_model.h"
#include "transform.h"

namespace platform {

struct FacingPlane {
    bool planar = false;  // false: nothing is known, the mesh is drawn
    double normal[3] = {0, 0, 0};  // unit winding normal
    double offset = 0;             // normal . p on the plane
    double extent = 0;             // largest coordinate, for the margin
};

// The plane of the mesh's triangles, in model space; degenerate triangles (never drawn) do not count.
FacingPlane meshFacingPlane(const GpuModel& model, const GpuMesh& mesh);

// The eye in the model's space from its world-view matrix; false when the matrix does not turn rigidly, or
// mirrors.
bool eyeInModelSpace(const Matrix& worldView, Vector* eye);

// True when the eye is behind the plane by more than rounding can explain: every triangle is culled.
bool facesAwayFromEye(const FacingPlane& plane, Vector eye);

}  // namespace platform
