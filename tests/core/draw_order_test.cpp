// A device may issue a pass's draws grouped by state only where that cannot change the picture: draws whose
// screen rectangles do not overlap, or meshes of one convex, back-culled model, which never share a pixel.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/geometry/convex_model.h"
#include "core/frame/draw_batches.h"
#include "core/geometry/screen_rect.h"
#include "core/geometry/transform.h"

namespace {

using namespace platform;

// Every rectangle made here spans the same height, -0.1 to 0.1, so two of them overlap or not by
// their left and right edges alone.
ScreenRect rectAt(float left, float right) { return {left, -0.1f, right, 0.1f}; }

std::vector<std::uint32_t> orderOf(DrawBatches& batches) { return batches.order(); }

// Each expected order lists the draws' indices, counted from 0 as they were added. In "passing two
// groups" draw 3 goes ahead of draws 1 and 2 to join draw 0, which gives 0, 3, 1, 2. In "blocked
// by a later group" it would have to pass draw 1, which covers the same right-hand rectangle, so
// nothing moves.
TEST(DrawBatches, ADrawJoinsItsStatesGroupOnlyWhenItOverlapsNothingItGoesAheadOf) {
    struct Draw {
        std::uint64_t state;
        ScreenRect rect;
        // Draws with the same non-zero value may pass one another even where their rectangles
        // overlap, as the 7, 7, 7 case shows. Zero grants nothing: two draws that both have 0
        // still stay in order when they overlap.
        std::uint32_t apart;
    };
    struct Case {
        const char* name;
        std::vector<Draw> draws;
        std::vector<std::uint32_t> order;
    };
    // Gaps of 0.1 separate the three spans, so none of them touches another and the expected
    // orders don't depend on how shared edges are treated.
    const ScreenRect left = rectAt(-0.9f, -0.5f), middle = rectAt(-0.4f, 0.0f), right = rectAt(0.1f, 0.5f);
    // Only the draws being passed matter, not the group being joined. In "anywhere overlaps
    // everything" draw 2 overlaps draw 0 but still comes after it, and the one it passes is draw
    // 1, off to the left.
    const Case cases[] = {
        {"apart on screen: grouped", {{1, left, 0}, {2, middle, 0}, {1, right, 0}}, {0, 2, 1}},
        {"over the draw it would pass: kept in order", {{1, left, 0}, {2, middle, 0}, {1, middle, 0}}, {0, 1, 2}},
        {"passing two groups", {{1, left, 0}, {2, middle, 0}, {3, middle, 0}, {1, right, 0}}, {0, 3, 1, 2}},
        {"blocked by a later group", {{1, left, 0}, {2, right, 0}, {3, middle, 0}, {1, right, 0}}, {0, 1, 2, 3}},
        {"the same state in a row", {{1, middle, 0}, {1, middle, 0}, {2, middle, 0}}, {0, 1, 2}},
        {"meshes of one convex draw", {{1, middle, 7}, {2, middle, 7}, {1, middle, 7}}, {0, 2, 1}},
        {"but not past another draw's", {{1, middle, 7}, {2, middle, 8}, {1, middle, 7}}, {0, 1, 2}},
        {"anywhere overlaps everything", {{1, kAnywhere, 0}, {2, left, 0}, {1, right, 0}}, {0, 2, 1}},
        {"nor passes anything", {{1, left, 0}, {2, right, 0}, {1, kAnywhere, 0}}, {0, 1, 2}},
    };
    // One object serves all the cases, so clear() must forget the earlier draws, their states and
    // their rectangles, or indices from one case would show up in the next.
    DrawBatches batches(16);
    for (const Case& c : cases) {
        batches.clear();
        for (const Draw& d : c.draws) batches.add(d.state, d.rect, d.apart);
        EXPECT_EQ(orderOf(batches), c.order) << c.name;
    }
}

TEST(DrawBatches, InAPassOfThousandsOfDrawsEachIsIssuedOnce) {
    DrawBatches batches(4096);
    for (int i = 0; i < 4096; ++i) batches.add(static_cast<std::uint64_t>(i % 200), rectAt(i * 1e-3f, i * 1e-3f));
    std::vector<std::uint32_t> order = orderOf(batches);
    ASSERT_EQ(order.size(), 4096u);
    std::vector<int> seen(4096, 0);
    for (std::uint32_t index : order) ++seen[index];
    // The size check and a count of one per index together prove that the order is a permutation,
    // with no draw lost or repeated. The order itself is not tested here.
    for (int count : seen) ASSERT_EQ(count, 1);
}

// A 100-unit cube whose faces sit 300 to 400 units in front of the eye at the origin.
const Matrix kProjection = perspectiveLeftHanded(1.0f, 1.3333f, 1.0f, 1000.0f);

TEST(ScreenRect, HoldsEveryCornerOfTheBoxOnScreenAndIsAnywhereWhenTheBoxReachesTheEye) {
    const BoundingBox box{{-50, 20, 300}, {50, 120, 400}};
    const ScreenRect rect = screenRectOf(box, kProjection, 640, 480);
    for (int corner = 0; corner < 8; ++corner) {
        const Vector c = boxCorner(box, corner);
        // The corner at x 50, y 120, z 300 lands at about 0.167, 0.533, while at z 400 the same x
        // and y give 0.125, 0.4. The near face therefore sets the right and top edges.
        const float sx = c.x * 1.0f / c.z, sy = c.y * 1.3333f / c.z;  // where the device puts it
        // The comparisons are strict, so a rectangle that fits the corners exactly fails: it needs
        // some margin on all four sides.
        EXPECT_LT(rect.left, sx);
        EXPECT_GT(rect.right, sx);
        EXPECT_LT(rect.bottom, sy);
        EXPECT_GT(rect.top, sy);
    }
    // The near face is 100 / 300, or about 0.333, wide on screen, which leaves roughly 0.067 for
    // both side margins together, some 21 pixels of a 640-pixel target.
    EXPECT_LT(rect.right - rect.left, 0.4f) << "no wider than the box and its margin";
    // This box runs from behind the eye to in front of it, so dividing by depth gives no usable
    // bounds. The result must overlap even points a billion units out on either side.
    const ScreenRect reaching = screenRectOf({{-50, -50, -10}, {50, 50, 100}}, kProjection, 640, 480);
    EXPECT_TRUE(overlaps(reaching, rectAt(-1e9f, -1e9f)) && overlaps(reaching, rectAt(1e9f, 1e9f)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so a rectangle built from one could seem to overlap nothing
    // and let draws be reordered wrongly. It has to count as anywhere instead.
    EXPECT_TRUE(overlaps(screenRectOf({{nan, 0, 300}, {1, 1, 301}}, kProjection, 640, 480), rectAt(-1e9f, -1e9f)));
}

TEST(ScreenRect, ItsShareOfTheTargetCountsOnlyWhatIsOnScreenAndAllWhereItCannotBePlaced) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ScreenRect rect;
        float share;
    } const cases[] = {
        {{-1, -1, 1, 1}, 1.0f},
        {{-0.5f, -0.5f, 0.5f, 0.5f}, 0.25f},
        {{0.5f, 0.5f, 3.0f, 3.0f}, 0.0625f},  // half of it off the right and the top
        {{2.0f, 0.0f, 3.0f, 0.5f}, 0.0f},     // wholly off the target
        {kAnywhere, 1.0f},
        {kNowhere, 0.0f},
        {{nan, 0.0f, 0.5f, 0.5f}, 1.0f},
        {{-inf, -inf, -1.0f, 1.0f}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(screenShareOf(c.rect), c.share) << c.rect.left << " " << c.rect.bottom << " " << c.rect.right;
}

// Quads (four corners each, in order around the face) as two triangles each, in one back-culled mesh.
GpuModel modelOfQuads(const std::vector<std::array<std::array<float, 3>, 4>>& quads, CullMode cull = CullMode::Back) {
    GpuModel model;
    for (const auto& quad : quads) {
        // Quads never share vertices, even where their corners coincide: a cube has 24 vertices
        // and 36 indices. Code that looks for neighbouring faces in these models has to compare
        // positions, not indices.
        const auto base = static_cast<std::uint32_t>(model.vertices.size());
        for (const auto& corner : quad) {
            ModelVertex v{};
            for (int k = 0; k < 3; ++k) v.position[k] = corner[k];
            model.vertices.push_back(v);
        }
        // Both triangles start at corner 0 and run the same way round, so the quad's winding
        // carries over to each. The second quad, with base 4, gives 4, 5, 6 and 4, 6, 7.
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) model.indices.push_back(base + i);
    }
    GpuMesh mesh;
    mesh.indexCount = static_cast<std::uint32_t>(model.indices.size());
    mesh.cull = cull;
    model.meshes.push_back(mesh);
    return model;
}

using Quads = std::vector<std::array<std::array<float, 3>, 4>>;

// The six faces of the cube from (0,0,0) to (s,s,s), each wound the same way about it.
Quads cube(float s) {
    // Taken in order, the corners of each face give a right-handed normal that points out of the
    // cube. The tests below pick faces by position: 0 lies at z = 0 and 1 at z = s.
    return {{{{0, 0, 0}, {0, s, 0}, {s, s, 0}, {s, 0, 0}}}, {{{0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}}},
            {{{0, 0, 0}, {0, 0, s}, {0, s, s}, {0, s, 0}}}, {{{s, 0, 0}, {s, s, 0}, {s, s, s}, {s, 0, s}}},
            {{{0, 0, 0}, {s, 0, 0}, {s, 0, s}, {0, 0, s}}}, {{{0, s, 0}, {0, s, s}, {s, s, s}, {s, s, 0}}}};
}

Quads inverted(Quads quads) {
    // Exchanging the second and fourth corners walks the face backwards from the same start and
    // keeps the same diagonal, so only the winding changes.
    for (auto& quad : quads) std::swap(quad[1], quad[3]);
    return quads;
}

TEST(ConvexModel, OnlyAConvexSolidWoundOneWayAndCulledHasFacesThatNeverOverlap) {
    Quads dented = cube(1);
    // This was the corner at 1, 1, 1. The other two faces that meet there keep their own copies of
    // it, so just this face bends inwards.
    dented[1][2] = {0.5f, 0.5f, 0.5f};  // one corner of a face pushed inside
    Quads oneFlipped = cube(1);
    std::swap(oneFlipped[0][1], oneFlipped[0][3]);
    Quads doubled = cube(1);
    // No corner lies in front of either copy's plane, so a check of planes alone would accept this
    // model. The two side-by-side squares also share a plane but not an area, and must pass.
    doubled.push_back(doubled[0]);  // a face drawn twice
    Quads twoBoxes = cube(1);
    for (const auto& quad : cube(1)) {
        auto moved = quad;
        // The second cube spans x from 3 to 4. Each box is convex by itself, but seen along x one
        // covers the other.
        for (auto& corner : moved) corner[0] += 3;
        twoBoxes.push_back(moved);
    }
    struct Case {
        const char* name;
        GpuModel model;
        bool apart;
    };
    const Case cases[] = {
        {"cube", modelOfQuads(cube(1)), true},
        {"cube wound inwards", modelOfQuads(inverted(cube(1))), true},
        {"one square", modelOfQuads({cube(1)[0]}), true},
        {"two squares side by side in one plane",
         modelOfQuads({cube(1)[0], {{{1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 0}}}}), true},
        {"dented", modelOfQuads(dented), false},
        {"one face wound the other way", modelOfQuads(oneFlipped), false},
        {"a face drawn twice", modelOfQuads(doubled), false},
        {"two boxes", modelOfQuads(twoBoxes), false},
        {"not culled", modelOfQuads(cube(1), CullMode::None), false},
        {"no meshes", GpuModel{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(facesNeverOverlap(c.model), c.apart) << c.name;
}

}  // namespace
