/*
 * Flattens a model's meshes into one shared vertex array and one shared index array, with a draw
 * record for each non-empty mesh saying which slice is its own. The model's textures go in first
 * and in order, so a material's texture index still holds in the result.
 */
#include "gpu_model.h"

#include "transform.h"

namespace platform {
namespace {

const std::uint8_t kWhiteTexel[4] = {255, 255, 255, 255};

MeshMaterial meshMaterial(const ModelMaterial& m) {
    MeshMaterial out;
    out.diffuse = toFloat4(m.diffuse);
    out.ambient = toFloat4(m.ambient);
    out.specular = toFloat4(m.specular);
    out.emissive = toFloat4(m.emissive);
    out.params = {m.power, m.textureIndex >= 0 ? 1.0f : 0.0f, m.vertexColors ? 1.0f : 0.0f, 0.0f};
    return out;
}

}  // namespace

GpuModel buildGpuModel(const ModelData& data) {
    GpuModel out;
    out.vertices.reserve(data.vertexCount());
    out.indices.reserve(data.triangleCount() * 3);
    for (const ModelTexture& texture : data.textures)
        out.textures.push_back(GpuTexture{texture.path, texture.width, texture.height, texture.rgba.data()});
    const ModelMaterial fallback = defaultModelMaterial();
    int white = -1;
    for (const ModelMesh& mesh : data.meshes) {
        if (mesh.indices.empty()) continue;
        const ModelMaterial& material =
            mesh.materialIndex >= 0 ? data.materials[static_cast<std::size_t>(mesh.materialIndex)] : fallback;
        GpuMesh draw;
        draw.firstIndex = static_cast<std::uint32_t>(out.indices.size());
        draw.indexCount = static_cast<std::uint32_t>(mesh.indices.size());
        // Indices are copied unchanged, counted from their own mesh's first vertex, so the draw
        // has to add this offset: after a mesh of 24 vertices, the next one's index 0 means vertex
        // 24.
        draw.baseVertex = static_cast<std::int32_t>(out.vertices.size());
        draw.cull = material.doubleSided ? CullMode::None : CullMode::Back;
        // Added at most once, by the first untextured mesh that is drawn, and behind the model's
        // own textures: with 3 of those it becomes number 3.
        if (material.textureIndex < 0 && white < 0) {
            white = static_cast<int>(out.textures.size());
            out.textures.push_back(GpuTexture{"(white)", 1, 1, kWhiteTexel});
        }
        draw.textureIndex = static_cast<std::uint32_t>(material.textureIndex >= 0 ? material.textureIndex : white);
        draw.textured = material.textureIndex >= 0;
        draw.material = meshMaterial(material);
        out.meshes.push_back(draw);
        out.vertices.insert(out.vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
        out.indices.insert(out.indices.end(), mesh.indices.begin(), mesh.indices.end());
    }
    return out;
}

}  // namespace platform
