/*
 * Computes one flat normal per face and blends these into corner normals. A zero vector marks a
 * face without usable area: computeFaceNormals writes it, collectVertexFaces leaves such faces out
 * of the per-vertex lists, and the assembler does not draw them. cornerNormal needs both results,
 * so the two functions have to run in that order on the same, already mirrored object.
 */
#include "normals.h"

#include <cmath>

#include "mqo_limits.h"

namespace platform::mqo {

void computeFaceNormals(const MqoObject& object, std::vector<Vec3>* normals) {
    normals->resize(object.faces.size());
    for (std::size_t f = 0; f < object.faces.size(); ++f) {
        const MqoFace& face = object.faces[f];
        const std::uint32_t* corners = object.cornerVertex.data() + face.firstCorner;
        // Relative to the first point, so large coordinates do not swamp small faces.
        const DVec3 origin = toDouble(object.vertices[corners[0]]);
        // Sums the cross products of neighbouring points, which gives a vector of twice the face's
        // area; this holds for concave faces too, as backward parts subtract. A unit square adds 1
        // at k = 2 and 1 at k = 3, so its length is 2.
        DVec3 sum{0, 0, 0};
        DVec3 previous{0, 0, 0};
        for (std::uint32_t k = 1; k <= face.cornerCount; ++k) {
            const DVec3 p = k == face.cornerCount ? DVec3{0, 0, 0} : toDouble(object.vertices[corners[k]]) - origin;
            sum = sum + cross(previous, p);
            previous = p;
        }
        const double len = length(sum);
        // NOTE: the cut-off is relative to the face's size; an absolute one would drop small, valid faces.
        double extent = 0;
        for (std::uint32_t k = 1; k < face.cornerCount; ++k) {
            extent = std::fmax(extent, length(toDouble(object.vertices[corners[k]]) - origin));
        }
        // The length is an area, hence the squared extent. Written as a negated test so that NaN,
        // and a face whose points all coincide (0 > 0), also end up as zero.
        if (!(len > extent * extent * 1e-12)) {
            (*normals)[f] = {0, 0, 0};
            continue;
        }
        (*normals)[f] = {static_cast<float>(sum.x / len), static_cast<float>(sum.y / len),
                         static_cast<float>(sum.z / len)};
    }
}

void collectVertexFaces(const MqoObject& object, const std::vector<Vec3>& faceNormals, VertexFaces* out) {
    // Counts are stored one slot up so that the running sum turns them into start positions:
    // counts 2, 1, 3 become offsets 0, 2, 3, 6, and vertex v owns the range from offsets[v] to
    // offsets[v + 1].
    out->offsets.assign(object.vertices.size() + 1, 0);
    for (std::size_t f = 0; f < object.faces.size(); ++f) {
        const Vec3& n = faceNormals[f];
        if (n.x == 0 && n.y == 0 && n.z == 0) continue;
        const MqoFace& face = object.faces[f];
        for (std::uint32_t k = 0; k < face.cornerCount; ++k)
            ++out->offsets[object.cornerVertex[face.firstCorner + k] + 1];
    }
    for (std::size_t v = 0; v < object.vertices.size(); ++v) out->offsets[v + 1] += out->offsets[v];
    out->faces.resize(out->offsets.back());
    // A moving copy of the starts, since offsets itself must survive the filling.
    std::vector<std::uint32_t> fill(out->offsets.begin(), out->offsets.end() - 1);
    for (std::size_t f = 0; f < object.faces.size(); ++f) {
        const Vec3& n = faceNormals[f];
        // Must skip exactly the faces the counting pass skipped, or the entries would run into the
        // next vertex's range.
        if (n.x == 0 && n.y == 0 && n.z == 0) continue;
        const MqoFace& face = object.faces[f];
        for (std::uint32_t k = 0; k < face.cornerCount; ++k) {
            out->faces[fill[object.cornerVertex[face.firstCorner + k]]++] = static_cast<std::uint32_t>(f);
        }
    }
}

Vec3 CornerSmoother::cornerNormal(std::uint32_t vertex, std::uint32_t face, std::size_t* work,
                                  std::size_t workLimit) const {
    const Vec3 own = faceNormals_[face];
    const std::uint32_t begin = vertexFaces_.offsets[vertex], end = vertexFaces_.offsets[vertex + 1];
    // The budget is tested before this fan is added, so it can be overrun by at most one fan of
    // kMaxSmoothFan faces.
    if (end - begin > kMaxSmoothFan || *work > workLimit) return own;
    *work += end - begin;
    double sx = 0, sy = 0, sz = 0;
    for (std::uint32_t i = begin; i < end; ++i) {
        const Vec3 n = faceNormals_[vertexFaces_.faces[i]];
        // Both normals have unit length, so the dot product is the cosine of the angle between
        // them; a smaller cosine means a sharper edge.
        const double c = double(n.x) * own.x + double(n.y) * own.y + double(n.z) * own.z;
        if (c < minCos_) continue;
        // Each accepted face counts equally, whatever its area.
        sx += n.x, sy += n.y, sz += n.z;
    }
    const double len = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (!(len > 1e-6)) return own;  // opposite faces cancelling out
    return {static_cast<float>(sx / len), static_cast<float>(sy / len), static_cast<float>(sz / len)};
}

}  // namespace platform::mqo
