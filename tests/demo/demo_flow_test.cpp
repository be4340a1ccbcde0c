// The demo's whole life against the recording platform: the calls it makes, in order, and its exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_platform.h"

namespace {

using Calls = std::vector<std::string>;

// Every test here runs the demo through this: reset clears the global record, counters and light
// table, so nothing of an earlier run shows up in this one. The result is WinMain's return value.
int runDemo(const recording::Script& script) {
    recording::reset(script);
    return WinMain(nullptr, nullptr, nullptr, 0);
}

// The calls expected with the default Script's handles: 101, 102, 201, default light 7 and lights
// 11 to 16. The comparison is by text, so floats must appear as %.9g prints them: 0.0101f reads
// 0.0100999996.
Calls startUp() {
    Calls calls = {
        "ChangeWindowMode(1)",
        "InitPlatform()",
        "LoadVertexShader(NormalMesh_PointLight6_PhongVS.vso)",
        "LoadPixelShader(NormalMesh_PointLight6_PhongPS.pso)",
        "LoadModel(NormalBox.mqo)",
        "SetDrawTarget(-2)",
        "UseOwnShaderForModels(1)",
        "SetVertexShader(101)",
        "SetPixelShader(102)",
        "SetCameraPositionAndTarget((800, 400, -800), (0, 0, 0))",
        "GetDefaultLightHandle()",
        "SetLightEnable(7, 0)",
    };
    const char* colors[6] = {"150, 0, 150", "150, 0, 0", "0, 150, 0", "0, 0, 150", "150, 150, 0", "0, 150, 150"};
    for (int k = 0; k < 6; ++k) {
        const std::string light = std::to_string(11 + k);
        calls.push_back("CreatePointLight((0, 0, 0), 1000, 1.016523, 0.0100999996, 0.00200000009)");
        calls.push_back("SetLightDiffuseColor(" + light + ", (" + colors[k] + ", 0))");
        calls.push_back("SetLightAmbientColor(" + light + ", (0, 0, 0, 0))");
    }
    return calls;
}

const Calls kShutDown = {"DeleteShader(101)", "DeleteShader(102)", "DeleteModel(201)", "EndPlatform()"};

Calls join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Calls withoutLightPositions(const Calls& calls) {
    Calls kept;
    // With start position 0, rfind can match only at the beginning of the string, so this is a
    // prefix test that does not search the rest of the line.
    for (const std::string& call : calls)
        if (call.rfind("SetLightPosition(", 0) != 0) kept.push_back(call);
    return kept;
}

// One pass of the loop without its light positions: those are checked bit for bit elsewhere.
Calls framePass() {
    Calls calls = {"ProcessMessage()", "CheckKeyHeld(1)", "ClearDrawTarget()"};
    // z is the outer loop, so x changes fastest: the first cell is (-512, 0, -512) and the second
    // (0, 0, -512). The order matters because whole call lists are compared.
    for (const char* z : {"-512", "0", "512"})
        for (const char* x : {"-512", "0", "512"}) {
            calls.push_back(std::string("SetModelPosition(201, (") + x + ", 0, " + z + "))");
            calls.push_back("DrawModel(201)");
        }
    calls.push_back("PresentFrame()");
    return calls;
}

TEST(DemoFlow, QuitAlreadyPendingRunsStartUpThenShutDownAndNeverDraws) {
    recording::Script script;
    // The very first ProcessMessage returns -1, so the key test, the clear and the draws are not
    // reached, while start-up and shut-down still run in full.
    script.passesBeforeClose = 0;
    EXPECT_EQ(runDemo(script), 0);
    EXPECT_EQ(recording::calls, join({startUp(), {"ProcessMessage()"}, kShutDown}));
    EXPECT_FALSE(recording::defaultLightEnabled);
}

TEST(DemoFlow, EachPassPumpsTestsEscapeClearsMovesLightsDrawsTheGridAndPresents) {
    recording::Script script;
    script.passesBeforeClose = 2;
    EXPECT_EQ(runDemo(script), 0);
    EXPECT_EQ(withoutLightPositions(recording::calls),
              join({startUp(), framePass(), framePass(), {"ProcessMessage()"}, kShutDown}));

    // The six lights move after the clear and before the first draw, light 0 first.
    const Calls& calls = recording::calls;
    // Start-up makes 12 + 6 * 3 = 30 calls, at indices 0 to 29; ProcessMessage is 30, CheckKeyHeld
    // 31 and the clear 32. The lights then take 33 to 38, and the first model position is 39.
    const std::size_t firstClear = startUp().size() + 2;
    ASSERT_EQ(calls[firstClear], "ClearDrawTarget()");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(calls[firstClear + 1 + i].rfind("SetLightPosition(" + std::to_string(11 + i) + ", ", 0), 0u)
            << calls[firstClear + 1 + i];
    EXPECT_EQ(calls[firstClear + 7], "SetModelPosition(201, (-512, 0, -512))");
}

TEST(DemoFlow, EscapeHeldEndsTheRunAtTheKeyTestBeforeThatPassClears) {
    recording::Script script;
    script.passesBeforeClose = 100;
    // The third key test is the first to report Escape, after two full passes. The close would
    // come only after 100 passes, so it is the key that ends this run.
    script.escapeHeldFromCall = 3;
    EXPECT_EQ(runDemo(script), 0);
    EXPECT_EQ(withoutLightPositions(recording::calls),
              join({startUp(), framePass(), framePass(), {"ProcessMessage()", "CheckKeyHeld(1)"}, kShutDown}));
}

TEST(DemoFlow, FailedInitialisationReturnsMinusOneAndOpensNoFile) {
    recording::Script script;
    script.initResult = -1;
    EXPECT_EQ(runDemo(script), -1);
    // EndPlatform is absent too: after a failed InitPlatform the demo returns without any
    // shut-down call.
    EXPECT_EQ(recording::calls, (Calls{"ChangeWindowMode(1)", "InitPlatform()"}));
}

TEST(DemoFlow, FailedLoadsAreCarriedThroughAsMinusOneAndTheRunEndsNormally) {
    recording::Script script;
    script.vertexShader = script.pixelShader = script.model = kInvalidHandle;
    script.passesBeforeClose = 1;
    EXPECT_EQ(runDemo(script), 0);
    const Calls draws = recording::callsNamed("DrawModel(");
    ASSERT_EQ(draws.size(), 9u);
    EXPECT_EQ(draws[0], "DrawModel(-1)");
    EXPECT_EQ(recording::callsNamed("SetVertexShader("), (Calls{"SetVertexShader(-1)"}));
    EXPECT_EQ(recording::callsNamed("SetPixelShader("), (Calls{"SetPixelShader(-1)"}));
    // The prefix "Delete" matches DeleteShader and DeleteModel alike, so this also fixes their
    // order.
    EXPECT_EQ(recording::callsNamed("Delete"), (Calls{"DeleteShader(-1)", "DeleteShader(-1)", "DeleteModel(-1)"}));
    EXPECT_EQ(recording::calls.back(), "EndPlatform()");
}

TEST(DemoFlow, ALightWhoseCreationFailsStaysAbsentWhileTheOthersKeepTheirColours) {
    recording::Script script;
    // The third creation fails. Slot 2 then holds -1, and slots 3 to 5 must still pair handles 14
    // to 16 with their own colours; closing the gap would shift each later colour by one.
    script.lights = {11, 12, kInvalidHandle, 14, 15, 16};
    script.passesBeforeClose = 3;
    EXPECT_EQ(runDemo(script), 0);

    EXPECT_EQ(recording::hasLight(kInvalidHandle), false);
    EXPECT_EQ(recording::callsNamed("SetLightPosition(-1, ").size(), 3u);  // slot 2, once per pass
    const float expected[6][3] = {{150, 0, 150}, {150, 0, 0}, {0, 150, 0}, {0, 0, 150}, {150, 150, 0}, {0, 150, 150}};
    for (int k : {0, 1, 3, 4, 5}) {
        const recording::LightState& light = recording::light(11 + k);
        EXPECT_EQ(light.diffuse.r, expected[k][0]) << k;
        EXPECT_EQ(light.diffuse.g, expected[k][1]) << k;
        EXPECT_EQ(light.diffuse.b, expected[k][2]) << k;
        EXPECT_EQ(light.diffuse.a, 0.0f) << k;
        // A LightState starts with its colour channels at -1, so a sum of 0 shows that the ambient
        // colour was set; an untouched one would give -4.
        EXPECT_EQ(light.ambient.r + light.ambient.g + light.ambient.b + light.ambient.a, 0.0f) << k;
        EXPECT_EQ(light.positionUpdates, 3) << k;
    }
}

}  // namespace
