// Real files from other projects, when ../shared/fixtures/mqo is there (it is not part of this project).
#include <gtest/gtest.h>

#include <map>

#include "loader_test_support.h"

namespace mqo_test {
namespace {

// The table below fills these by position, so their order matters. A cube's {24, 12, 0, 0} is 6
// faces of 4 corners and 2 triangles each, with no materials or textures.
struct Expected {
    std::size_t vertices, triangles, materials, textures;
};

// What each file should give: quads become two triangles; mirrored objects double; corners split where
// normals differ (the cubes' 90 degree edges are beyond their 59.5 degree facet, so 24 vertices).
const std::map<std::string, Expected> kExpected = {
    {"KaizPatchX/src/main/resources/assets/minecraft/models/ModelMachine_TicketVendor.mqo", {146, 104, 1, 0}},
    {"blender-mqo/tests/python/blender_mqo_test/mqo_files/mirrored.mqo", {8, 4, 0, 0}},
    {"blender-mqo/tests/python/blender_mqo_test/mqo_files/mirrored_multiple_axes.mqo", {16, 8, 0, 0}},
    {"blender-mqo/tests/python/blender_mqo_test/mqo_files/multiple_materials.mqo", {24, 12, 2, 0}},
    {"blender-mqo/tests/python/blender_mqo_test/mqo_files/multiple_objects.mqo", {106, 92, 0, 0}},
    {"blender-mqo/tests/python/blender_mqo_test/mqo_files/scene.mqo", {0, 0, 0, 0}},
    {"blender-mqo/tests/python/blender_mqo_test/mqo_files/simple.mqo", {0, 0, 0, 0}},
    {"blender-mqo/tests/python/blender_mqo_test/mqo_files/single_material_with_materialex2.mqo", {24, 12, 1, 0}},
    {"blender-mqo/tests/python/blender_mqo_test/mqo_files/single_object.mqo", {24, 12, 0, 0}},
    {"blender-mqo/tests/python/blender_mqo_test/mqo_files/single_object.mqoz", {24, 12, 0, 0}},
    {"blender-mqo/tests/python/blender_mqo_test/mqo_files/single_object_with_bvertex.mqo", {24, 12, 0, 0}},
    {"blender-mqo/tests/python/blender_mqo_test/mqo_files/single_object_with_edge.mqo", {24, 12, 0, 0}},
    {"blender-mqo/tests/python/blender_mqo_test/mqo_files/vertexattr.mqo", {24, 12, 0, 0}},
    {"mqoparser/sample/primitive/cube.mqo", {24, 12, 0, 0}},
    {"mqoparser/sample/primitive/cube02.mqo", {24, 12, 0, 0}},
    {"mqoparser/sample/test/includexml.mqo", {24, 12, 0, 0}},
    {"webgl-metasequoia/app/models/dice.mqo", {24, 12, 1, 1}},
    {"webgl-metasequoia/app/models/isu.mqo", {528, 472, 2, 0}},
};

// Walks the whole folder tree and sorts each model file into one of three groups: the one that
// must be refused, those with known counts, and the rest, which need only load or explain
// themselves.
TEST(SharedFixtures, EveryRealFileLoadsOrIsRefusedWithAReason) {
    const std::filesystem::path root(MQO_SHARED_FIXTURE_DIR);
    // The folder is optional, so its absence skips the test instead of failing it.
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no " << root << " on this machine";
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        // The comparison is case-sensitive, so a file ending in ".MQO" would be passed over.
        if (!entry.is_regular_file() || (ext != ".mqo" && ext != ".mqoz")) continue;
        // generic_string uses forward slashes on every platform, as the keys of kExpected do.
        const std::string name = entry.path().lexically_relative(root).generic_string();
        SCOPED_TRACE(name);
        // Counted before any check, so refused and unlisted files count too.
        ++seen;
        const Loaded r = loadFile(entry.path());
        // Matched by bare file name, so its folder does not matter. The reason has to name the
        // format, not just report a failure.
        if (entry.path().filename() == "trialnoise.mqo") {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.reason.find("TrialNoise"), std::string::npos) << r.reason;
            continue;
        }
        const auto expected = kExpected.find(name);
        if (expected == kExpected.end()) {
            // A file added since: it must at least load or give a reason.
            EXPECT_TRUE(r.ok || !r.reason.empty());
            continue;
        }
        // A listed file that fails to load ends the whole test here, leaving the remaining files
        // unvisited; the count mismatches below let the loop go on.
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(r.model.vertexCount(), expected->second.vertices);
        EXPECT_EQ(r.model.triangleCount(), expected->second.triangles);
        EXPECT_EQ(r.model.materials.size(), expected->second.materials);
        EXPECT_EQ(r.model.textures.size(), expected->second.textures);
    }
    // kExpected has 18 entries, so at least 18 model files must have been met. This keeps an empty
    // or half-filled folder from passing unnoticed, though it compares numbers, not names.
    EXPECT_GE(seen, kExpected.size());
}

}  // namespace
}  // namespace mqo_test
