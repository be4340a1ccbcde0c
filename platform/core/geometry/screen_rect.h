// Where on the draw target a draw can put pixels: a rectangle in normalised device coordinates (x right, y up,
// -1 to 1 across the target) that holds every pixel the draw may touch. Two draws whose rectangles do not
// overlap share no pixel, so they give the same picture in either order, whatever the depth and blend state.
#pragma once

#include <limits>

#include "../lights/draw_lights.h"
#include "transform.h"

namespace platform {

struct ScreenRect {
    float left;
    float bottom;
    float right;
    float top;
};

// Holds the whole target: for a draw that may reach the eye's plane, or of which nothing is known.
constexpr ScreenRect kAnywhere{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
// Holds nothing: what unite() starts from.
constexpr ScreenRect kNowhere{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};

// The rectangle of a box's corners taken through `toClip` (world-view-projection for a box in model space),
// widened by two pixels of a target of width x height for the rounding between this and the device's
// transform.
ScreenRect screenRectOf(const BoundingBox& box, const Matrix& toClip, int width, int height);

// Touching counts as overlapping.
bool overlaps(const ScreenRect& a, const ScreenRect& b);
// The part of the target the rectangle covers, from 0 to 1: its area on screen over the target's.
float screenShareOf(const ScreenRect& rect);
ScreenRect unite(const ScreenRect& a, const ScreenRect& b);

}  // namespace platform
