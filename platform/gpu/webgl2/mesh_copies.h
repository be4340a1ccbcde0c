// A small model's vertices and each mesh's indices repeated, copy k's vertices carrying k, and the vertex
// stage's source that adds that number to its instance: a draw of the first n copies of a mesh is one plain
// call that draws what an instanced call of n instances draws, and the rasteriser takes it as one draw.
// NOTE: SwiftShader runs an instanced call as a draw per instance, each with a draw's fixed cost across its
// threads; the copies make the instances of a small mesh the triangles of one draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// The vertex input that carries a vertex's copy number: a draw outside the copies reads it as 0.
constexpr const char* kCopyNumberName = "pl_drawCopy";

// A GLSL ES vertex stage's source (its first line the #version line) with the input declared and every
// gl_InstanceID read as gl_InstanceID plus the vertex's copy number; "" where the stage reads no instance or
// already has a name of that input's.
std::string readingCopyNumbers(const std::string& source);

}  // namespace platform
