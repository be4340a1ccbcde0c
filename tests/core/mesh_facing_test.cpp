// A mesh part is left out of a draw only when every triangle of it would be culled: one plane, one winding,
// and the eye behind it by more than rounding.
#include <gtest/gtest.h>

#include <vector>

#include "core/geometry/mesh_facing.h"

namespace {

using namespace platform;

// One mesh of the given triangles (three corners each), in a model of its own.
GpuModel modelOf(const std::vector<std::vector<float>>& corners) {
    GpuModel model;
    for (const std::vector<float>& c : corners) {
        ModelVertex v{};
        v.position[0] = c[0];
        v.position[1] = c[1];
        v.position[2] = c[2];
        model.indices.push_back(static_cast<std::uint32_t>(model.vertices.size()));
        model.vertices.push_back(v);
    }
    GpuMesh mesh;
    mesh.indexCount = static_cast<std::uint32_t>(model.indices.size());
    model.meshes.push_back(mesh);
    return model;
}

// A square in the plane z = 5, wound clockwise as seen from -z: its front faces the eye at the origin.
const std::vector<std::vector<float>> kFrontSquare = {{0, 0, 5}, {0, 1, 5}, {1, 0, 5},
                                                      {1, 0, 5}, {0, 1, 5}, {1, 1, 5}};

TEST(MeshFacing, ATriangleWoundClockwiseOnScreenFacesTheEyeInFrontOfIt) {
    const GpuModel model = modelOf(kFrontSquare);
    const FacingPlane plane = meshFacingPlane(model, model.meshes[0]);
    ASSERT_TRUE(plane.planar);
    EXPECT_FALSE(facesAwayFromEye(plane, {0.5f, 0.5f, 0.0f}));   // in front: drawn
    EXPECT_TRUE(facesAwayFromEye(plane, {0.5f, 0.5f, 10.0f}));   // behind: culled
    EXPECT_FALSE(facesAwayFromEye(plane, {3.0f, -2.0f, 5.0f}));  // in the plane: left to the rasterizer
    EXPECT_FALSE(facesAwayFromEye(FacingPlane{}, {0.5f, 0.5f, 10.0f})) << "nothing known: drawn";
}

TEST(MeshFacing, OnlyOnePlaneWithOneWindingIsPlanar) {
    struct Case {
        const char* name;
        std::vector<std::vector<float>> corners;
        bool planar;
    };
    const Case cases[] = {
        {"square", kFrontSquare, true},
        {"with a degenerate triangle", {{0, 0, 5}, {0, 1, 5}, {1, 0, 5}, {2, 2, 9}, {2, 2, 9}, {3, 3, 1}}, true},
        {"folded", {{0, 0, 5}, {0, 1, 5}, {1, 0, 5}, {1, 0, 5}, {0, 1, 5}, {1, 1, 6}}, false},
        {"two windings", {{0, 0, 5}, {0, 1, 5}, {1, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}}, false},
        {"parallel planes", {{0, 0, 5}, {0, 1, 5}, {1, 0, 5}, {0, 0, 6}, {0, 1, 6}, {1, 0, 6}}, false},
        {"only degenerate", {{0, 0, 5}, {0, 0, 5}, {1, 1, 5}}, false},
    };
    for (const Case& c : cases) {
        const GpuModel model = modelOf(c.corners);
        EXPECT_EQ(meshFacingPlane(model, model.meshes[0]).planar, c.planar) << c.name;
    }
}

TEST(MeshFacing, TheEyeComesFromARigidWorldViewAndNotFromAScaledOrMirroredOne) {
    // A view that turns half a circle about y and moves by (1, 2, 3): the eye sits where it maps to 0.
    Matrix m = identityMatrix();
    m.m[0][0] = -1;
    m.m[2][2] = -1;
    m.m[3][0] = 1;
    m.m[3][1] = 2;
    m.m[3][2] = 3;
    Vector eye;
    ASSERT_TRUE(eyeInModelSpace(m, &eye));
    const Vector mapped = transformPoint(eye, m);
    EXPECT_NEAR(mapped.x, 0, 1e-6);
    EXPECT_NEAR(mapped.y, 0, 1e-6);
    EXPECT_NEAR(mapped.z, 0, 1e-6);
    m.m[1][1] = -1;
    EXPECT_FALSE(eyeInModelSpace(m, &eye)) << "a mirror turns windings over";
    m.m[1][1] = 2;
    EXPECT_FALSE(eyeInModelSpace(m, &eye));
}

}  // namespace
