// Whether a draw can put a pixel on the target at all: a box wholly outside the view volume cannot, and its
// draw is not handed to the device (what a scene manager's culling gives). The view volume is the clip-space
// one of the core's projection: -w <= x <= w, -w <= y <= w, 0 <= z <= w.
#pragma once

#include "../lights/draw_lights.h"
#include "transform.h"

namespace platform {

// True when all eight corners of `box` (in model space), taken through `toClip` (world-view-projection), lie
// on the outer side of one plane of the view volume: the box is wholly outside it. A box that touches the
// volume, straddles a plane, or has a corner that cannot be placed (NaN) is kept.
//
// NOTE: exact for what is drawn, not for what is skipped: a box outside the volume but across two planes (past
// a corner of the frustum) is kept; it draws nothing, as before.
bool outsideViewVolume(const BoundingBox& box, const Matrix& toClip);

}  // namespace platform
