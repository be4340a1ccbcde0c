// A draw's light list against the full equation, evaluated on the CPU over points and normals of the box:
// what the list leaves out never moves a channel by more than kDroppedTermBudget; and that budget itself.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/lights/draw_lights.h"
#include "core/geometry/transform.h"
#include "shading_equation.h"

namespace {

using platform::BoundingBox;
using platform::DrawLightList;
using platform::MaterialReach;
using platform::NormalCone;
using shader::DrawLight;
using shader::ShaderLight;

constexpr double kPi = 3.14159265358979323846;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

using shading::dot;
using shading::Rgb;
using shading::Sums;
using V3 = shading::Vec3;
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 unit(V3 v) { return shading::normalized(v); }

Rgb rgb(const shader::float4& c) { return {c.x, c.y, c.z}; }

// One light's terms, as the shaders add them.
void addLight(V3 toLight, double factor, const shader::float4& diffuse, const shader::float4& specular,
              const shader::float4& ambient, V3 n, V3 v, double power, Sums* sums) {
    shading::addLight(toLight, factor, {rgb(diffuse), rgb(specular), rgb(ambient)}, n, v, power, sums);
}

double attenuation(const shader::float4& a, V3 toLight) {
    return shading::attenuation(a.x, a.y, a.z, a.w, dot(toLight, toLight));
}

// The full equation for point and directional places.
Sums fullSums(const ShaderLight* lights, V3 p, V3 n, double power) {
    Sums sums;
    const V3 v = unit({-p.x, -p.y, -p.z});
    for (int i = 0; i < SHADER_LIGHT_COUNT; ++i) {
        const ShaderLight& light = lights[i];
        if (light.direction.w == SHADER_LIGHT_DIRECTIONAL) {
            addLight({-light.direction.x, -light.direction.y, -light.direction.z}, 1.0, light.diffuse,
                     light.specular, light.ambient, n, v, power, &sums);
        } else if (light.direction.w == SHADER_LIGHT_POINT) {
            const V3 toLight = V3{light.position.x, light.position.y, light.position.z} - p;
            const double f = attenuation(light.attenuation, toLight);
            addLight(toLight, f, light.diffuse, light.specular, light.ambient, n, v, power, &sums);
        }
    }
    return sums;
}

// The list as the demo's pixel shader walks it: entries [0, x) whole, [x, y) with only their diffuse term,
// nothing from y on.
Sums listedSums(const DrawLightList& list, V3 p, V3 n, double power) {
    Sums sums;
    const V3 v = unit({-p.x, -p.y, -p.z});
    const shader::float4 none{0, 0, 0, 0};
    for (int i = 0; i < static_cast<int>(list.counts.y); ++i) {
        const DrawLight& e = list.lights[i];
        const bool whole = i < list.counts.x;
        const double w = e.position.w;
        const V3 toLight = V3{e.position.x, e.position.y, e.position.z} - p * w;
        const double f = attenuation(e.attenuation, toLight);
        addLight(toLight, f, e.diffuse, whole ? e.specular : none, whole ? e.ambient : none, n, v, power, &sums);
    }
    return sums;
}

struct Material {
    Rgb diffuse{1, 1, 1}, specular{0.6, 0.6, 0.6}, ambient{0.25, 0.25, 0.25};
    double power = 30;
};

MaterialReach reachOf(const Material& m) {
    MaterialReach reach;
    const auto f4 = [](const Rgb& c) { return shader::float4{float(c[0]), float(c[1]), float(c[2]), 1}; };
    platform::widenReach(&reach, f4(m.diffuse), f4(m.specular), f4(m.ambient), float(m.power));
    return reach;
}

// Directions the draw's normals can take: for a cone that says something its axis and two rings around it,
// halfway and at its edge; otherwise the normals of a box's faces and the directions between them.
std::vector<V3> normalsWithin(const NormalCone& cone) {
    std::vector<V3> normals;
    if (!(cone.cosSpread > 0.0f)) {
        for (int x = -1; x <= 1; ++x)
            for (int y = -1; y <= 1; ++y)
                for (int z = -1; z <= 1; ++z)
                    if (x || y || z) normals.push_back(unit({double(x), double(y), double(z)}));
        return normals;
    }
    const V3 axis = unit({cone.axis.x, cone.axis.y, cone.axis.z});
    normals.push_back(axis);
    const double spread = std::acos(std::min(1.0, double(cone.cosSpread)));
    if (!(spread > 0.0)) return normals;
    const V3 u = unit(cross(axis, std::fabs(axis.x) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0}));
    const V3 w = cross(axis, u);
    for (double fraction : {0.5, 1.0})
        for (int k = 0; k < 12; ++k) {
            const double turn = 2.0 * kPi * k / 12, tilt = spread * fraction;
            const double a = std::cos(tilt), b = std::sin(tilt) * std::cos(turn), c = std::sin(tilt) * std::sin(turn);
            normals.push_back({a * axis.x + b * u.x + c * w.x, a * axis.y + b * u.y + c * w.y,
                               a * axis.z + b * u.z + c * w.z});
        }
    return normals;
}

// The largest change per channel that leaving terms out makes, over a grid of points in the box and the
// normals of the cone the list was chosen for. A result that is not a number counts as the largest change.
double worstDifference(const ShaderLight* lights, const BoundingBox& box, const NormalCone& cone, const Material& m,
                       const DrawLightList& list) {
    const std::vector<V3> normals = normalsWithin(cone);
    double worst = 0;
    constexpr int kSteps = 6;
    for (int i = 0; i <= kSteps; ++i)
        for (int j = 0; j <= kSteps; ++j)
            for (int k = 0; k <= kSteps; ++k) {
                const V3 p{box.min.x + (box.max.x - box.min.x) * i / kSteps,
                           box.min.y + (box.max.y - box.min.y) * j / kSteps,
                           box.min.z + (box.max.z - box.min.z) * k / kSteps};
                if (dot(p, p) == 0.0) continue;  // the eye itself: before the near plane, never shaded
                for (const V3& n : normals) {
                    const Sums full = fullSums(lights, p, n, m.power);
                    const Sums listed = listedSums(list, p, n, m.power);
                    for (int c = 0; c < 3; ++c) {
                        const double change = m.diffuse[c] * (full.diffuse[c] - listed.diffuse[c]) +
                                              m.specular[c] * (full.specular[c] - listed.specular[c]) +
                                              m.ambient[c] * (full.ambient[c] - listed.ambient[c]);
                        worst = std::isnan(change) ? kInfinity : std::max(worst, std::fabs(change));
                    }
                }
            }
    return worst;
}

ShaderLight pointLight(V3 position, float range, float a0, float a1, float a2, Rgb diffuse) {
    ShaderLight light{};
    light.position = {float(position.x), float(position.y), float(position.z), 1};
    light.direction = {0, 0, 1, SHADER_LIGHT_POINT};
    light.diffuse = {float(diffuse[0]), float(diffuse[1]), float(diffuse[2]), 0};
    light.specular = {1, 1, 1, 0};
    light.attenuation = {a0, a1, a2, range};
    return light;
}

ShaderLight directionalLight(V3 direction, float ambient = 0.33f) {
    ShaderLight light{};
    const V3 d = unit(direction);
    light.direction = {float(d.x), float(d.y), float(d.z), SHADER_LIGHT_DIRECTIONAL};
    light.diffuse = {1, 1, 1, 0};
    light.specular = {1, 1, 1, 0};
    light.ambient = {ambient, ambient, ambient, 0};
    return light;
}

// The demo's camera: the scene is lit in its view space, with the eye at the origin.
const platform::Matrix kDemoView = platform::lookAtLeftHanded({800, 400, -800}, {0, 0, 0}, {0, 1, 0});

// The demo's rig, in view space.
std::array<ShaderLight, SHADER_LIGHT_COUNT> rigLights(double phase) {
    const Rgb colors[6] = {{150, 0, 150}, {150, 0, 0}, {0, 150, 0}, {0, 0, 150}, {150, 150, 0}, {0, 150, 150}};
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    for (int i = 0; i < 6; ++i) {
        const double angle = i * 1.0471975803375244 + phase;
        const Vector p = platform::transformPoint(
            {float(700 * std::sin(angle)), 400.0f, float(700 * std::cos(angle))}, kDemoView);
        lights[i] = pointLight({p.x, p.y, p.z}, 1000, 1.016523f, 0.0101f, 0.002f, colors[i]);
    }
    return lights;
}

// The demo's box of side 160 standing on the ground at (x, 0, z), in world space.
BoundingBox gridBox(double x, double z) {
    return {{float(x - 80), 0, float(z - 80)}, {float(x + 80), 160, float(z + 80)}};
}

// The box's faces in model space, as the core splits the demo's model: each face's rectangle and normal.
struct Face {
    BoundingBox box;
    Vector normal;
};
const Face kBoxFaces[6] = {
    {{{80, 0, -80}, {80, 160, 80}}, {1, 0, 0}},   {{{-80, 0, -80}, {-80, 160, 80}}, {-1, 0, 0}},
    {{{-80, 160, -80}, {80, 160, 80}}, {0, 1, 0}}, {{{-80, 0, -80}, {80, 0, 80}}, {0, -1, 0}},
    {{{-80, 0, 80}, {80, 160, 80}}, {0, 0, 1}},   {{{-80, 0, -80}, {80, 160, -80}}, {0, 0, -1}},
};

int specularEntries(const DrawLightList& list) { return static_cast<int>(list.counts.x); }

// Listed entries that carry a light (the test's lights all have a diffuse colour).
int lightEntries(const DrawLightList& list) {
    int n = 0;
    for (int i = 0; i < static_cast<int>(list.counts.y); ++i) {
        const shader::float4& d = list.lights[i].diffuse;
        n += d.x != 0.0f || d.y != 0.0f || d.z != 0.0f;
    }
    return n;
}

bool emptyColors(const DrawLight& e) {
    for (const shader::float4* c : {&e.diffuse, &e.specular, &e.ambient})
        if (c->x != 0.0f || c->y != 0.0f || c->z != 0.0f) return false;
    return true;
}

// Whole counts with 0 <= x <= y <= the list's size; the entries in [x, y) point lights without an ambient
// term (the shader evaluates only their diffuse term); the entries from y on empty.
void expectWellFormed(const DrawLightList& list) {
    const float x = list.counts.x, y = list.counts.y;
    ASSERT_EQ(x, std::floor(x));
    ASSERT_EQ(y, std::floor(y));
    ASSERT_GE(x, 0.0f);
    ASSERT_LE(x, y);
    ASSERT_LE(y, float(SHADER_DRAW_LIGHT_COUNT));
    for (int i = static_cast<int>(x); i < static_cast<int>(y); ++i) {
        const DrawLight& e = list.lights[i];
        EXPECT_EQ(e.position.w, 1.0f) << "entry " << i << " is not a point light";
        EXPECT_EQ(e.ambient.x + e.ambient.y + e.ambient.z, 0.0f) << "entry " << i << " has an ambient term";
    }
    for (int i = static_cast<int>(y); i < SHADER_DRAW_LIGHT_COUNT; ++i)
        EXPECT_TRUE(emptyColors(list.lights[i])) << "entry " << i << " past the list is not empty";
}

// Per face as the core draws the demo's model, and for comparison per whole box with normals unbounded.
TEST(DrawLights, TheDemoRigPerFaceLeavesOutWithinTheBudgetAndListsFarLessThanPerBox) {
    const double budget = platform::kDroppedTermBudget;
    const Material m;
    int faceListed = 0, faceSpecular = 0, faceDraws = 0, boxListed = 0, boxSpecular = 0, boxDraws = 0;
    for (double phase : {0.0, 0.4, 0.8, 1.3, 2.9, 4.4}) {
        const auto lights = rigLights(phase);
        for (double z : {-512.0, 0.0, 512.0})
            for (double x : {-512.0, 0.0, 512.0}) {
                const platform::Matrix worldView =
                    platform::multiply(platform::translationMatrix({float(x), 0, float(z)}), kDemoView);
                const BoundingBox whole = platform::transformBox(gridBox(0, 0), worldView);
                const DrawLightList boxList =
                    platform::chooseDrawLights(lights.data(), whole, NormalCone{}, reachOf(m));
                expectWellFormed(boxList);
                EXPECT_LT(worstDifference(lights.data(), whole, NormalCone{}, m, boxList), budget)
                    << "phase " << phase << ", box " << x << ", " << z;
                boxListed += static_cast<int>(boxList.counts.y);
                boxSpecular += specularEntries(boxList);
                ++boxDraws;
                for (const Face& face : kBoxFaces) {
                    const BoundingBox box = platform::transformBox(face.box, worldView);
                    const NormalCone cone = platform::transformCone(NormalCone{face.normal, 1.0f}, worldView);
                    ASSERT_EQ(cone.cosSpread, 1.0f);
                    const DrawLightList list = platform::chooseDrawLights(lights.data(), box, cone, reachOf(m));
                    expectWellFormed(list);
                    EXPECT_LT(worstDifference(lights.data(), box, cone, m, list), budget)
                        << "phase " << phase << ", box " << x << ", " << z << ", face " << face.normal.x << " "
                        << face.normal.y << " " << face.normal.z;
                    faceListed += static_cast<int>(list.counts.y);
                    faceSpecular += specularEntries(list);
                    ++faceDraws;
                }
            }
    }
    // What it is for: a face leaves out the lights behind it and the highlights that miss it.
    const double listedPerFace = double(faceListed) / faceDraws, listedPerBox = double(boxListed) / boxDraws;
    const double specularPerFace = double(faceSpecular) / faceDraws, specularPerBox = double(boxSpecular) / boxDraws;
    EXPECT_LT(listedPerFace, 0.75 * listedPerBox)
        << "lights listed per face " << listedPerFace << ", per box " << listedPerBox;
    EXPECT_LT(specularPerFace, 0.25 * specularPerBox)
        << "specular entries per face " << specularPerFace << ", per box " << specularPerBox;
}

struct BoundCase {
    const char* name;
    std::vector<ShaderLight> lights;
    Material material;
    BoundingBox box;
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class DrawLightBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(DrawLightBounds, LeaveOutWithinTheBudget) {
    const BoundCase& c = GetParam();
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    for (std::size_t i = 0; i < c.lights.size(); ++i) lights[i] = c.lights[i];
    const DrawLightList list = platform::chooseDrawLights(lights.data(), c.box, NormalCone{}, reachOf(c.material));
    expectWellFormed(list);
    EXPECT_LE(worstDifference(lights.data(), c.box, NormalCone{}, c.material, list), platform::kDroppedTermBudget);
}

Material glossy() {
    Material m;
    m.specular = {1, 1, 1};
    m.power = 2;
    return m;
}

Material negativePower() {
    Material m;
    m.power = -2;
    return m;
}

const BoundingBox kBox = gridBox(0, 0);

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawLightBounds,
    ::testing::Values(
        BoundCase{"directional_and_points",
                  {directionalLight({1, -1, 1}), pointLight({0, 300, 0}, 500, 1, 0.01f, 0.001f, {2, 2, 2}),
                   pointLight({900, 300, 0}, 2000, 1, 0.05f, 0.01f, {0.5f, 0.5f, 0.5f})},
                  Material{},
                  kBox},
        BoundCase{"glossy_close", {pointLight({0, 200, 100}, 800, 0.5f, 0.002f, 0.0001f, {1, 1, 1})}, glossy(), kBox},
        BoundCase{"range_ends_inside_the_box",
                  {pointLight({0, 250, 0}, 150, 1, 0, 0.00001f, {50, 50, 50})},
                  Material{},
                  kBox},
        BoundCase{"light_inside_the_box", {pointLight({10, 80, -10}, 100, 1, 0.1f, 0.01f, {3, 3, 3})}, Material{}, kBox},
        BoundCase{"negative_attenuation_term",
                  {pointLight({0, 600, 0}, 1000, 2, -0.001f, 0.0001f, {1, 1, 1})},
                  Material{},
                  kBox},
        BoundCase{"negative_power", {pointLight({0, 600, 900}, 2000, 1, 0.1f, 0.01f, {1, 1, 1})}, negativePower(), kBox},
        // Dim specular colours, but an ambient term or a direction: evaluated whole, beside a light whose
        // specular term stays.
        BoundCase{"ambient_and_directional_with_dim_specular",
                  {pointLight({0, 200, 100}, 800, 0.5f, 0.002f, 0.0001f, {1, 1, 1}),
                   [] {
                       ShaderLight l = pointLight({0, 600, 0}, 2000, 1, 0, 0.0001f, {1, 1, 1});
                       l.specular = {0.001f, 0.001f, 0.001f, 0};
                       l.ambient = {0.5f, 0.5f, 0.5f, 0};
                       return l;
                   }(),
                   [] {
                       ShaderLight l = directionalLight({1, -1, 0});
                       l.specular = {0.0001f, 0.0001f, 0.0001f, 0};
                       l.ambient = {0, 0, 0, 0};
                       return l;
                   }()},
                  Material{},
                  kBox},
        BoundCase{"six_glossy_lights",
                  {pointLight({200, 80, 0}, 5000, 0.2f, 0, 0.0001f, {1, 1, 1}),
                   pointLight({-200, 80, 0}, 5000, 0.2f, 0, 0.0001f, {1, 1, 1}),
                   pointLight({0, 300, 0}, 5000, 0.2f, 0, 0.0001f, {1, 1, 1}),
                   pointLight({0, 80, 200}, 5000, 0.2f, 0, 0.0001f, {1, 1, 1}),
                   pointLight({0, 80, -200}, 5000, 0.2f, 0, 0.0001f, {1, 1, 1}),
                   pointLight({150, 250, 150}, 5000, 0.2f, 0, 0.0001f, {1, 1, 1})},
                  glossy(),
                  kBox},
        BoundCase{"six_faint_lights",
                  {pointLight({900, 0, 0}, 5000, 1, 0.5f, 0.1f, {1, 1, 1}),
                   pointLight({-900, 0, 0}, 5000, 1, 0.5f, 0.1f, {1, 1, 1}),
                   pointLight({0, 900, 0}, 5000, 1, 0.5f, 0.1f, {1, 1, 1}),
                   pointLight({0, -900, 0}, 5000, 1, 0.5f, 0.1f, {1, 1, 1}),
                   pointLight({0, 0, 900}, 5000, 1, 0.5f, 0.1f, {1, 1, 1}),
                   pointLight({0, 0, -900}, 5000, 1, 0.5f, 0.1f, {1, 1, 1})},
                  Material{},
                  kBox}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

// A square of side 160 across the view axis at depth z; faces look towards the eye (-z) or away from it.
BoundingBox squareAt(float z) { return {{-80, -80, z}, {80, 80, z}}; }
const BoundingBox kFace = squareAt(400);
const NormalCone kTowardsEye{{0, 0, -1}, 1.0f};
const NormalCone kAwayFromEye{{0, 0, 1}, 1.0f};
NormalCone towardsEyeWithin(double degrees) { return {{0, 0, -1}, float(std::cos(degrees * kPi / 180))}; }

// Bright enough that no term of it could be left out on a bound alone.
ShaderLight hugeLight(V3 position, float ambient = 0.0f) {
    ShaderLight light = pointLight(position, 1e5f, 1, 0, 0, {1e4, 1e4, 1e4});
    light.ambient = {ambient, ambient, ambient, 0};
    return light;
}

Material shiny(double power) {
    Material m;
    m.specular = {1, 1, 1};
    m.power = power;
    return m;
}

// One face's draw: which of its lights are listed, and with their specular terms or not.
struct FacingCase {
    const char* name;
    std::vector<ShaderLight> lights;
    BoundingBox box;
    NormalCone cone;
    Material material;
    int whole;   // the counts the list must have
    int listed;
};

void PrintTo(const FacingCase& c, std::ostream* out) { *out << c.name; }

class DrawLightFacing : public ::testing::TestWithParam<FacingCase> {};

TEST_P(DrawLightFacing, ListsWhatTheFaceCanSee) {
    const FacingCase& c = GetParam();
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    for (std::size_t i = 0; i < c.lights.size(); ++i) lights[i] = c.lights[i];
    const DrawLightList list = platform::chooseDrawLights(lights.data(), c.box, c.cone, reachOf(c.material));
    expectWellFormed(list);
    EXPECT_EQ(list.counts.x, float(c.whole));
    EXPECT_EQ(list.counts.y, float(c.listed));
    const double worst = worstDifference(lights.data(), c.box, c.cone, c.material, list);
    EXPECT_LE(worst, platform::kDroppedTermBudget);
    if (c.listed == 0) {
        EXPECT_EQ(worst, 0.0) << "a light left out whole adds exactly nothing";
    }
}

// The lights behind every normal of the face, at every point of it, add nothing but their ambient term.
INSTANTIATE_TEST_SUITE_P(
    FacesAway, DrawLightFacing,
    ::testing::Values(
        FacingCase{"huge_light_just_behind", {hugeLight({0, 0, 400.5})}, kFace, kTowardsEye, Material{}, 0, 0},
        FacingCase{"huge_light_in_the_plane", {hugeLight({300, 0, 400})}, kFace, kTowardsEye, Material{}, 1, 1},
        FacingCase{"huge_light_slightly_in_front", {hugeLight({0, 0, 399.9})}, kFace, kTowardsEye, Material{}, 1, 1},
        FacingCase{"behind_the_plane_but_seen_by_a_30_degree_cone",
                   {hugeLight({300, 0, 410})}, kFace, towardsEyeWithin(30), Material{}, 1, 1},
        FacingCase{"the_same_light_for_a_flat_face",
                   {hugeLight({300, 0, 410})}, kFace, kTowardsEye, Material{}, 0, 0},
        FacingCase{"far_behind_a_30_degree_cone",
                   {hugeLight({0, 0, 1000})}, kFace, towardsEyeWithin(30), Material{}, 0, 0},
        FacingCase{"a_90_degree_cone_says_nothing",
                   {hugeLight({0, 0, 1000})}, kFace, towardsEyeWithin(90), Material{}, 1, 1},
        FacingCase{"a_120_degree_cone_says_nothing",
                   {hugeLight({0, 0, 1000})}, kFace, towardsEyeWithin(120), Material{}, 1, 1},
        FacingCase{"behind_with_an_ambient_term", {hugeLight({0, 0, 1000}, 0.5f)}, kFace, kTowardsEye,
                   Material{}, 1, 1},
        FacingCase{"directional_behind", {directionalLight({0, 0, -1}, 0)}, kFace, kTowardsEye, Material{}, 0, 0},
        FacingCase{"directional_behind_with_an_ambient_term", {directionalLight({0, 0, -1})}, kFace, kTowardsEye,
                   Material{}, 1, 1},
        FacingCase{"directional_in_front", {directionalLight({0, 0, 1}, 0)}, kFace, kTowardsEye, Material{}, 1, 1},
        FacingCase{"directional_along_the_plane", {directionalLight({1, 0, 0}, 0)}, kFace, kTowardsEye,
                   Material{}, 1, 1},
        FacingCase{"behind_and_in_front_together",
                   {hugeLight({0, 0, 1000}), hugeLight({0, 0, 0}), directionalLight({0, 0, -1}, 0)}, kFace,
                   kTowardsEye, Material{}, 1, 1}),
    [](const ::testing::TestParamInfo<FacingCase>& info) { return std::string(info.param.name); });

// The specular term is bounded by how near the face's normals come to the half vectors the face can see.
INSTANTIATE_TEST_SUITE_P(
    Highlight, DrawLightFacing,
    ::testing::Values(
        // Its mirror image through the face's plane is seen through the face.
        FacingCase{"mirror_direction_hits_the_face", {pointLight({100, 0, 0}, 1e5f, 1, 0, 0, {1, 1, 1})}, kFace,
                   kTowardsEye, shiny(30), 1, 1},
        // Grazing from the side: the half vectors stay some 40 degrees off the normal.
        FacingCase{"highlight_far_off_the_face", {pointLight({5000, 0, 900}, 1e5f, 1, 0, 0, {1, 1, 1})},
                   squareAt(1000), kTowardsEye, shiny(30), 0, 1},
        FacingCase{"highlight_far_off_but_within_a_45_degree_cone",
                   {pointLight({5000, 0, 900}, 1e5f, 1, 0, 0, {1, 1, 1})}, squareAt(1000), towardsEyeWithin(45),
                   shiny(30), 1, 1},
        // A near face seen over a wide angle: the highlight sits near its edge, at (75, 0, 200), though not
        // where the view through its centre would reflect.
        FacingCase{"highlight_near_the_edge_of_a_near_face", {pointLight({3586, 0, -9163}, 1e5f, 1, 0, 0, {1, 1, 1})},
                   squareAt(200), kTowardsEye, shiny(1000), 1, 1},
        FacingCase{"highlight_far_off_with_a_tiny_power", {pointLight({5000, 0, 900}, 1e5f, 1, 0, 0, {1, 1, 1})},
                   squareAt(1000), kTowardsEye, shiny(0.01), 1, 1},
        // A face turned from the eye, lit from its own side: N.H < 0, where the shader raises 1e-30.
        FacingCase{"back_face_half_vectors_behind_it", {pointLight({1000, 0, 500}, 1e5f, 1, 0, 0, {1, 1, 1})},
                   kFace, kAwayFromEye, shiny(30), 0, 1},
        FacingCase{"back_face_with_a_tiny_power_keeps_the_floor",
                   {pointLight({1000, 0, 500}, 1e5f, 1, 0, 0, {1, 1, 1})}, kFace, kAwayFromEye, shiny(0.01), 1, 1},
        FacingCase{"back_face_with_a_negative_power", {pointLight({1000, 0, 500}, 1e5f, 1, 0, 0, {1, 1, 1})},
                   kFace, kAwayFromEye, shiny(-2), 1, 1},
        FacingCase{"behind_the_face_with_a_negative_power", {hugeLight({0, 0, 1000})}, kFace, kTowardsEye,
                   shiny(-2), 1, 1}),
    [](const ::testing::TestParamInfo<FacingCase>& info) { return std::string(info.param.name); });

// The budget itself, 0.45/255 per channel: six equal directional lights, each adding exactly its diffuse
// colour at most (N.L <= 1, a white material, no specular or ambient colour), so that the lights left out are
// the most whose colours sum to no more than 0.45/255. Written out, not derived from kDroppedTermBudget: a
// change of the budget by more than a fifth of a percent fails a case.
struct BudgetCase {
    double colour;  // each light's, in 1/255
    int leftOut;
};

class DrawLightBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(DrawLightBudget, LeavesOutAsManyEqualLightsAsFitInIt) {
    const BudgetCase& c = GetParam();
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    const V3 directions[SHADER_LIGHT_COUNT] = {{1, -1, 1}, {-1, -1, 1}, {1, -1, -1}, {-1, -1, -1}, {0, -1, 0}, {0, 0, 1}};
    for (int i = 0; i < SHADER_LIGHT_COUNT; ++i) {
        lights[i] = directionalLight(directions[i], 0);
        const float colour = float(c.colour / 255);
        lights[i].diffuse = {colour, colour, colour, 0};
        lights[i].specular = {0, 0, 0, 0};
    }
    Material m;
    m.specular = {0, 0, 0};
    m.ambient = {0, 0, 0};
    const DrawLightList list = platform::chooseDrawLights(lights.data(), kBox, NormalCone{}, reachOf(m));
    expectWellFormed(list);
    EXPECT_EQ(SHADER_LIGHT_COUNT - lightEntries(list), c.leftOut) << "lights of " << c.colour << "/255";
    EXPECT_LE(worstDifference(lights.data(), kBox, NormalCone{}, m, list), 0.45 / 255);
}

INSTANTIATE_TEST_SUITE_P(Budget, DrawLightBudget,
                         ::testing::Values(BudgetCase{0.4491, 1}, BudgetCase{0.4509, 0},    // one light
                                           BudgetCase{0.22455, 2}, BudgetCase{0.22545, 1},  // two
                                           BudgetCase{0.1497, 3}, BudgetCase{0.1503, 2},    // three
                                           BudgetCase{0.11227, 4}, BudgetCase{0.11273, 3},  // four
                                           BudgetCase{0.08982, 5}, BudgetCase{0.09018, 4},  // five
                                           BudgetCase{0.07485, 6}, BudgetCase{0.07515, 5}), // all six
                         [](const ::testing::TestParamInfo<BudgetCase>& info) {
                             char name[48];
                             std::snprintf(name, sizeof name, "lights_0_%05d_out_%d",
                                           int(info.param.colour * 1e5 + 0.5), info.param.leftOut);
                             return std::string(name);
                         });

// The core takes each part's cone through the draw's world-view matrix; only a turn keeps what it says.
TEST(DrawLights, ConesTurnWithRigidMatricesAndSayNothingOnceScaled) {
    const NormalCone cone{{1, 0, 0}, 0.8f};
    platform::Matrix turn{};  // a quarter turn about y, then a move: x goes to -z
    turn.m[0][2] = -1;
    turn.m[1][1] = 1;
    turn.m[2][0] = 1;
    turn.m[3][0] = 10;
    turn.m[3][3] = 1;
    const NormalCone turned = platform::transformCone(cone, turn);
    EXPECT_EQ(turned.cosSpread, 0.8f);
    EXPECT_NEAR(turned.axis.x, 0, 1e-6);
    EXPECT_NEAR(turned.axis.y, 0, 1e-6);
    EXPECT_NEAR(turned.axis.z, -1, 1e-6);

    // The demo's view turns about two axes at once.
    const Vector expected = platform::transformDirection(cone.axis, kDemoView);
    const NormalCone viewed =
        platform::transformCone(cone, platform::multiply(platform::translationMatrix({512, 0, 0}), kDemoView));
    EXPECT_EQ(viewed.cosSpread, 0.8f);
    EXPECT_NEAR(viewed.axis.x, expected.x, 1e-6);
    EXPECT_NEAR(viewed.axis.y, expected.y, 1e-6);
    EXPECT_NEAR(viewed.axis.z, expected.z, 1e-6);

    for (const Vector scale : {Vector{2, 2, 2}, Vector{1, 1, 0.5f}}) {
        platform::Matrix scaling = platform::identityMatrix();
        scaling.m[0][0] = scale.x;
        scaling.m[1][1] = scale.y;
        scaling.m[2][2] = scale.z;
        EXPECT_LE(platform::transformCone(cone, platform::multiply(scaling, turn)).cosSpread, 0.0f)
            << "scaled by " << scale.x << " " << scale.y << " " << scale.z;
    }
    EXPECT_LE(platform::transformCone(NormalCone{}, turn).cosSpread, 0.0f) << "a cone that says nothing still does";
}

TEST(DrawLights, LightsBeyondRangeOverTheWholeBoxAreNotListedAndThoseReachingACornerAre) {
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    // The box's nearest corner to (300, 400, 300) is (80, 160, 80): 392.94 away.
    lights[0] = pointLight({300, 400, 300}, 392.5f, 1, 0, 0, {1, 0, 0});
    lights[1] = pointLight({300, 400, 300}, 393.5f, 1, 0, 0, {0, 1, 0});
    const DrawLightList list = platform::chooseDrawLights(lights.data(), kBox, NormalCone{}, reachOf(Material{}));
    EXPECT_EQ(lightEntries(list), 1);
    int green = 0, red = 0;
    for (int i = 0; i < static_cast<int>(list.counts.y); ++i) {
        green += list.lights[i].diffuse.y == 1.0f;
        red += list.lights[i].diffuse.x == 1.0f;
    }
    EXPECT_EQ(green, 1);
    EXPECT_EQ(red, 0);
}

TEST(DrawLights, WhatCannotBeBoundedIsKeptWhole) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    lights[0] = pointLight({0, 5000, 0}, 1e9f, 1, 0.1f, 0.1f, {nan, 0, 0});       // far and faint, but NaN
    lights[1] = pointLight({0, 5000, 0}, 1e9f, 1, -0.1f, 0.1f, {1, 1, 1});       // a negative term
    lights[2] = pointLight({0, 5000, 0}, nan, 1, 0.1f, 0.1f, {1, 1, 1});         // no range to compare with
    const DrawLightList list = platform::chooseDrawLights(lights.data(), kBox, NormalCone{}, reachOf(Material{}));
    EXPECT_EQ(lightEntries(list), 3);
    EXPECT_GE(list.counts.x, 2.0f) << "the two without a bound keep their specular term";
    const DrawLightList unbounded = platform::chooseDrawLights(
        rigLights(0).data(), platform::transformBox(kBox, kDemoView), NormalCone{}, reachOf(negativePower()));
    EXPECT_EQ(specularEntries(unbounded), lightEntries(unbounded)) << "a negative power keeps every specular term";
}

// An infinite specular colour has no bound, even where the highlight bound is 0 (a face turned from the eye
// that a light sees), in whichever channel it is.
TEST(DrawLights, AnUnboundedSpecularColourKeepsItsTermInEveryChannel) {
    for (int channel = 0; channel < 3; ++channel) {
        std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
        lights[0] = pointLight({1000, 0, 500}, 1e5f, 1, 0, 0, {1, 1, 1});
        float* specular = &lights[0].specular.x;
        for (int k = 0; k < 3; ++k) specular[k] = k == channel ? std::numeric_limits<float>::infinity() : 0.0f;
        const DrawLightList list = platform::chooseDrawLights(lights.data(), squareAt(400), kAwayFromEye, reachOf(shiny(30)));
        EXPECT_EQ(specularEntries(list), 1) << "channel " << channel;
    }
}

// Groups may be empty: without a specular term left the whole group is, and with no light left the list.
TEST(DrawLights, WithoutSpecularTermsTheWholeGroupIsEmptyAndWithoutLightsTheList) {
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    // Both lights reach the box with a factor of at most 1/200: diffuse kept, a dim specular colour not.
    lights[0] = pointLight({0, 900, 0}, 5000, 1, 0, 3.65e-4f, {1, 0, 0});
    lights[1] = pointLight({0, -740, 0}, 5000, 1, 0, 3.65e-4f, {0, 1, 0});
    lights[0].specular = lights[1].specular = {0.1f, 0.1f, 0.1f, 0};
    const DrawLightList list = platform::chooseDrawLights(lights.data(), kBox, NormalCone{}, reachOf(Material{}));
    expectWellFormed(list);
    ASSERT_EQ(list.counts.x, 0.0f);
    ASSERT_EQ(list.counts.y, 2.0f);
    EXPECT_EQ(list.lights[0].diffuse.x, 1.0f);
    EXPECT_EQ(list.lights[1].diffuse.y, 1.0f);
    EXPECT_LE(worstDifference(lights.data(), kBox, NormalCone{}, Material{}, list), platform::kDroppedTermBudget);

    for (ShaderLight& light : lights) light.attenuation.w = 100;  // neither reaches the box any more
    const DrawLightList none = platform::chooseDrawLights(lights.data(), kBox, NormalCone{}, reachOf(Material{}));
    expectWellFormed(none);
    EXPECT_EQ(none.counts.x, 0.0f);
    EXPECT_EQ(none.counts.y, 0.0f);
    EXPECT_EQ(worstDifference(lights.data(), kBox, NormalCone{}, Material{}, none), 0.0);
}

// A pixel stage made for a fixed count evaluates a list at evaluatedListedCount: never fewer entries, never
// more than the list holds, and its entries past the list add exactly nothing, even as diffuse terms.
TEST(DrawLights, AListEvaluatedAtALongerCountGivesExactlyItsOwnSums) {
    const int evaluated[SHADER_DRAW_LIGHT_COUNT + 1] = {0, 2, 2, 4, 4, 6, 6};
    for (int listed = 0; listed <= SHADER_DRAW_LIGHT_COUNT; ++listed)
        EXPECT_EQ(platform::evaluatedListedCount(listed), evaluated[listed]) << listed << " listed";

    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    // Three dim point lights evaluated for their diffuse term only; then the third directional, and whole.
    lights[0] = pointLight({0, 900, 0}, 5000, 1, 0, 3.65e-4f, {1, 0, 0});
    lights[1] = pointLight({0, -740, 0}, 5000, 1, 0, 3.65e-4f, {0, 1, 0});
    lights[2] = pointLight({800, 0, 0}, 5000, 1, 0, 3.65e-4f, {0, 0, 1});
    for (int i = 0; i < 3; ++i) lights[i].specular = {0.1f, 0.1f, 0.1f, 0};
    for (const bool withWhole : {false, true}) {
        if (withWhole) lights[2] = directionalLight({0, -1, 0});
        const DrawLightList list = platform::chooseDrawLights(lights.data(), kBox, NormalCone{}, reachOf(Material{}));
        expectWellFormed(list);
        ASSERT_EQ(list.counts.x, withWhole ? 1.0f : 0.0f);
        ASSERT_EQ(list.counts.y, 3.0f);
        DrawLightList longer = list;
        longer.counts.y = float(platform::evaluatedListedCount(int(list.counts.y)));
        ASSERT_GT(longer.counts.y, list.counts.y);
        for (const V3& n : normalsWithin(NormalCone{}))
            for (const V3& p : {V3{kBox.min.x, kBox.min.y, kBox.min.z}, V3{kBox.max.x, kBox.max.y, kBox.max.z}}) {
                const Sums own = listedSums(list, p, n, 30), padded = listedSums(longer, p, n, 30);
                EXPECT_EQ(own.diffuse, padded.diffuse);
                EXPECT_EQ(own.specular, padded.specular);
                EXPECT_EQ(own.ambient, padded.ambient);
            }
    }
}

TEST(DrawLights, ADirectionalEntryPointsTowardsTheLightWithAFactorOfOne) {
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    lights[0] = directionalLight({0, -1, 0});
    const DrawLightList list = platform::chooseDrawLights(lights.data(), kBox, NormalCone{}, reachOf(Material{}));
    ASSERT_EQ(list.counts.x, 1.0f);
    const DrawLight& e = list.lights[0];
    EXPECT_EQ(e.position.w, 0.0f);
    EXPECT_EQ(e.position.y, 1.0f);
    EXPECT_EQ(e.attenuation.x, 1.0f);
    EXPECT_EQ(e.attenuation.y + e.attenuation.z, 0.0f);
    EXPECT_EQ(e.attenuation.w, std::numeric_limits<float>::max());
}

TEST(DrawLights, BoxesTakeEveryCornerThroughTheMatrix) {
    shader::float4x4 turn{};  // a quarter turn about y, then a move along x
    turn.m[0][2] = -1;
    turn.m[1][1] = 1;
    turn.m[2][0] = 1;
    turn.m[3][0] = 10;
    turn.m[3][3] = 1;
    const BoundingBox out = platform::transformBox({{0, 0, 0}, {1, 2, 3}}, turn);
    EXPECT_FLOAT_EQ(out.min.x, 10);
    EXPECT_FLOAT_EQ(out.max.x, 13);
    EXPECT_FLOAT_EQ(out.min.y, 0);
    EXPECT_FLOAT_EQ(out.max.y, 2);
    EXPECT_FLOAT_EQ(out.min.z, -1);
    EXPECT_FLOAT_EQ(out.max.z, 0);
}

}  // namespace
