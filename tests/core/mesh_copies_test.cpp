// The browser device's copies of a small model (a plain call of them draws what an instanced call draws) and
// the vertex stage's source that reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/webgl2/mesh_copies.h"

namespace {

using platform::MeshCopies;
using platform::MeshRange;
using platform::ModelVertex;

// The vertex's number goes into its x, so a copied vertex shows which source vertex it came from.
std::vector<ModelVertex> numberedVertices(std::size_t count) {
    std::vector<ModelVertex> vertices(count);
    for (std::size_t i = 0; i < count; ++i) vertices[i].position[0] = static_cast<float>(i);
    return vertices;
}

TEST(MeshCopies, EachCopyOfAMeshIndexesItsOwnVerticesWhichCarryItsNumber) {
    // Two meshes of one model: a triangle, and a quad that shares a vertex with it.
    const std::vector<ModelVertex> vertices = numberedVertices(5);
    // The first three indices are the triangle, the six from index 3 on are the quad; both use
    // vertex 2.
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 3, 4, 4, 1, 2};
    MeshCopies copies;
    ASSERT_TRUE(platform::makeMeshCopies(vertices, indices, {{0, 3}, {3, 6}}, 3, &copies));

    // 5 vertices times 3 copies.
    ASSERT_EQ(copies.vertices.size(), 15u);
    ASSERT_EQ(copies.copyNumbers.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        // Whole copies follow one another: element 7 is vertex 2 (7 % 5) of copy 1 (7 / 5).
        EXPECT_EQ(copies.vertices[i].position[0], static_cast<float>(i % 5)) << i;
        EXPECT_EQ(copies.copyNumbers[i], i / 5) << i;
    }
    // The first mesh takes 3 indices times 3 copies, so the second one starts at 9.
    EXPECT_EQ(copies.firstIndex, (std::vector<std::uint32_t>{0, 9}));
    // The copies of one mesh stand side by side, each with its indices raised by 5 times its
    // number, so a single range of indices covers several copies.
    EXPECT_EQ(copies.indices, (std::vector<std::uint32_t>{0, 1, 2, 5, 6, 7, 10, 11, 12,                //
                                                          2, 3, 4, 4, 1, 2, 7, 8, 9, 9, 6, 7, 12, 13, 14, 14, 11, 12}));
}

TEST(MeshCopies, AModelTooLargeToCopyGetsNone) {
    const std::vector<std::uint32_t> indices = {0, 1, 2};
    // The vertex limit applies to the copies together: at 24 copies, one vertex more in the model
    // passes it. Copy numbers start at 0, so 256 copies end at 255, which still fits a byte.
    struct Case {
        std::size_t vertices;
        std::uint32_t copies;
        bool made;
    } const cases[] = {
        {platform::kMostCopiedVertices / 24, 24, true},
        {platform::kMostCopiedVertices / 24 + 1, 24, false},
        {3, 256, true},
        {3, 257, false},  // a copy number past its byte
        {3, 0, false},
        {0, 24, false},
    };
    for (const Case& c : cases) {
        MeshCopies copies;
        // A leftover index, so that a refusal has to empty the output and not merely leave it
        // untouched.
        copies.indices = {7};
        // A model without vertices gets an empty range, since the three indices would name nothing
        // in it.
        EXPECT_EQ(platform::makeMeshCopies(numberedVertices(c.vertices), indices, {{0, c.vertices ? 3u : 0u}},
                                           c.copies, &copies),
                  c.made)
            << c.vertices << " vertices, " << c.copies << " copies";
        if (!c.made) {
            EXPECT_TRUE(copies.vertices.empty() && copies.indices.empty() && copies.firstIndex.empty());
        }
    }
}

TEST(MeshCopies, TheVertexStageReadsEveryInstanceAsTheInstancePlusTheCopyNumber) {
    // The brackets keep the sum whole inside a larger expression. The declaration goes in after
    // the first line, because GLSL ES wants #version ahead of everything else.
    const std::string plus = "(gl_InstanceID + int(pl_drawCopy))";
    // The answer is empty when the word does not occur on its own, when the source already has a
    // pl_drawCopy, or when it has no line end.
    struct Case {
        const char* source;
        std::string expected;  // "" where nothing changes
    } const cases[] = {
        {"#version 300 es\nvoid main() { v = uint(gl_InstanceID); w = gl_InstanceID+1; }\n",
         "#version 300 es\nin highp float pl_drawCopy;\nvoid main() { v = uint(" + plus + "); w = " + plus + "+1; }\n"},
        {"#version 300 es\nint x = gl_InstanceID;",
         "#version 300 es\nin highp float pl_drawCopy;\nint x = " + plus + ";"},
        // Names that only hold the word are not the instance.
        {"#version 300 es\nint my_gl_InstanceID = 1; int gl_InstanceIDs = gl_InstanceID;",
         "#version 300 es\nin highp float pl_drawCopy;\nint my_gl_InstanceID = 1; int gl_InstanceIDs = " + plus + ";"},
        {"#version 300 es\nint my_gl_InstanceID = 1;\n", ""},
        {"#version 300 es\nvoid main() {}\n", ""},
        {"#version 300 es\nin float pl_drawCopy; int x = gl_InstanceID;", ""},
        {"no line end gl_InstanceID", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::readingCopyNumbers(c.source), c.expected) << c.source;
}

}  // namespace
