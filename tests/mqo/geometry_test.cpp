// Geometry as drawn: winding and normals in the left-handed world, mirroring, smoothing, n-gons.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "loader_test_support.h"

namespace mqo_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Every triangle faces away from `center` and agrees with its corners' normals (flat shading).
void expectClosedOutward(const std::vector<Triangle>& tris, Vec center) {
    for (const Triangle& t : tris) {
        const Vec n = windingNormal(t);
        EXPECT_GT(dot(n, sub(centroid(t), center)), 0) << "triangle faces inwards";
        EXPECT_NEAR(dot(n, t.normalA), 1.0, 1e-5);
        EXPECT_NEAR(dot(n, t.normalB), 1.0, 1e-5);
        EXPECT_NEAR(dot(n, t.normalC), 1.0, 1e-5);
    }
}

TEST(Geometry, DemoBoxIsTheCubeTheDemoExpects) {
    const Loaded r = loadFile(std::filesystem::path(MQO_ASSET_DIR) / "NormalBox.mqo");
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.model.vertexCount(), 24u);
    EXPECT_EQ(r.model.triangleCount(), 12u);
    ASSERT_EQ(r.model.materials.size(), 1u);
    EXPECT_TRUE(r.model.textures.empty());
    EXPECT_TRUE(r.warnings.empty());
    const platform::ModelMaterial& m = r.model.materials[0];
    EXPECT_FLOAT_EQ(m.diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(m.diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(m.diffuse.b, 1.0f);
    EXPECT_FLOAT_EQ(m.specular.r, 0.6f);
    EXPECT_FLOAT_EQ(m.power, 30.0f);
    EXPECT_EQ(m.textureIndex, -1);
    double lowY = 1e9, highY = -1e9, lowXZ = 1e9, highXZ = -1e9;
    for (const platform::ModelVertex& v : r.model.meshes[0].vertices) {
        lowY = std::fmin(lowY, v.position[1]), highY = std::fmax(highY, v.position[1]);
        lowXZ = std::fmin(lowXZ, std::fmin(v.position[0], v.position[2]));
        highXZ = std::fmax(highXZ, std::fmax(v.position[0], v.position[2]));
    }
    EXPECT_EQ(lowY, 0.0);
    EXPECT_EQ(highY, 160.0);
    EXPECT_EQ(lowXZ, -80.0);
    EXPECT_EQ(highXZ, 80.0);
    const auto tris = triangles(r.model);
    expectClosedOutward(tris, {0, 80, 0});
    // Six faces, each with its own axis-aligned normal: flat shading.
    int perAxis[6] = {};
    for (const Triangle& t : tris) {
        for (int axis = 0; axis < 3; ++axis) {
            if (std::fabs(t.normalA[axis]) > 0.999) ++perAxis[axis * 2 + (t.normalA[axis] > 0)];
        }
    }
    for (int count : perAxis) EXPECT_EQ(count, 2);
}

// Half a box (x 0..10, y 1..11, z -5..5), open on the x = 0 side, as the modeller writes a mirrored half.
std::string halfBox(int mirror, int axes, int shading = 0) {
    return document("Object \"half\" {\n\tshading " + std::to_string(shading) + "\n\tmirror " + std::to_string(mirror) +
                    "\n\tmirror_axis " + std::to_string(axes) +
                    "\n\tvertex 8 {\n"
                    "\t\t0 11 5\n\t\t10 11 5\n\t\t10 1 5\n\t\t0 1 5\n"
                    "\t\t0 11 -5\n\t\t10 11 -5\n\t\t10 1 -5\n\t\t0 1 -5\n\t}\n"
                    "\tface 5 {\n"
                    "\t\t4 V(0 1 2 3)\n\t\t4 V(5 4 7 6)\n\t\t4 V(4 5 1 0)\n\t\t4 V(3 2 6 7)\n\t\t4 V(1 5 6 2)\n"
                    "\t}\n}\nEof\n");
}

TEST(Geometry, ModelSpaceMapsToLeftHandedWorldKeepingFacesOutward) {
    const Loaded r = parseBytes(halfBox(0, 0));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.model.triangleCount(), 10u);
    for (const Triangle& t : triangles(r.model)) {
        // The face written at z = +5 (towards the modeller's viewer) lands at z = -5.
        if (std::fabs(t.normalA[2]) > 0.5) {
            EXPECT_EQ(t.normalA[2] > 0, t.a[2] > 0);
        }
    }
    expectClosedOutward(triangles(r.model), {5, 6, 0});
}

struct MirrorCase {
    int mirror;
    int axes;
    std::size_t copies;
    std::size_t vertices;  // flat shading: corners of one face share a normal
};

class Mirror : public testing::TestWithParam<MirrorCase> {};

TEST_P(Mirror, MakesOneOutwardCopyPerAxisCombination) {
    const MirrorCase c = GetParam();
    const Loaded r = parseBytes(halfBox(c.mirror, c.axes));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.model.triangleCount(), 10u * c.copies);
    EXPECT_EQ(r.model.vertexCount(), c.vertices);
    // Each copy is outward about its own centre; the reversed winding of odd copies is what keeps it so.
    const auto tris = triangles(r.model);
    for (const Triangle& t : tris) {
        const Vec m = centroid(t);
        const Vec center{m[0] > 0 ? 5.0 : -5.0, m[1] > 0 ? 6.0 : -6.0, 0.0};
        expectClosedOutward({t}, center);
    }
}

INSTANTIATE_TEST_SUITE_P(Loader, Mirror,
                         testing::Values(MirrorCase{1, 1, 2, 40},   // separate: the halves share nothing
                                         MirrorCase{2, 1, 2, 32},   // connected: the 8 corners on x = 0 are shared
                                         MirrorCase{1, 3, 4, 80},   // x and y: three copies
                                         MirrorCase{1, 7, 8, 160},  // x, y and z: seven copies
                                         MirrorCase{0, 1, 1, 20}),  // mirror off: the axis mask alone changes nothing
                         [](const testing::TestParamInfo<MirrorCase>& info) {
                             return "kind" + std::to_string(info.param.mirror) + "_axes" +
                                    std::to_string(info.param.axes);
                         });

TEST(Geometry, ConnectedMirrorSmoothsAcrossTheSeam) {
    // A smooth half cylinder-like strip bent at x = 0: the seam corners must share one normal.
    const std::string strip = document(
        "Object \"strip\" {\n\tshading 1\n\tfacet 80\n\tmirror 2\n\tmirror_axis 1\n"
        "\tvertex 4 {\n\t\t0 10 0\n\t\t10 5 0\n\t\t10 5 10\n\t\t0 10 10\n\t}\n"
        "\tface 1 {\n\t\t4 V(0 1 2 3)\n\t}\n}\n");
    const Loaded r = parseBytes(strip);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.model.vertexCount(), 6u);
    for (const platform::ModelVertex& v : r.model.meshes[0].vertices) {
        if (v.position[0] == 0) {
            EXPECT_NEAR(v.normal[0], 0.0, 1e-6);
            EXPECT_NEAR(std::fabs(v.normal[1]), 1.0, 1e-6);
        }
    }
}

// Two quads sharing the edge x = 10, the second tilted up by `degrees`.
std::string roof(double degrees, const std::string& shading, const std::string& facet) {
    const double x = 10 + 10 * std::cos(degrees * kPi / 180), y = 10 * std::sin(degrees * kPi / 180);
    return document("Object \"roof\" {\n\tshading " + shading + "\n\tfacet " + facet +
                    "\n\tvertex 6 {\n\t\t0 0 0\n\t\t10 0 0\n\t\t10 0 10\n\t\t0 0 10\n\t\t" + std::to_string(x) + " " +
                    std::to_string(y) + " 0\n\t\t" + std::to_string(x) + " " + std::to_string(y) +
                    " 10\n\t}\n\tface 2 {\n\t\t4 V(0 1 2 3)\n\t\t4 V(1 4 5 2)\n\t}\n}\n");
}

struct SmoothCase {
    std::string shading;
    std::string facet;
    std::size_t vertices;
    bool smoothEdge;
};

class Smoothing : public testing::TestWithParam<SmoothCase> {};

TEST_P(Smoothing, FollowsFacetAngleInDegrees) {
    const SmoothCase c = GetParam();
    const Loaded r = parseBytes(roof(40, c.shading, c.facet));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.model.vertexCount(), c.vertices);
    for (const platform::ModelVertex& v : r.model.meshes[0].vertices) {
        const bool onEdge = v.position[0] == 10 && v.position[1] == 0;
        const Vec n{v.normal[0], v.normal[1], v.normal[2]};
        EXPECT_NEAR(length(n), 1.0, 1e-5);
        if (onEdge && c.smoothEdge) {
            EXPECT_NEAR(std::acos(n[1]) * 180 / kPi, 20.0, 1e-3);  // halfway between the two faces
        } else if (!onEdge || !c.smoothEdge) {
            const double tilt = std::acos(std::fmin(1.0, n[1])) * 180 / kPi;
            EXPECT_TRUE(std::fabs(tilt) < 1e-3 || std::fabs(tilt - 40) < 1e-3) << tilt;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loader, Smoothing,
                         testing::Values(SmoothCase{"1", "59.5", 6, true},   // 40 degrees apart: smoothed
                                         SmoothCase{"1", "30", 8, false},    // beyond the angle: hard edge
                                         SmoothCase{"0", "59.5", 8, false},  // flat shading ignores facet
                                         SmoothCase{"1", "180", 6, true}),
                         [](const testing::TestParamInfo<SmoothCase>& info) {
                             return "shading" + info.param.shading + "_facet" +
                                    std::to_string(static_cast<int>(std::stod(info.param.facet)));
                         });

struct PolygonCase {
    const char* name;
    std::vector<std::array<double, 2>> points;  // in the plane z = 0, clockwise seen from +z
    double area;
};

class Polygon : public testing::TestWithParam<PolygonCase> {};

TEST_P(Polygon, TriangulatesInsideTheFaceWithItsWinding) {
    const PolygonCase& c = GetParam();
    std::string vertices, indices;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        vertices += "\t\t" + std::to_string(c.points[i][0]) + " " + std::to_string(c.points[i][1]) + " 0\n";
        indices += (i ? " " : "") + std::to_string(i);
    }
    const Loaded r = parseBytes(document("Object \"p\" {\n\tshading 0\n\tvertex " + std::to_string(c.points.size()) +
                                         " {\n" + vertices + "\t}\n\tface 1 {\n\t\t" + std::to_string(c.points.size()) +
                                         " V(" + indices + ")\n\t}\n}\n"));
    ASSERT_TRUE(r.ok) << r.reason;
    const auto tris = triangles(r.model);
    ASSERT_EQ(tris.size(), c.points.size() - 2);
    double area = 0;
    for (const Triangle& t : tris) {
        const Vec n = cross(sub(t.b, t.a), sub(t.c, t.a));
        // Clockwise seen from +z in the modeller is clockwise seen from -z here: the normal is -z.
        EXPECT_LE(n[2], 1e-9) << "a triangle is flipped, so it covers area outside the face";
        area += length(n) / 2;
    }
    EXPECT_NEAR(area, c.area, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, Polygon,
    testing::Values(
        PolygonCase{"convex_pentagon", {{0, 0}, {0, 10}, {5, 15}, {10, 10}, {10, 0}}, 125},
        // Starts next to the reflex corner, where a fan from the first point leaves the face.
        PolygonCase{"l_shape", {{20, 10}, {20, 0}, {0, 0}, {0, 20}, {10, 20}, {10, 10}}, 300},
        PolygonCase{"arrowhead_quad", {{10, 4}, {0, 0}, {10, 10}, {20, 0}}, 60},
        PolygonCase{
            "comb",
            {{0, 0}, {0, 10}, {2, 10}, {2, 2}, {4, 2}, {4, 10}, {6, 10}, {6, 2}, {8, 2}, {8, 10}, {10, 10}, {10, 0}},
            68}),  // a 10 x 2 base and three 2 x 8 teeth
    [](const testing::TestParamInfo<PolygonCase>& info) { return info.param.name; });

}  // namespace
}  // namespace mqo_test
