// A draw's light list against the full equation, evaluated on the CPU over points and normals of the box:
// what the list leaves out never moves a channel by half an 8-bit step.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/draw_lights.h"

namespace {

using platform::BoundingBox;
using platform::DrawLightList;
using platform::MaterialReach;
using shader::DrawLight;
using shader::ShaderLight;

using Rgb = std::array<double, 3>;
struct V3 {
    double x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 unit(V3 v) {
    const double l = std::sqrt(dot(v, v));
    return {v.x / l, v.y / l, v.z / l};
}

// What one light adds before the material's colours multiply in: diffuse, specular and ambient sums.
struct Sums {
    Rgb diffuse{}, specular{}, ambient{};
};

void addLight(V3 toLight, double factor, const shader::float4& diffuse, const shader::float4& specular,
              const shader::float4& ambient, V3 n, V3 v, double power, Sums* sums) {
    const V3 l = unit(toLight);
    const double nl = dot(n, l);
    const V3 h = unit({l.x + v.x, l.y + v.y, l.z + v.z});
    const double highlight = nl > 0 ? std::pow(std::max(dot(n, h), 1e-30), power) : 0.0;
    const double d[3] = {diffuse.x, diffuse.y, diffuse.z}, s[3] = {specular.x, specular.y, specular.z},
                 a[3] = {ambient.x, ambient.y, ambient.z};
    for (int k = 0; k < 3; ++k) {
        sums->diffuse[k] += factor * d[k] * std::max(nl, 0.0);
        sums->specular[k] += factor * s[k] * highlight;
        sums->ambient[k] += factor * a[k];
    }
}

double attenuation(double a0, double a1, double a2, double range, double d) {
    return d >= range ? 0.0 : 1.0 / std::max(a0 + a1 * d + a2 * d * d, 1e-20);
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
            const V3 toLight = sub({light.position.x, light.position.y, light.position.z}, p);
            const double f = attenuation(light.attenuation.x, light.attenuation.y, light.attenuation.z,
                                         light.attenuation.w, std::sqrt(dot(toLight, toLight)));
            addLight(toLight, f, light.diffuse, light.specular, light.ambient, n, v, power, &sums);
        }
    }
    return sums;
}

// The list as the demo's pixel shader walks it: entries [0, x) whole, [x, y) as point lights with only
// their diffuse term.
Sums listedSums(const DrawLightList& list, V3 p, V3 n, double power) {
    Sums sums;
    const V3 v = unit({-p.x, -p.y, -p.z});
    const shader::float4 none{0, 0, 0, 0};
    for (int i = 0; i < static_cast<int>(list.counts.y); ++i) {
        const DrawLight& e = list.lights[i];
        const bool whole = i < list.counts.x;
        const double w = whole ? e.position.w : 1.0;
        const V3 toLight = sub({e.position.x, e.position.y, e.position.z}, {p.x * w, p.y * w, p.z * w});
        const double f = attenuation(e.attenuation.x, e.attenuation.y, e.attenuation.z, e.attenuation.w,
                                     std::sqrt(dot(toLight, toLight)));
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

// The largest change per channel that leaving terms out makes, over a grid of points in the box and a set
// of normals at each (the normals of a box's faces and directions between them).
double worstDifference(const ShaderLight* lights, const BoundingBox& box, const Material& m,
                       const DrawLightList& list) {
    std::vector<V3> normals;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z)
                if (x || y || z) normals.push_back(unit({double(x), double(y), double(z)}));
    double worst = 0;
    constexpr int kSteps = 6;
    for (int i = 0; i <= kSteps; ++i)
        for (int j = 0; j <= kSteps; ++j)
            for (int k = 0; k <= kSteps; ++k) {
                const V3 p{box.min.x + (box.max.x - box.min.x) * i / kSteps,
                           box.min.y + (box.max.y - box.min.y) * j / kSteps,
                           box.min.z + (box.max.z - box.min.z) * k / kSteps};
                for (const V3& n : normals) {
                    const Sums full = fullSums(lights, p, n, m.power);
                    const Sums listed = listedSums(list, p, n, m.power);
                    for (int c = 0; c < 3; ++c) {
                        const double change = m.diffuse[c] * (full.diffuse[c] - listed.diffuse[c]) +
                                              m.specular[c] * (full.specular[c] - listed.specular[c]) +
                                              m.ambient[c] * (full.ambient[c] - listed.ambient[c]);
                        worst = std::max(worst, std::fabs(change));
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

ShaderLight directionalLight(V3 direction) {
    ShaderLight light{};
    const V3 d = unit(direction);
    light.direction = {float(d.x), float(d.y), float(d.z), SHADER_LIGHT_DIRECTIONAL};
    light.diffuse = {1, 1, 1, 0};
    light.specular = {1, 1, 1, 0};
    light.ambient = {0.33f, 0.33f, 0.33f, 0};
    return light;
}

// The demo's rig around a box of side 160 (world space serves as view space: the bounds do not care).
std::array<ShaderLight, SHADER_LIGHT_COUNT> rigLights(double phase) {
    const Rgb colors[6] = {{150, 0, 150}, {150, 0, 0}, {0, 150, 0}, {0, 0, 150}, {150, 150, 0}, {0, 150, 150}};
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    for (int i = 0; i < 6; ++i) {
        const double angle = i * 1.0471975803375244 + phase;
        lights[i] = pointLight({700 * std::sin(angle), 400, 700 * std::cos(angle)}, 1000, 1.016523f, 0.0101f,
                               0.002f, colors[i]);
    }
    return lights;
}

BoundingBox gridBox(double x, double z) {
    return {{float(x - 80), 0, float(z - 80)}, {float(x + 80), 160, float(z + 80)}};
}

int specularEntries(const DrawLightList& list) { return static_cast<int>(list.counts.x); }

// Listed entries that carry a light (the test's lights all have a diffuse colour; padding has none).
int lightEntries(const DrawLightList& list) {
    int n = 0;
    for (int i = 0; i < static_cast<int>(list.counts.y); ++i) {
        const shader::float4& d = list.lights[i].diffuse;
        n += d.x != 0.0f || d.y != 0.0f || d.z != 0.0f;
    }
    return n;
}

// The two groups are never empty, the list fits, and its last entry is empty: the unrolled shader stops
// before it.
void expectWellFormed(const DrawLightList& list) {
    EXPECT_GE(list.counts.x, 1.0f);
    EXPECT_GT(list.counts.y, list.counts.x);
    EXPECT_LE(list.counts.y, float(SHADER_DRAW_LIGHT_COUNT));
    const DrawLight& last = list.lights[SHADER_DRAW_LIGHT_COUNT - 1];
    EXPECT_EQ(last.diffuse.x + last.diffuse.y + last.diffuse.z + last.specular.x + last.specular.y +
                  last.specular.z + last.ambient.x + last.ambient.y + last.ambient.z,
              0.0f);
}

TEST(DrawLights, TheDemoRigLeavesOutOnlyWhatStaysBelowHalfAStep) {
    const double halfStep = 0.5 / 255;
    int listed = 0, withSpecular = 0, draws = 0;
    for (double phase : {0.0, 0.4, 0.8, 1.3, 2.9}) {
        const auto lights = rigLights(phase);
        for (double z : {-512.0, 0.0, 512.0})
            for (double x : {-512.0, 0.0, 512.0}) {
                const BoundingBox box = gridBox(x, z);
                const Material m;
                const DrawLightList list = platform::chooseDrawLights(lights.data(), box, platform::NormalCone{}, reachOf(m));
                expectWellFormed(list);
                EXPECT_LT(worstDifference(lights.data(), box, m, list), halfStep) << "box " << x << ", " << z;
                listed += static_cast<int>(list.counts.y) - 1;  // one of the two groups may be padding
                withSpecular += specularEntries(list);
                ++draws;
            }
    }
    // What it is for: lights beyond reach and most specular terms are left out.
    EXPECT_LT(listed, 6 * draws);
    EXPECT_LT(withSpecular, 3 * draws);
}

struct BoundCase {
    const char* name;
    std::vector<ShaderLight> lights;
    Material material;
    BoundingBox box;
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class DrawLightBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(DrawLightBounds, LeaveOutLessThanHalfAStep) {
    const BoundCase& c = GetParam();
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    for (std::size_t i = 0; i < c.lights.size(); ++i) lights[i] = c.lights[i];
    const DrawLightList list = platform::chooseDrawLights(lights.data(), c.box, platform::NormalCone{}, reachOf(c.material));
    expectWellFormed(list);
    EXPECT_LT(worstDifference(lights.data(), c.box, c.material, list), 0.5 / 255);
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

TEST(DrawLights, LightsBeyondRangeOverTheWholeBoxAreNotListedAndThoseReachingACornerAre) {
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    // The box's nearest corner to (300, 400, 300) is (80, 160, 80): 392.94 away.
    lights[0] = pointLight({300, 400, 300}, 392.5f, 1, 0, 0, {1, 0, 0});
    lights[1] = pointLight({300, 400, 300}, 393.5f, 1, 0, 0, {0, 1, 0});
    const DrawLightList list = platform::chooseDrawLights(lights.data(), kBox, platform::NormalCone{}, reachOf(Material{}));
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
    const DrawLightList list = platform::chooseDrawLights(lights.data(), kBox, platform::NormalCone{}, reachOf(Material{}));
    EXPECT_EQ(lightEntries(list), 3);
    EXPECT_GE(list.counts.x, 2.0f) << "the two without a bound keep their specular term";
    const DrawLightList unbounded =
        platform::chooseDrawLights(rigLights(0).data(), kBox, platform::NormalCone{}, reachOf(negativePower()));
    EXPECT_EQ(specularEntries(unbounded), lightEntries(unbounded)) << "a negative power keeps every specular term";
}

TEST(DrawLights, WithoutSpecularTermsTheFirstLightFillsTheSpecularGroupWithItsSpecularCleared) {
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    // Both lights reach the box with a factor of at most 1/200: diffuse kept, a dim specular colour not.
    lights[0] = pointLight({0, 900, 0}, 5000, 1, 0, 3.65e-4f, {1, 0, 0});
    lights[1] = pointLight({0, -740, 0}, 5000, 1, 0, 3.65e-4f, {0, 1, 0});
    lights[0].specular = lights[1].specular = {0.1f, 0.1f, 0.1f, 0};
    const DrawLightList list = platform::chooseDrawLights(lights.data(), kBox, platform::NormalCone{}, reachOf(Material{}));
    ASSERT_EQ(list.counts.x, 1.0f);
    ASSERT_EQ(list.counts.y, 2.0f);
    EXPECT_EQ(list.lights[0].diffuse.x, 1.0f);
    EXPECT_EQ(list.lights[0].specular.x + list.lights[0].specular.y + list.lights[0].specular.z, 0.0f);
    EXPECT_EQ(list.lights[1].diffuse.y, 1.0f);
}

TEST(DrawLights, ADirectionalEntryPointsTowardsTheLightWithAFactorOfOne) {
    std::array<ShaderLight, SHADER_LIGHT_COUNT> lights{};
    lights[0] = directionalLight({0, -1, 0});
    const DrawLightList list = platform::chooseDrawLights(lights.data(), kBox, platform::NormalCone{}, reachOf(Material{}));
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
