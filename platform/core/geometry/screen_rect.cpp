#include "screen_rect.h"

#include <algorithm>

namespace platform {
namespace {

constexpr float kMarginPixels = 2.0f;
// Corners closer to the eye's plane than this (in clip w) project too far out to bound anything.
constexpr float kLeastW = 1.0e-6f;

}  // namespace

ScreenRect screenRectOf(const BoundingBox& box, const Matrix& toClip, int width, int height) {
    if (width <= 0 || height <= 0) return kAnywhere;
    ScreenRect rect = kNowhere;
    for (int corner = 0; corner < 8; ++corner) {
        const shader::float4 clip = transformToClip(boxCorner(box, corner), toClip);
        // NOTE: also false for NaN: a corner that cannot be placed leaves the draw anywhere.
        if (!(clip.w > kLeastW)) return kAnywhere;
        const float x = clip.x / clip.w;
        const float y = clip.y / clip.w;
        if (!(x == x && y == y)) return kAnywhere;
        rect = {std::min(rect.left, x), std::min(rect.bottom, y), std::max(rect.right, x), std::max(rect.top, y)};
    }
    const float marginX = kMarginPixels * 2.0f / static_cast<float>(width);
    const float marginY = kMarginPixels * 2.0f / static_cast<float>(height);
    return {rect.left - marginX, rect.bottom - marginY, rect.right + marginX, rect.top + marginY};
}

bool overlaps(const ScreenRect& a, const ScreenRect& b) {
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

float screenShareOf(const ScreenRect& rect) {
    const float width = std::min(rect.right, 1.0f) - std::max(rect.left, -1.0f);
    const float height = std::min(rect.top, 1.0f) - std::max(rect.bottom, -1.0f);
    if (!(width == width && height == height)) return 1.0f;  // a rectangle that cannot be placed: anywhere
    return width > 0.0f && height > 0.0f ? width * height / 4.0f : 0.0f;
}

ScreenRect unite(const ScreenRect& a, const ScreenRect& b) {
    return {std::min(a.left, b.left), std::min(a.bottom, b.bottom), std::max(a.right, b.right),
            std::max(a.top, b.top)};
}

}  // namespace platform
