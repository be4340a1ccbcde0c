/*
 * Builds small models in memory, turns them into the form the graphics device draws from, and
 * checks the result. The first tests look at the shared vertex and index arrays, the textures and
 * the material constants; the later ones at how a mesh is cut into parts where its triangles turn
 * to face another axis direction. Most models pass through checkModelData before buildGpuModel, so
 * a bad fixture fails there with a reason. One helper walks the parts of a mesh and is shared by
 * the tests of that cutting.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/model/gpu_model.h"
#include "core/model/model_checks.h"

namespace {

using namespace platform;

ModelMesh triangles(int materialIndex, int count) {
    ModelMesh mesh;
    mesh.materialIndex = materialIndex;
    for (int i = 0; i < count * 3; ++i) {
        ModelVertex v{};
        // The x value marks the mesh a vertex came from: material -1 starts at -100, material 0 at
        // 0 and material 1 at 100. The tests read it back to see that a base vertex lands in the
        // right mesh.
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
    // Two texels by one at four bytes each make the 8 bytes given here; the pixel data has to
    // match the size.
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
    // Six vertices in the first mesh and three in each of the others put the starts at 0, 0 + 6
    // and 6 + 3, and the total at 12. The empty mesh adds nothing. Indices and vertices run alike
    // because no vertex is shared.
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
    // The double-sided material turns culling off; the mesh without a material gets the default
    // one, which culls back faces.
    EXPECT_EQ(model.meshes[0].cull, CullMode::None);
    EXPECT_EQ(model.meshes[1].cull, CullMode::Back);
}

TEST(GpuModel, EveryMeshNamesATextureAndUntexturedOnesShareOneWhiteTexel) {
    const ModelData data = mixedModel();
    const GpuModel model = buildGpuModel(data);
    ASSERT_EQ(model.textures.size(), 2u);
    // This compares addresses, not pixels: the built texture points into the ModelData, which must
    // therefore outlive the GpuModel.
    EXPECT_EQ(model.textures[0].rgba, data.textures[0].rgba.data());
    EXPECT_EQ(model.meshes[0].textureIndex, 0u);
    // The white texel comes after the model's own textures, so with one texture it has index 1,
    // and both untextured meshes use that same entry.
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
    // Only the first mesh, the textured one, is left.
    texturedOnly.meshes.resize(1);
    EXPECT_EQ(buildGpuModel(texturedOnly).textures.size(), 1u) << "no white texel when every mesh is textured";
}

TEST(GpuModel, MaterialsArriveInTheShadersLayout) {
    const ModelData data = mixedModel();
    const GpuModel model = buildGpuModel(data);
    const MeshMaterial& textured = model.meshes[0].material;
    // The shader reads these by position: x is the specular power, y is 1 with a texture and 0
    // without, z is 1 when vertex colours are used.
    EXPECT_EQ(textured.params.x, 30.0f);
    EXPECT_EQ(textured.params.y, 1.0f);  // textured
    EXPECT_EQ(textured.params.z, 1.0f);  // vertex colours
    const MeshMaterial& unnamed = model.meshes[1].material;
    // Material index -1 names no material, so the values must come from the default one and not
    // from an entry of the list.
    EXPECT_EQ(unnamed.diffuse.x, defaultModelMaterial().diffuse.r);
    EXPECT_EQ(unnamed.params.y, 0.0f);
    const MeshMaterial& plain = model.meshes[2].material;
    EXPECT_EQ(plain.diffuse.y, 0.5f);
    EXPECT_EQ(plain.diffuse.z, 0.75f);
}

using Normal = std::array<float, 3>;
using Triangle = std::array<Normal, 3>;  // its vertex normals

Triangle flat(Normal n) { return {n, n, n}; }

const Normal kRight{1, 0, 0}, kLeft{-1, 0, 0}, kUp{0, 1, 0}, kDown{0, -1, 0}, kFar{0, 0, 1}, kNear{0, 0, -1};

// One triangle per entry, each with vertices of its own.
ModelMesh facingMesh(int materialIndex, const std::vector<Triangle>& triangles) {
    ModelMesh mesh;
    mesh.materialIndex = materialIndex;
    for (const Triangle& t : triangles)
        for (const Normal& n : t) {
            ModelVertex v{};
            // A running number as x keeps the vertices apart from one another.
            v.position[0] = static_cast<float>(mesh.vertices.size());
            // Normal must be as large as the vertex's own normal, since the size copied is taken
            // from the destination.
            std::memcpy(v.normal, n.data(), sizeof v.normal);
            // The index is taken before the vertex is added, while the size is still that vertex's
            // own number. Swapped, each index would point one too far.
            mesh.indices.push_back(static_cast<std::uint32_t>(mesh.vertices.size()));
            mesh.vertices.push_back(v);
        }
    return mesh;
}

// Material 0 is double-sided and material 1 is not, so a mesh's cull mode also tells which
// material its parts were given.
ModelData modelOf(std::vector<ModelMesh> meshes) {
    ModelData model;
    ModelMaterial shiny = defaultModelMaterial();
    shiny.power = 30.0f;
    shiny.doubleSided = true;
    ModelMaterial red = defaultModelMaterial();
    red.diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    model.materials = {shiny, red};
    model.meshes = std::move(meshes);
    return model;
}

// Compared byte by byte, so even 0 and -0 count as different; a part's material has to be an exact
// copy.
bool sameMaterial(const MeshMaterial& a, const MeshMaterial& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The parts of one mesh follow each other without a gap and draw its indices in their order.
void expectPartsCover(const GpuModel& model, std::size_t firstPart, std::size_t parts, std::uint32_t firstIndex,
                      std::uint32_t indexCount) {
    // This guards the indexing below. A failed ASSERT leaves only this helper, and the calling
    // test goes on.
    ASSERT_LE(firstPart + parts, model.meshes.size());
    std::uint32_t next = firstIndex;
    for (std::size_t i = firstPart; i < firstPart + parts; ++i) {
        const GpuMesh& part = model.meshes[i];
        EXPECT_EQ(part.firstIndex, next) << "part " << i;
        EXPECT_GT(part.indexCount, 0u) << "part " << i;
        EXPECT_EQ(part.indexCount % 3, 0u) << "part " << i;
        EXPECT_EQ(part.baseVertex, model.meshes[firstPart].baseVertex) << "part " << i;
        EXPECT_EQ(part.cull, model.meshes[firstPart].cull) << "part " << i;
        EXPECT_EQ(part.textureIndex, model.meshes[firstPart].textureIndex) << "part " << i;
        EXPECT_EQ(part.textured, model.meshes[firstPart].textured) << "part " << i;
        EXPECT_TRUE(sameMaterial(part.material, model.meshes[firstPart].material)) << "part " << i;
        // The next start is taken from the part itself, so one misplaced part is reported once and
        // does not make all the later ones fail.
        next = part.firstIndex + part.indexCount;
    }
    EXPECT_EQ(next, firstIndex + indexCount);
}

TEST(GpuModel, ABoxGivesOnePartPerFaceInTheMeshsOrderWithItsMaterial) {
    // Two triangles a face; one vertex normal of the first face leans, as a smoothed edge's would.
    const Triangle leaning{{{0.8f, 0.6f, 0.0f}, kRight, kRight}};
    // The leaning triangle's normals add up to (2.8, 0.6, 0). Its largest component is still x, so
    // it joins the other right-facing triangle, and twelve triangles give six parts of 6 indices.
    const ModelData data = modelOf({facingMesh(0, {leaning, flat(kRight), flat(kLeft), flat(kLeft), flat(kUp),
                                                   flat(kUp), flat(kDown), flat(kDown), flat(kFar), flat(kFar),
                                                   flat(kNear), flat(kNear)})});
    std::string reason;
    ASSERT_TRUE(checkModelData(data, &reason)) << reason;
    const GpuModel model = buildGpuModel(data);
    ASSERT_EQ(model.meshes.size(), 6u);
    expectPartsCover(model, 0, 6, 0, 36);
    for (const GpuMesh& part : model.meshes) EXPECT_EQ(part.indexCount, 6u);
    EXPECT_EQ(model.meshes[0].cull, CullMode::None);
    EXPECT_EQ(model.meshes[0].material.params.x, 30.0f);
    EXPECT_EQ(model.indices.size(), 36u) << "the parts share the mesh's indices";
    EXPECT_EQ(model.vertices.size(), 36u);
}

struct PartCase {
    const char* name;
    std::vector<Triangle> triangles;
    std::vector<std::uint32_t> partStarts;  // in triangles
};

// GoogleTest finds this by its name and prints a failing case by its label rather than as raw
// bytes.
void PrintTo(const PartCase& c, std::ostream* out) { *out << c.name; }

class GpuModelParts : public ::testing::TestWithParam<PartCase> {};

TEST_P(GpuModelParts, SplitWhereTheFacingTurns) {
    const PartCase& c = GetParam();
    const ModelData data = modelOf({facingMesh(1, c.triangles)});
    std::string reason;
    ASSERT_TRUE(checkModelData(data, &reason)) << reason;
    const GpuModel model = buildGpuModel(data);
    ASSERT_EQ(model.meshes.size(), c.partStarts.size());
    for (std::size_t i = 0; i < c.partStarts.size(); ++i)
        EXPECT_EQ(model.meshes[i].firstIndex, 3 * c.partStarts[i]) << "part " << i;
    // The starts alone would not show a last part that ends too early, so the coverage up to the
    // final index is checked as well.
    expectPartsCover(model, 0, model.meshes.size(), 0, static_cast<std::uint32_t>(3 * c.triangles.size()));
}

// Three unit normals that sum to exactly zero: they lean towards no direction.
const float kHalfRoot3 = 0.8660254f;
const Triangle kCancelling{{{1, 0, 0}, {-0.5f, kHalfRoot3, 0}, {-0.5f, -kHalfRoot3, 0}}};

// A mesh is cut at each change of facing, but only while that gives at most six parts: six runs
// are split, seven stay whole. In the summed case the first triangle adds up to (2.2, 1.6, 0) and
// faces right like the second, while the third gives (1.2, 2.6, 0) and faces up, so the parts
// start at triangles 0 and 2. Triangles whose normals cancel count as a facing of their own: two
// of them between right-facing ones make the starts 0, 1 and 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, GpuModelParts,
    ::testing::Values(
        PartCase{"one_facing_stays_whole", {flat(kUp), flat(kUp), flat(kUp)}, {0}},
        // Runs, not directions: a facing met again starts a part of its own.
        PartCase{"six_runs", {flat(kRight), flat(kLeft), flat(kRight), flat(kLeft), flat(kRight), flat(kLeft)},
                 {0, 1, 2, 3, 4, 5}},
        PartCase{"seven_runs_stay_whole",
                 {flat(kRight), flat(kLeft), flat(kRight), flat(kLeft), flat(kRight), flat(kLeft), flat(kRight)},
                 {0}},
        PartCase{"opposite_signs_of_one_axis", {flat(kFar), flat(kFar), flat(kNear)}, {0, 2}},
        // The sum of the vertex normals decides: two of the first triangle's lean up, yet with the third they
        // lean right.
        PartCase{"the_largest_component_of_the_sum",
                 {Triangle{{{0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}, {1, 0, 0}}}, flat(kRight),
                  Triangle{{{0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}, {0, 1, 0}}}},
                 {0, 2}},
        PartCase{"normals_that_cancel_face_their_own_way", {flat(kRight), kCancelling, kCancelling, flat(kRight)},
                 {0, 1, 3}},
        PartCase{"only_cancelling_normals", {kCancelling, kCancelling}, {0}}),
    [](const ::testing::TestParamInfo<PartCase>& info) { return std::string(info.param.name); });

// The last two meshes share a material and meet facing down, and they stay apart as well. Parts 0
// and 1 belong to the first mesh, 2 and 3 to the second, 4 to the third.
TEST(GpuModel, PartsNeverSpanTwoMeshes) {
    // The first mesh ends facing up and the second starts so: still two parts, one in each mesh.
    const ModelData data = modelOf({facingMesh(0, {flat(kRight), flat(kUp)}), facingMesh(1, {flat(kUp), flat(kDown)}),
                                    facingMesh(1, {flat(kDown)})});
    std::string reason;
    ASSERT_TRUE(checkModelData(data, &reason)) << reason;
    const GpuModel model = buildGpuModel(data);
    ASSERT_EQ(model.meshes.size(), 5u);
    expectPartsCover(model, 0, 2, 0, 6);
    expectPartsCover(model, 2, 2, 6, 6);
    expectPartsCover(model, 4, 1, 12, 3);
    // Parts of one mesh keep its base vertex and differ only in their index range: part 1 starts
    // at index 3 but still counts its vertices from 0.
    EXPECT_EQ(model.meshes[1].baseVertex, 0);
    EXPECT_EQ(model.meshes[2].baseVertex, 6);
    EXPECT_EQ(model.meshes[4].baseVertex, 12);
    EXPECT_EQ(model.meshes[1].cull, CullMode::None);
    EXPECT_EQ(model.meshes[2].cull, CullMode::Back);
    EXPECT_EQ(model.meshes[2].material.diffuse.y, 0.0f) << "the second mesh's own material";
}

}  // namespace
