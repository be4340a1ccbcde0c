/*
 * Grows an object in place by appending reflected copies of its vertices, faces and corners behind
 * the originals. Each copy is built from the original elements, not from an earlier copy, so the
 * originals keep their indices. For each copy, remap first learns where every original vertex
 * went, and the faces are then rebuilt through it. The caps are checked before anything is
 * changed, so a refused object stays as it was.
 */
#include "mirror.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "mqo_limits.h"

namespace platform::mqo {
namespace {

int bitCount(int mask) { return (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1); }

float& axisValue(Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// How close to a plane counts as on it: relative to the object's size, so that float noise in files
// written by other tools still joins.
float onPlaneTolerance(const std::vector<Vec3>& vertices) {
    // The extent is the largest absolute coordinate, not the width. An object reaching 200 gets a
    // tolerance of 0.0002; at 1 or less, the floor of 1e-6 applies.
    float extent = 0;
    for (const Vec3& v : vertices) extent = std::max({extent, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    return std::max(extent * 1e-6f, 1e-6f);
}

}  // namespace

bool applyMirror(MqoObject* object, ParseError* error) {
    if (object->mirror == MirrorKind::None || object->mirrorAxes == 0 || object->faces.empty()) return true;
    MqoObject& o = *object;
    const std::size_t baseVertices = o.vertices.size();
    const std::size_t baseFaces = o.faces.size();
    const std::size_t baseCorners = o.cornerVertex.size();
    // One copy per non-empty subset of the mirrored axes: mask 5 (x and z) has two bits, so 4 - 1
    // = 3 copies.
    const int copies = (1 << bitCount(o.mirrorAxes)) - 1;
    if (baseVertices * (copies + 1) > kMaxVertices || baseFaces * (copies + 1) > kMaxFaces ||
        baseCorners * (copies + 1) > kMaxCorners) {
        return fail(error, 0, "mirrored object would pass the vertex or face cap");
    }
    const float tolerance = onPlaneTolerance(o.vertices);
    o.vertices.reserve(baseVertices * (copies + 1));
    o.faces.reserve(baseFaces * (copies + 1));
    o.cornerVertex.reserve(baseCorners * (copies + 1));
    if (!o.cornerUv.empty()) o.cornerUv.reserve(baseCorners * (copies + 1));
    if (!o.cornerColor.empty()) o.cornerColor.reserve(baseCorners * (copies + 1));
    std::vector<std::uint32_t> remap(baseVertices);

    for (int flips = 1; flips < 8; ++flips) {
        // Keeps only subsets of the axis mask. Mask 5 runs with flips 1, 4 and 5.
        if ((flips & o.mirrorAxes) != flips) continue;
        for (std::size_t v = 0; v < baseVertices; ++v) {
            Vec3 p = o.vertices[v];
            bool onEveryPlane = true;
            for (int axis = 0; axis < 3; ++axis) {
                if (!(flips & (1 << axis))) continue;
                // Every plane of this copy has to hold the vertex. For flips 5, x = 0 is not
                // enough to share it; z must be within the tolerance too.
                onEveryPlane = onEveryPlane && std::fabs(axisValue(p, axis)) <= tolerance;
                axisValue(p, axis) = -axisValue(p, axis);
            }
            if (o.mirror == MirrorKind::Connected && onEveryPlane) {
                remap[v] = static_cast<std::uint32_t>(v);
            } else {
                remap[v] = static_cast<std::uint32_t>(o.vertices.size());
                o.vertices.push_back(p);
            }
        }
        // One reflection turns the winding round and a second turns it back, so only odd counts
        // need reversing.
        const bool reverse = bitCount(flips) % 2 == 1;
        for (std::size_t f = 0; f < baseFaces; ++f) {
            const MqoFace face = o.faces[f];
            const std::size_t first = o.cornerVertex.size();
            for (std::uint32_t k = 0; k < face.cornerCount; ++k) {
                // Reversed: the first point stays first and the others run backwards.
                const std::uint32_t source = face.firstCorner + (reverse && k ? face.cornerCount - k : k);
                o.cornerVertex.push_back(remap[o.cornerVertex[source]]);
                // UV and colour arrays run parallel to cornerVertex, so each that is in use must
                // grow with it.
                if (!o.cornerUv.empty()) o.cornerUv.push_back(o.cornerUv[source]);
                if (!o.cornerColor.empty()) o.cornerColor.push_back(o.cornerColor[source]);
            }
            o.faces.push_back({static_cast<std::uint32_t>(first), face.cornerCount, face.material});
        }
    }
    return true;
}

}  // namespace platform::mqo
