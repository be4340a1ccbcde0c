// Face and corner normals. A face's normal follows its point order (clockwise seen from the front in the
// left-handed world), from Newell's method so that n-gons that are not quite flat still get one direction.
//
// Smoothing: with shading 0 every corner takes its face's normal. Otherwise a corner takes the normalised
// sum of the normals of the faces around its vertex that lie within the facet angle (degrees) of its own
// face, its own face included; faces beyond the angle keep a hard edge.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mqo_document.h"

namespace platform::mqo {

// Unit normal per face; {0, 0, 0} for a face with no area (which is then not drawn).
void computeFaceNormals(const MqoObject& object, std::vector<Vec3>* normals);

// The faces around each vertex, as offsets into one list (faces with no area left out).
struct VertexFaces {
    std::vector<std::uint32_t> offsets;  // vertex count + 1
    std::vector<std::uint32_t> faces;
};
void collectVertexFaces(const MqoObject& object, const std::vector<Vec3>& faceNormals, VertexFaces* out);

class CornerSmoother {
public:
    CornerSmoother(const std::vector<Vec3>& faceNormals, const VertexFaces& vertexFaces, float facetDegrees)
        : faceNormals_(faceNormals),
          vertexFaces_(vertexFaces),
          minCos_(std::cos(static_cast<double>(facetDegrees) * 3.14159265358979323846 / 180.0) - 1e-6) {}

    // `work` counts the comparisons made; past `workLimit` (or around a vertex with too many faces) the
    // corner keeps its face's normal.
    Vec3 cornerNormal(std::uint32_t vertex, std::uint32_t face, std::size_t* work, std::size_t workLimit) const;

private:
    const std::vector<Vec3>& faceNormals_;
    const VertexFaces& vertexFaces_;
    double minCos_;
};

}  // namespace platform::mqo
