// What the core works out of a mesh part once at load, for its draws' light lists and culling.
#include <gtest/gtest.h>

#include <cmath>

#include "core/geometry/mesh_reach.h"

namespace {

using platform::GpuMesh;
using platform::GpuModel;
using platform::ModelVertex;

ModelVertex vertex(float x, float y, float z, float nx, float ny, float nz) {
    return ModelVertex{{x, y, z}, {nx, ny, nz}, {0, 0}, 0xFFFFFFFFu};
}

// One part of `indices` over `vertices`, from the second index on, one vertex further: the offsets count.
GpuModel model(std::vector<ModelVertex> vertices, std::vector<std::uint32_t> indices) {
    GpuModel out;
    out.vertices = std::move(vertices);
    out.indices = std::move(indices);
    GpuMesh mesh;
    mesh.firstIndex = 1;
    mesh.indexCount = static_cast<std::uint32_t>(out.indices.size() - 1);
    mesh.baseVertex = 1;
    out.meshes.push_back(mesh);
    return out;
}

TEST(MeshReach, TheBoxHoldsOnlyTheVerticesThePartDraws) {
    // Vertex 0 is named by no index of the part (the offsets skip it), vertex 4 by none at all.
    const GpuModel m = model({vertex(-100, -100, -100, 0, 1, 0), vertex(1, 2, 3, 0, 1, 0), vertex(-4, 5, 0, 0, 1, 0),
                              vertex(0, -6, 7, 0, 1, 0), vertex(50, 50, 50, 0, 1, 0)},
                             {9, 0, 1, 2});
    const platform::BoundingBox box = platform::meshBounds(m, m.meshes[0]);
    EXPECT_EQ(box.min.x, -4.0f);
    EXPECT_EQ(box.min.y, -6.0f);
    EXPECT_EQ(box.min.z, 0.0f);
    EXPECT_EQ(box.max.x, 1.0f);
    EXPECT_EQ(box.max.y, 5.0f);
    EXPECT_EQ(box.max.z, 7.0f);
}

TEST(MeshReach, TheNormalConeIsAsWideAsTheWidestNormal) {
    struct Case {
        const char* what;
        std::vector<ModelVertex> vertices;
        float axisY;
        float cosSpread;  // -1: the cone says nothing
    };
    const float tilt = std::sqrt(0.5f);
    const std::vector<Case> cases = {
        {"a flat part, normals of any length", {vertex(0, 0, 0, 9, 9, 9), vertex(0, 0, 0, 0, 2, 0),
                                                vertex(1, 0, 0, 0, 1, 0), vertex(0, 0, 1, 0, 0.5f, 0)}, 1, 1},
        {"two normals 45 degrees either side of up", {vertex(0, 0, 0, 0, 0, 0), vertex(0, 0, 0, tilt, tilt, 0),
                                                      vertex(1, 0, 0, -tilt, tilt, 0), vertex(0, 0, 1, 0, 1, 0)},
         1, tilt},
        {"normals that cancel", {vertex(0, 0, 0, 0, 0, 0), vertex(0, 0, 0, 0, 1, 0), vertex(1, 0, 0, 0, -1, 0),
                                 vertex(0, 0, 1, 0, 0, 0)}, 0, -1},
    };
    for (const Case& c : cases) {
        const GpuModel m = model(c.vertices, {9, 0, 1, 2});
        const platform::NormalCone cone = platform::meshNormals(m, m.meshes[0]);
        if (c.cosSpread < 0) {
            EXPECT_LE(cone.cosSpread, 0.0f) << c.what;
            continue;
        }
        EXPECT_NEAR(cone.axis.y, c.axisY, 1e-6) << c.what;
        EXPECT_NEAR(cone.cosSpread, c.cosSpread, 1e-6) << c.what;
    }
}

}  // namespace
