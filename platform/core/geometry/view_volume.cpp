#include "view_volume.h"

namespace platform {

bool outsideViewVolume(const BoundingBox& box, const Matrix& toClip) {
    // Bit p set while every corner so far is outside plane p; each corner clears the planes it is not outside.
    unsigned outsideAll = 0x3f;
    for (int corner = 0; corner < 8 && outsideAll != 0; ++corner) {
        const shader::float4 clip = transformToClip(boxCorner(box, corner), toClip);
        const float x = clip.x, y = clip.y, z = clip.z, w = clip.w;
        // NOTE: each test is false for NaN, so a corner that cannot be placed is outside no plane.
        const unsigned outside = (x < -w ? 0x01u : 0u) | (x > w ? 0x02u : 0u) | (y < -w ? 0x04u : 0u) |
                                 (y > w ? 0x08u : 0u) | (z < 0.0f ? 0x10u : 0u) | (z > w ? 0x20u : 0u);
        outsideAll &= outside;
    }
    return outsideAll != 0;
}

}  // namespace platform
