// Cuts a face of n points into n - 2 triangles that keep its point order (so its winding). Convex faces
// are cut as a fan; concave ones by ear clipping in the face's own plane, since a fan from the first point
// would cover area outside the face.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vec_math.h"

namespace platform::mqo {

struct TriangulationScratch {
    std::vector<double> x, y;
    std::vector<std::uint32_t> prev, next;
};

// `points` are the face's positions in order and `normal` its (non-zero) Newell normal. Appends triples of
// positions in 0..n-1 to `triangles`. `work` counts the steps taken; when it passes `workLimit` the face is
// cut as a fan instead.
void triangulateFace(const DVec3* points, std::size_t count, DVec3 normal, std::vector<std::uint32_t>* triangles,
                     TriangulationScratch* scratch, std::size_t* work, std::size_t workLimit);

}  // namespace platform::mqo
