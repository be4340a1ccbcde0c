#include <gtest/gtest.h>

#include "core/gpu_model.h"
#include "core/model_checks.h"

namespace {

using namespace platform;

ModelMesh triangles(int materialIndex, int count) {
    ModelMesh mesh;
    mesh.materialIndex = materialIndex;
    for (int i = 0; i < count * 3; ++i) {
        ModelVertex v{};
        v.position[0] = static_cast<float>(materialIndex * 100 + i);
        mesh.vertices.push_back(v);
        mesh.indices.push_back(static_cast<std::uint32_t>(i));
    }
    return mesh;
}

// A textured double-sided mesh, an empty mesh, a mesh with no material and an untextured one.
ModelData mixedModel() {
    ModelData model;
    ModelMaterial textured = defaultModelMaterial();
    textured.textureIndex = 0;
    textured.power = 30.0f;
    textured.vertexColors = true;
    textured.doubleSided = true;
    ModelMaterial plain = defaultModelMaterial();
    plain.diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
    model.materials = {textured, plain};
    model.textures.push_back(ModelTexture{"t.png", 2, 1, std::vector<std::uint8_t>(8, 7)});
    model.meshes = {triangles(0, 2), ModelMesh{1, {}, {}}, triangles(-1, 1), triangles(1, 1)};
    return model;
}

TEST(GpuModel, MeshesShareOneVertexAndIndexArrayWithTheirOwnRanges) {
    const ModelData data = mixedModel();
    std::string reason;
    ASSERT_TRUE(checkModelData(data, &reason)) << reason;
    const GpuModel model = buildGpuModel(data);
    ASSERT_EQ(model.meshes.size(), 3u) << "the empty mesh is left out";
    EXPECT_EQ(model.vertices.size(), 12u);
    EXPECT_EQ(model.indices.size(), 12u);
    const std::uint32_t firstIndex[] = {0, 6, 9};
    const std::int32_t baseVertex[] = {0, 6, 9};
    const float firstX[] = {0.0f, -100.0f, 100.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        const GpuMesh& mesh = model.meshes[i];
        EXPECT_EQ(mesh.firstIndex, firstIndex[i]) << i;
        EXPECT_EQ(mesh.baseVertex, baseVertex[i]) << i;
        EXPECT_EQ(mesh.indexCount, i == 0 ? 6u : 3u) << i;
        // Indices stay relative to their mesh; baseVertex finds the mesh's own vertices.
        EXPECT_EQ(model.indices[mesh.firstIndex], 0u) << i;
        EXPECT_EQ(model.vertices[static_cast<std::size_t>(mesh.baseVertex)].position[0], firstX[i]) << i;
    }
    EXPECT_EQ(model.meshes[0].cull, CullMode::None);
    EXPECT_EQ(model.meshes[1].cull, CullMode::Back);
}

TEST(GpuModel, EveryMeshNamesATextureAndUntexturedOnesShareOneWhiteTexel) {
    const ModelData data = mixedModel();
    const GpuModel model = buildGpuModel(data);
    ASSERT_EQ(model.textures.size(), 2u);
    EXPECT_EQ(model.textures[0].rgba, data.textures[0].rgba.data());
    EXPECT_EQ(model.meshes[0].textureIndex, 0u);
    EXPECT_EQ(model.meshes[1].textureIndex, 1u);
    EXPECT_EQ(model.meshes[2].textureIndex, 1u);
    // Only a mesh whose material names a texture says so: the others' white texel need not be sampled.
    EXPECT_TRUE(model.meshes[0].textured);
    EXPECT_FALSE(model.meshes[1].textured);
    EXPECT_FALSE(model.meshes[2].textured);
    const GpuTexture& white = model.textures[1];
    ASSERT_EQ(white.width * white.height, 1);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(white.rgba[c], 255);

    ModelData texturedOnly = mixedModel();
    texturedOnly.meshes.resize(1);
    EXPECT_EQ(buildGpuModel(texturedOnly).textures.size(), 1u) << "no white texel when every mesh is textured";
}

TEST(GpuModel, MaterialsArriveInTheShadersLayout) {
    const ModelData data = mixedModel();
    const GpuModel model = buildGpuModel(data);
    const MeshMaterial& textured = model.meshes[0].material;
    EXPECT_EQ(textured.params.x, 30.0f);
    EXPECT_EQ(textured.params.y, 1.0f);  // textured
    EXPECT_EQ(textured.params.z, 1.0f);  // vertex colours
    const MeshMaterial& unnamed = model.meshes[1].material;
    EXPECT_EQ(unnamed.diffuse.x, defaultModelMaterial().diffuse.r);
    EXPECT_EQ(unnamed.params.y, 0.0f);
    const MeshMaterial& plain = model.meshes[2].material;
    EXPECT_EQ(plain.diffuse.y, 0.5f);
    EXPECT_EQ(plain.diffuse.z, 0.75f);
}

}  // namespace
