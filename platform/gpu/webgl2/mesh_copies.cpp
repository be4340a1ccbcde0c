#include "mesh_copies.h"

namespace platform {

bool makeMeshCopies(const std::vector<ModelVertex>& vertices, const std::vector<std::uint32_t>& indices,
                    const std::vector<MeshRange>& meshes, std::uint32_t copies, MeshCopies* out) {
    *out = MeshCopies{};
    if (copies == 0 || copies > 256 || vertices.empty() || vertices.size() > kMostCopiedVertices / copies) return false;
    const std::size_t count = vertices.size();
    out->vertices.reserve(count * copies);
    out->copyNumbers.reserve(count * copies);
    for (std::uint32_t k = 0; k < copies; ++k) {
        out->vertices.insert(out->vertices.end(), vertices.begin(), vertices.end());
        out->copyNumbers.insert(out->copyNumbers.end(), count, static_cast<std::uint8_t>(k));
    }
    for (const MeshRange& mesh : meshes) {
        out->firstIndex.push_back(static_cast<std::uint32_t>(out->indices.size()));
        for (std::uint32_t k = 0; k < copies; ++k) {
            const auto offset = static_cast<std::uint32_t>(k * count);
            for (std::uint32_t i = mesh.firstIndex; i < mesh.firstIndex + mesh.indexCount; ++i)
                out->indices.push_back(indices[i] + offset);
        }
    }
    return true;
}

}  // namespace platform
