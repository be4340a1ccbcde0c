// A small model's vertices and each mesh's indices repeated, copy k's vertices carrying k: a draw of the first n
// copies of a mesh is one draw call of n instances that the rasteriser takes as one draw. SwiftShader splits
// an instanced call into a draw per instance, each with the fixed cost of a draw across its threads; the copies
// turn the instances of a box's face into the triangles of one draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/model/model_data.h"

namespace platform {

struct MeshRange {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
};

struct MeshCopies {
    std::vector<ModelVertex> vertices;      // copy k's at k * the model's vertex count
    std::vector<std::uint8_t> copyNumbers;  // per vertex of `vertices`
    std::vector<std::uint32_t> indices;     // per mesh, its copies one after another, each into its own vertices
    std::vector<std::uint32_t> firstIndex;  // per mesh, where its copies start in `indices`
};

// At most this many vertices are made, so that the copies stay small; a larger model gets none.
constexpr std::size_t kMostCopiedVertices = 16384;

// `copies` copies of `vertices` and of each range of `indices` (already offset into `vertices`); false, with
// `out` empty, where the copies would pass kMostCopiedVertices or a copy number would not fit its byte.
bool makeMeshCopies(const std::vector<ModelVertex>& vertices, const std::vector<std::uint32_t>& indices,
                    const std::vector<MeshRange>& meshes, std::uint32_t copies, MeshCopies* out);

}  // namespace platform
