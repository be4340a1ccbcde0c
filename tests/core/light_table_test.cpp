/*
 * Creates lights in a table, then checks what their handles look up and which lights the table
 * lists for drawing, and in what order. The comparisons are by address: one helper copies the
 * table's list of light pointers into a vector, and find gives the pointer expected at a place. A
 * new table already holds an enabled directional light, so a test that wants just its own lights
 * listed turns that one off first. Setters answer 0 on success and -1 for a handle that names no
 * light.
 */
#include <gtest/gtest.h>

#include "core/lights/light_table.h"

namespace {

using platform::Light;
using platform::LightTable;
using platform::LightType;

// Lights made here are alike in all their parameters, so the placement tests can tell them apart
// only by handle and creation order.
Handle addPoint(LightTable& table) { return table.createPoint({0, 0, 0}, 1000, 1, 0, 0); }

// The vector is a copy, but its pointers still lead to the table's own lights, which is why they
// compare equal to what find returns.
std::vector<const Light*> placed(const LightTable& table) {
    const platform::PlacedLights p = table.placeLights();
    return {p.lights, p.lights + p.count};
}

TEST(LightTable, DefaultDirectionalLightIsCreatedEnabled) {
    LightTable table;
    const Light* light = table.find(table.defaultLight());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, LightType::Directional);
    EXPECT_TRUE(light->enabled);
    EXPECT_EQ(placed(table), std::vector<const Light*>{light});
}

TEST(LightTable, PointLightsStartEnabledWithWhiteSpecularAndTheGivenParameters) {
    LightTable table;
    const Handle h = table.createPoint({1, 2, 3}, 1000.0f, 1.016523f, 0.0101f, 0.002f);
    const Light* light = table.find(h);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, LightType::Point);
    EXPECT_TRUE(light->enabled);
    EXPECT_EQ(light->range, 1000.0f);
    EXPECT_EQ(light->attenuation0, 1.016523f);
    EXPECT_EQ(light->attenuation1, 0.0101f);
    EXPECT_EQ(light->attenuation2, 0.002f);
    EXPECT_EQ(light->position.z, 3.0f);
    // White is 1 in each component, so the four add up to 4.
    EXPECT_EQ(light->specular.r + light->specular.g + light->specular.b + light->specular.a, 4.0f);
}

TEST(LightTable, ColoursKeepUnclampedComponentsAndGetAlphaZero) {
    LightTable table;
    const Handle h = addPoint(table);
    EXPECT_EQ(table.setDiffuse(h, {150, 0, 150, 1}), 0);
    // Blue stays 2 although it is above 1, while the alpha of 7 is stored as 0.
    EXPECT_EQ(table.setAmbient(h, {0.5f, 0.25f, 2, 7}), 0);
    const Light* light = table.find(h);
    EXPECT_EQ(light->diffuse.r, 150.0f);
    EXPECT_EQ(light->diffuse.b, 150.0f);
    EXPECT_EQ(light->diffuse.a, 0.0f);
    EXPECT_EQ(light->ambient.b, 2.0f);
    EXPECT_EQ(light->ambient.a, 0.0f);
}

TEST(LightTable, OperationsOnHandlesThatNameNoLightFailAndChangeNothing) {
    LightTable table;
    // Taken after construction, so that creating the default light is not counted as a change.
    const std::uint64_t version = table.version();
    for (Handle bogus : {kInvalidHandle, 0, 12345}) {
        EXPECT_EQ(table.setEnabled(bogus, false), -1);
        EXPECT_EQ(table.setDiffuse(bogus, {1, 1, 1, 1}), -1);
        EXPECT_EQ(table.setAmbient(bogus, {1, 1, 1, 1}), -1);
        EXPECT_EQ(table.setPosition(bogus, {1, 1, 1}), -1);
    }
    EXPECT_EQ(table.version(), version);
}

TEST(LightTable, WithTheDefaultLightOffSixPointLightsTakeTheSixPlacesInCreationOrder) {
    LightTable table;
    table.setEnabled(table.defaultLight(), false);
    std::vector<Handle> rig;
    for (int k = 0; k < 6; ++k) rig.push_back(addPoint(table));
    std::vector<const Light*> expected;
    // Looked up once all six exist, so the expected pointers hold even if creating a light moved
    // the earlier ones.
    for (Handle light : rig) expected.push_back(table.find(light));
    EXPECT_EQ(placed(table), expected);
}

TEST(LightTable, TheDefaultLightLeftOnTakesPlaceZeroAndPushesTheSixthPointLightOut) {
    LightTable table;
    std::vector<Handle> rig;
    for (int k = 0; k < 6; ++k) rig.push_back(addPoint(table));
    std::vector<const Light*> expected = {table.find(table.defaultLight())};
    // The default light and rig[0] to rig[4] fill the six places; rig[5] is the one left out.
    for (int k = 0; k < 5; ++k) expected.push_back(table.find(rig[k]));
    EXPECT_EQ(placed(table), expected);
}

TEST(LightTable, DirectionalThenSpotThenPointEachInCreationOrderSkippingDisabledLights) {
    LightTable table;
    table.setEnabled(table.defaultLight(), false);
    Light spot;
    spot.type = LightType::Spot;
    Light directional;
    directional.type = LightType::Directional;
    const Handle point1 = addPoint(table);
    const Handle spot1 = table.create(spot);
    const Handle disabled = addPoint(table);
    const Handle directional1 = table.create(directional);
    const Handle spot2 = table.create(spot);
    const Handle point2 = addPoint(table);
    table.setEnabled(disabled, false);
    // Creation order was point1, spot1, disabled, directional1, spot2, point2; grouping by type
    // keeps that order inside each group.
    EXPECT_EQ(placed(table), (std::vector<const Light*>{table.find(directional1), table.find(spot1),
                                                         table.find(spot2), table.find(point1), table.find(point2)}));
    // Switching the default light back on puts it first among the directional lights: it was created first.
    table.setEnabled(table.defaultLight(), true);
    EXPECT_EQ(placed(table).front(), table.find(table.defaultLight()));
    // Five enabled lights and the default one make exactly six, so none is pushed out.
    EXPECT_EQ(placed(table).size(), 6u);
}

}  // namespace
