/*
 * Turns checked model data into shared vertex and index arrays plus a list of draws. buildGpuModel
 * walks the meshes in order, resolves each one's material and texture, splits its triangles into
 * runs through partStarts and facingOf, and emits one GpuMesh per run. The textures it lists point
 * into the model's pixels, so untextureOversized, which replaces pixels, has to run before it and
 * not after.
 */
#include "gpu_model.h"

#include <cmath>

#include "../geometry/transform.h"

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

// Which of the six axis directions a triangle's vertex normals lean towards most; 6 when they cancel out.
int facingOf(const ModelMesh& mesh, std::size_t firstIndex) {
    // The sum is not normalised, since only its largest component and that one's sign count. A sum
    // of (0, -2, 1) picks axis 1 and returns 1 * 2 + 1 = 3; on a tie the lower axis stays.
    float sum[3] = {0, 0, 0};
    for (std::size_t i = firstIndex; i < firstIndex + 3; ++i)
        for (int k = 0; k < 3; ++k) sum[k] += mesh.vertices[mesh.indices[i]].normal[k];
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(sum[k]) > std::fabs(sum[axis])) axis = k;
    if (sum[axis] == 0.0f) return 6;
    return axis * 2 + (sum[axis] < 0.0f ? 1 : 0);
}

// Where each part of the mesh starts, in indices; the mesh whole when it turns more often than that.
std::vector<std::uint32_t> partStarts(const ModelMesh& mesh) {
    // Offsets are within this mesh, which must hold at least one triangle because the first facing
    // is read before the loop. A box listed face by face, two triangles each, gives 0, 6, 12, 18,
    // 24, 30.
    std::vector<std::uint32_t> starts{0};
    int facing = facingOf(mesh, 0);
    for (std::size_t i = 3; i < mesh.indices.size(); i += 3) {
        const int next = facingOf(mesh, i);
        if (next == facing) continue;
        if (starts.size() == kMaxMeshParts) return {0};
        starts.push_back(static_cast<std::uint32_t>(i));
        facing = next;
    }
    return starts;
}

}  // namespace

GpuModel buildGpuModel(const ModelData& data) {
    GpuModel out;
    out.vertices.reserve(data.vertexCount());
    out.indices.reserve(data.triangleCount() * 3);
    // Copied first and in order, so a material's texture index also fits this list; the white
    // texel goes behind them.
    for (const ModelTexture& texture : data.textures)
        out.textures.push_back(GpuTexture{texture.path, texture.width, texture.height, texture.rgba.data()});
    const ModelMaterial fallback = defaultModelMaterial();
    int white = -1;
    for (const ModelMesh& mesh : data.meshes) {
        if (mesh.indices.empty()) continue;
        const ModelMaterial& material =
            mesh.materialIndex >= 0 ? data.materials[static_cast<std::size_t>(mesh.materialIndex)] : fallback;
        GpuMesh draw;
        // Read before this mesh's vertices are appended, so it counts those of earlier meshes and
        // the indices can be copied unchanged.
        draw.baseVertex = static_cast<std::int32_t>(out.vertices.size());
        draw.cull = material.doubleSided ? CullMode::None : CullMode::Back;
        // Added at most once, by the first drawn mesh that needs it, and shared by later ones.
        if (material.textureIndex < 0 && white < 0) {
            white = static_cast<int>(out.textures.size());
            out.textures.push_back(GpuTexture{"(white)", 1, 1, kWhiteTexel});
        }
        draw.textureIndex = static_cast<std::uint32_t>(material.textureIndex >= 0 ? material.textureIndex : white);
        draw.textured = material.textureIndex >= 0;
        draw.material = meshMaterial(material);
        const std::uint32_t first = static_cast<std::uint32_t>(out.indices.size());
        const std::uint32_t count = static_cast<std::uint32_t>(mesh.indices.size());
        const std::vector<std::uint32_t> starts = partStarts(mesh);
        for (std::size_t part = 0; part < starts.size(); ++part) {
            draw.firstIndex = first + starts[part];
            // A part ends where the next begins, the last at the mesh's end: with 36 indices and a
            // last start of 30 it draws 6.
            draw.indexCount = (part + 1 < starts.size() ? starts[part + 1] : count) - starts[part];
            out.meshes.push_back(draw);
        }
        out.vertices.insert(out.vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
        out.indices.insert(out.indices.end(), mesh.indices.begin(), mesh.indices.end());
    }
    return out;
}

void untextureOversized(ModelData* data, int maxSide, std::vector<std::string>* warnings) {
    for (std::size_t t = 0; t < data->textures.size(); ++t) {
        ModelTexture& texture = data->textures[t];
        if (texture.width <= maxSide && texture.height <= maxSide) continue;
        warnings->push_back("texture " + texture.path + " is " + std::to_string(texture.width) + "x" +
                            std::to_string(texture.height) + " pixels, larger than the " + std::to_string(maxSide) +
                            " the graphics device takes; its materials are drawn untextured");
        for (ModelMaterial& material : data->materials)
            if (material.textureIndex == static_cast<int>(t)) material.textureIndex = -1;
        // Nothing names it now; a texel keeps the model's texture indices as they are.
        texture.width = texture.height = 1;
        texture.rgba.assign(4, 0xFF);
        texture.rgba.shrink_to_fit();
    }
}

}  // namespace platform
