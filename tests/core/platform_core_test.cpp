// The core's rules through its operations, on fake backends, in a scratch working directory.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/stat.h>

#include "core_fixture.h"

namespace {

using namespace coretest;

TEST_F(Core, InitialisationRecreatesTheLogAndShutDownCountsThePresentedFrames) {
    // Written before the core starts, because initialisation is what replaces the log.
    writeFile("Log.txt", "a previous run's log\n");
    PlatformCore& core = started();
    EXPECT_EQ(core.present(), 0);
    EXPECT_EQ(core.present(), 0);
    EXPECT_EQ(core.end(), 0);
    const std::string text = log();
    EXPECT_EQ(text.find("a previous run's log"), std::string::npos);
    EXPECT_NE(text.find("Starting: windowed"), std::string::npos) << text;
    EXPECT_NE(text.find("Initialised: 640x480"), std::string::npos) << text;
    EXPECT_NE(text.find("Shut down after 2 frames presented"), std::string::npos) << text;
    // The record is kept apart from the fakes it describes, so it can still be asked after end()
    // has taken them down.
    EXPECT_FALSE(record_->osAlive);
    EXPECT_FALSE(record_->gpuAlive);
}

// A running copy holds its log: a second one in its folder is refused and leaves that log alone, whether its
// own claim succeeded (headless, another display) or not; a refused copy elsewhere writes why in its own log.
TEST_F(Core, ASecondCopyInTheFolderOfARunningOneLeavesItsLogAlone) {
    PlatformCore& first = started();
    const std::string firstLog = log();
    for (bool claimed : {true, false}) {
        fakes::OsScript os;
        os.claimSucceeds = claimed;
        // The second core gets a record of its own, so that its fakes leave no trace in the one
        // that follows the first core.
        PlatformCore second(fakes::fakeBackends(os, {}, std::make_shared<fakes::Record>()), readFake);
        ::testing::internal::CaptureStderr();
        // With the claim granted, the log held by the first copy is what stops the second; with
        // the claim refused, the claim does. Either way the reason has to go to stderr, as the log
        // belongs to the other copy.
        EXPECT_EQ(second.initialise(), -1) << claimed;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log(), firstLog) << claimed;
        EXPECT_FALSE(second.isRunning());
        EXPECT_NE(said.find(claimed ? "a copy is already running in this folder" : "already running on this display"),
                  std::string::npos) << said;
    }
    // Ending the first run frees Log.txt, so the next core is refused by its claim alone and can
    // write the reason into that file.
    first.end();

    fakes::OsScript refused;
    refused.claimSucceeds = false;
    PlatformCore& elsewhere = make(refused);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(elsewhere.initialise(), -1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log().find("Initialisation failed: already running on this display"), std::string::npos) << log();
    EXPECT_FALSE(record_->osAlive);
    EXPECT_FALSE(record_->gpuAlive);
}

TEST_F(Core, ValidationThatCannotStartIsDroppedAndSaidInTheLogAndOnStderr) {
    // Set before the core starts, since validation is decided when the device is started.
    environment["PLATFORM_VULKAN_VALIDATION"] = "1";
    fakes::GpuScript gpu;
    gpu.validationLayerMissing = true;
    ::testing::internal::CaptureStderr();
    PlatformCore& core = started({}, gpu);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // A missing validation layer does not count as a missing device: the real backend starts, and
    // the fallback is not used.
    EXPECT_TRUE(record_->gpuStarted);
    const std::string note = "validation unavailable (no validation layer); drawing without it";
    EXPECT_NE(log().find("Graphics device: " + note), std::string::npos) << log();
    EXPECT_NE(log().find("fake device"), std::string::npos) << "the device itself drew: " << log();
    // The same note goes to stderr, so whoever asked for validation learns of it without opening
    // the log.
    EXPECT_NE(said.find(note), std::string::npos) << said;
    core.end();
}

TEST_F(Core, AWindowThatCannotBeMadeFailsInitialisationAndLeavesNothingBehind) {
    fakes::OsScript os;
    os.windowSucceeds = false;
    PlatformCore& core = make(os);
    EXPECT_EQ(core.initialise(), -1);
    // The system side had started and is taken down again; the device was never started, as it
    // comes after the window.
    EXPECT_FALSE(record_->osAlive);
    EXPECT_FALSE(record_->gpuStarted);
    EXPECT_NE(log().find("Initialisation failed: no window for you"), std::string::npos) << log();
    // Nothing answers until a successful initialisation.
    EXPECT_EQ(core.loadShader(ShaderStage::Vertex, "vs.spv"), kInvalidHandle);
    EXPECT_EQ(core.present(), -1);
    EXPECT_EQ(core.processMessage(), -1);
    // The failed attempt has already cleaned up after itself, so there is no run left to end.
    EXPECT_EQ(core.end(), -1);
}

TEST_F(Core, WithoutADeviceTheFallbackStartsAndRefusesLoadsWithTheReasonLogged) {
    // A valid shader file, so that the load can fail only for want of a device.
    writeSpirv("vs.spv", kSpirvVertex);
    fakes::GpuScript gpu;
    gpu.startSucceeds = false;
    PlatformCore& core = started({}, gpu);
    EXPECT_FALSE(record_->gpuAlive);
    EXPECT_EQ(core.loadShader(ShaderStage::Vertex, "vs.spv"), kInvalidHandle);
    // This test writes no box.mqo, yet the reason expected in the log is the missing device: that
    // is checked before the file is looked for.
    EXPECT_EQ(core.loadModel("box.mqo"), kInvalidHandle);
    // Clearing and presenting still succeed, so a program's main loop runs on without a picture.
    EXPECT_EQ(core.clearDrawTarget(), 0);
    EXPECT_EQ(core.present(), 0);
    const std::string text = log();
    EXPECT_NE(text.find("Graphics device unavailable: no device here"), std::string::npos) << text;
    EXPECT_NE(text.find("Load vertex shader \"vs.spv\" failed: "), std::string::npos) << text;
    EXPECT_NE(text.find("Load model \"box.mqo\" failed: no graphics device"), std::string::npos) << text;
}

TEST_F(Core, ShaderLoadsAreCheckedAndLoggedWithTheirResult) {
    writeSpirv("vs.spv", kSpirvVertex);
    writeSpirv("ps.spv", kSpirvFragment);
    // 64 bytes are a whole number of 4-byte SPIR-V words, so it is the content that is refused and
    // not the length.
    writeFile("garbage.spv", std::string(64, '\x5a'));
    PlatformCore& core = started();
    EXPECT_GT(core.loadShader(ShaderStage::Vertex, "vs.spv"), 0);
    // The file is a valid module, but for the other stage.
    EXPECT_EQ(core.loadShader(ShaderStage::Vertex, "ps.spv"), kInvalidHandle);
    EXPECT_EQ(core.loadShader(ShaderStage::Pixel, "garbage.spv"), kInvalidHandle);
    EXPECT_EQ(core.loadShader(ShaderStage::Pixel, "missing.spv"), kInvalidHandle);
    // Of the four loads only the first left a shader on the device.
    EXPECT_EQ(record_->shadersAlive, 1);
    const std::string text = log();
    EXPECT_NE(text.find("Load vertex shader \"vs.spv\": 60 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("Load vertex shader \"ps.spv\" failed: wrong stage"), std::string::npos) << text;
    EXPECT_NE(text.find("Load pixel shader \"garbage.spv\" failed: not SPIR-V"), std::string::npos) << text;
    EXPECT_NE(text.find("Load pixel shader \"missing.spv\" failed: file not found"), std::string::npos) << text;
}

// One reader for every load: what is at the name is refused the same way, at once, for a shader or a model.
TEST_F(Core, EveryLoadRefusesWhatIsNotARegularFileInTheSameWordsWithoutWaiting) {
    fs::create_directory("folder.bin");
    ASSERT_EQ(::mkfifo("fifo.bin", 0600), 0);  // NOTE: a blocking open would hang this test here
    // Four bytes more than the limit keep the length a multiple of four, so the size is the one
    // thing wrong with it that the log is expected to name.
    writeFile("huge.spv", std::string(platform::kMaxShaderFileBytes + 4, '\0'));
    PlatformCore& core = started();
    // A missing file names the folder it was looked for in: most often the program was started elsewhere.
    const std::string missing = "file not found in " + fs::current_path().string();
    // The array keeps a pointer into the string above, which therefore has to outlive it.
    const std::pair<const char*, const char*> cases[] = {
        {"missing.bin", missing.c_str()},
        {"folder.bin", "not a regular file"},
        {"fifo.bin", "not a regular file"},
    };
    ::testing::internal::CaptureStderr();
    for (const auto& [name, reason] : cases) {
        EXPECT_EQ(core.loadShader(ShaderStage::Vertex, name), kInvalidHandle);
        EXPECT_EQ(core.loadModel(name), kInvalidHandle);
        // The reason is followed by a line end in both searches below, so nothing may be added
        // after it, and the shader and the model load must agree word for word.
        const std::string quoted = std::string("\"") + name + "\" failed: " + reason;
        EXPECT_NE(log().find("Load vertex shader " + quoted + "\n"), std::string::npos) << log();
        EXPECT_NE(log().find("Load model " + quoted + "\n"), std::string::npos) << log();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("missing.bin not found in " + fs::current_path().string()), std::string::npos) << said;
    // Only a missing file is also reported on stderr; a name taken by something else is left to
    // the log.
    EXPECT_EQ(said.find("folder.bin"), std::string::npos) << said;
    EXPECT_EQ(core.loadShader(ShaderStage::Pixel, "huge.spv"), kInvalidHandle);
    EXPECT_NE(log().find("Load pixel shader \"huge.spv\" failed: file is larger than 1 MiB"), std::string::npos)
        << log();
    // A model load says when it starts, so that a long one is told from a hang.
    const std::string text = log();
    // If the starting line were absent, find would give npos, the largest value, and the
    // comparison would fail as well.
    EXPECT_LT(text.find("Loading model \"fifo.bin\""), text.find("Load model \"fifo.bin\" failed")) << text;
}

TEST_F(Core, ALogNameTakenByAFifoIsRefusedAndTheRunGoesOnWithoutALog) {
    // Opening a FIFO for writing normally waits for a reader, so a plain open of the log would
    // stop the program here.
    ASSERT_EQ(::mkfifo("Log.txt", 0600), 0);
    ::testing::internal::CaptureStderr();
    PlatformCore& core = started();
    EXPECT_TRUE(core.isRunning());
    EXPECT_EQ(core.end(), 0);
    // Compared as a whole: the one line is all that the run may print.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Point Lights: cannot create Log.txt; running without a log (not a regular file)\n");
    // The FIFO is still there, so it was neither deleted nor replaced by a file. symlink_status
    // looks at the name itself and does not follow a link.
    EXPECT_EQ(fs::symlink_status("Log.txt").type(), fs::file_type::fifo);
}

TEST_F(Core, CurrentShaderRulesBelowOneClearsAStaleOrWrongKindHandleFails) {
    writeSpirv("vs.spv", kSpirvVertex);
    writeSpirv("ps.spv", kSpirvFragment);
    PlatformCore& core = started();
    const Handle vs = core.loadShader(ShaderStage::Vertex, "vs.spv");
    const Handle ps = core.loadShader(ShaderStage::Pixel, "ps.spv");
    // Both handles are alive here; they are refused because each names a shader of the other
    // stage.
    EXPECT_EQ(core.setShader(ShaderStage::Vertex, ps), -1);
    EXPECT_EQ(core.setShader(ShaderStage::Pixel, vs), -1);
    EXPECT_EQ(core.setShader(ShaderStage::Vertex, vs), 0);
    // -1 and 0 both mean "no shader" and succeed, so passing on the handle of a failed load clears
    // the stage.
    EXPECT_EQ(core.setShader(ShaderStage::Vertex, -1), 0);
    EXPECT_EQ(core.setShader(ShaderStage::Vertex, 0), 0);
    EXPECT_EQ(core.deleteShader(vs), 0);
    EXPECT_EQ(core.deleteShader(vs), -1);
    // A handle of 1 or more is taken as naming a shader, so a stale one is an error and not a
    // request to clear.
    EXPECT_EQ(core.setShader(ShaderStage::Vertex, vs), -1);
    EXPECT_EQ(core.deleteShader(kInvalidHandle), -1);
    // The pixel shader is left; end() frees it although nobody deleted it.
    EXPECT_EQ(record_->shadersAlive, 1);
    core.end();
    EXPECT_EQ(record_->shadersAlive, 0);
}

// A single triangle: enough for the core's model path, which only counts and hands the data on.
TEST_F(Core, ModelsAreDrawnAtTheirPositionOnlyWithOwnShadersAndACompletePair) {
    writeSpirv("vs.spv", kSpirvVertex);
    writeSpirv("ps.spv", kSpirvFragment);
    writeFile("triangle.mqo", kTriangleModel);
    PlatformCore& core = started();
    const Handle model = core.loadModel("triangle.mqo");
    ASSERT_GT(model, 0) << log();
    EXPECT_NE(log().find("Load model \"triangle.mqo\": 3 vertices, 1 triangle, 1 material, 0 textures"),
              std::string::npos) << log();
    const Handle vs = core.loadShader(ShaderStage::Vertex, "vs.spv");
    const Handle ps = core.loadShader(ShaderStage::Pixel, "ps.spv");
    core.setShader(ShaderStage::Vertex, vs);
    core.setShader(ShaderStage::Pixel, ps);

    EXPECT_EQ(core.drawModel(model), 0);  // own-shader mode is still off: nothing to draw with
    core.useOwnShaderForModels(true);
    EXPECT_EQ(core.setModelPosition(model, {-100, 0, 512}), 0);  // in the default camera's view
    EXPECT_EQ(core.drawModel(model), 0);
    EXPECT_TRUE(record_->draws.empty()) << "the device gets the frame at present";
    core.present();
    ASSERT_EQ(record_->draws.size(), 1u);
    // This refers into the record's list, which a later present may grow and move, so it is read
    // before the next one.
    const shader::DrawConstants& drawn = record_->draws[0].constants;
    EXPECT_EQ(drawn.world.m[3][0], -100.0f);
    EXPECT_EQ(drawn.world.m[3][2], 512.0f);
    EXPECT_EQ(drawn.materialDiffuse.x, 1.0f);  // col(1 1 1 1) dif(1)

    core.setShader(ShaderStage::Pixel, -1);  // a failed load's handle clears the pixel shader
    // With half a pair the call still answers 0: a draw that has nothing to draw with is skipped
    // and is no error.
    EXPECT_EQ(core.drawModel(model), 0);
    core.present();
    EXPECT_EQ(record_->draws.size(), 1u);

    // No frame is being recorded at this point, and the device's copy is gone as soon as the call
    // returns.
    EXPECT_EQ(core.deleteModel(model), 0);
    EXPECT_EQ(record_->modelsAlive, 0);
    EXPECT_EQ(core.drawModel(model), -1);
    EXPECT_EQ(core.setModelPosition(model, {0, 0, 0}), -1);
    EXPECT_EQ(core.deleteModel(model), -1);
    EXPECT_EQ(core.loadModel("missing.mqo"), kInvalidHandle);
    EXPECT_NE(log().find("Load model \"missing.mqo\" failed: "), std::string::npos) << log();
}

TEST_F(Core, APausedWindowIsRepaintedWithTheLastPresentedFrameAndOnlyThat) {
    writeSpirv("vs.spv", kSpirvVertex);
    writeSpirv("ps.spv", kSpirvFragment);
    writeFile("triangle.mqo", kTriangleModel);
    PlatformCore& core = started();
    const Handle model = core.loadModel("triangle.mqo");
    core.useOwnShaderForModels(true);
    core.setShader(ShaderStage::Vertex, core.loadShader(ShaderStage::Vertex, "vs.spv"));
    core.setShader(ShaderStage::Pixel, core.loadShader(ShaderStage::Pixel, "ps.spv"));
    // The core hands this function to the system side, which calls it when the window needs
    // painting; here the test plays that part.
    ASSERT_TRUE(record_->repaint);
    record_->repaint();  // nothing presented yet: nothing to paint
    EXPECT_EQ(record_->presents, 0);

    // One frame with two draws. x tells the frames apart and z, 0 or 7, the draws within a frame.
    // The light added between them gives the second draw a scene of its own.
    auto frame = [&](float x) {
        core.clearDrawTarget();
        core.setModelPosition(model, {x, 0, 0});
        core.drawModel(model);
        core.setLightPosition(core.createPointLight({x, 1, 0}, 10, 1, 0, 0), {x, 2, 0});  // a new scene
        core.setModelPosition(model, {x, 0, 7});
        core.drawModel(model);
        core.present();
    };
    frame(1);
    frame(2);
    // Counted before the repaint, so that what it adds can be compared with the last frame's two
    // entries just before.
    const std::size_t drawn = record_->draws.size();
    const std::size_t scenes = record_->scenes.size();
    record_->repaint();
    ASSERT_EQ(record_->draws.size(), drawn + 2);
    // Two frames and one repaint; the repaint repeats the clear and the present as well as the
    // draws.
    EXPECT_EQ(record_->clears, 3);
    EXPECT_EQ(record_->presents, 3);
    for (std::size_t i = 0; i < 2; ++i) {
        // x is 2, so the second frame was painted and not the first. Each draw is matched with the
        // one two entries earlier, which shows that their order was kept too.
        EXPECT_EQ(record_->draws[drawn + i].constants.world.m[3][0], 2.0f);
        EXPECT_EQ(record_->draws[drawn + i].constants.world.m[3][2],
                  record_->draws[drawn - 2 + i].constants.world.m[3][2]);
    }
    ASSERT_EQ(record_->scenes.size(), scenes + 2);  // each draw with the scene it had
    EXPECT_EQ(std::memcmp(&record_->scenes[scenes], &record_->scenes[scenes - 2], sizeof record_->scenes[0]), 0);
    EXPECT_EQ(std::memcmp(&record_->scenes[scenes + 1], &record_->scenes[scenes - 1], sizeof record_->scenes[0]), 0);

    core.clearDrawTarget();  // a frame begun: painting now would mix two frames
    record_->repaint();
    // Still 3: the repaint did nothing while a new frame was being recorded.
    EXPECT_EQ(record_->presents, 3);
    core.present();
    core.deleteModel(model);  // the frame names a model that is gone
    record_->repaint();
    // The present above made the fourth; the repaint after the deletion added none.
    EXPECT_EQ(record_->presents, 4);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(record_->contractBreaks.empty()) << record_->contractBreaks.front();
    core.end();
    // The three are frame(1), frame(2) and the one that held just a clear.
    EXPECT_NE(log().find("Shut down after 3 frames presented"), std::string::npos) << log();  // repaints are not
}

TEST_F(Core, TheSceneIsRebuiltOnlyWhenTheCameraOrALightChanged) {
    writeSpirv("vs.spv", kSpirvVertex);
    writeSpirv("ps.spv", kSpirvFragment);
    writeFile("triangle.mqo", kTriangleModel);
    PlatformCore& core = started();
    const Handle model = core.loadModel("triangle.mqo");
    core.setShader(ShaderStage::Vertex, core.loadShader(ShaderStage::Vertex, "vs.spv"));
    core.setShader(ShaderStage::Pixel, core.loadShader(ShaderStage::Pixel, "ps.spv"));
    core.useOwnShaderForModels(true);
    // Made before the first draw, so it is part of the first scene and adds none.
    const Handle light = core.createPointLight({0, 0, 0}, 1000, 1, 0, 0);
    core.drawModel(model);
    core.drawModel(model);
    core.setLightPosition(light, {0, 400, 700});
    core.drawModel(model);
    core.setCameraPositionAndTarget({800, 400, -800}, {0, 0, 0});
    core.drawModel(model);
    core.present();
    ASSERT_EQ(record_->draws.size(), 4u);
    // Four draws share three scenes: the first two have one in common, and moving the light and
    // moving the camera start one each.
    ASSERT_EQ(record_->scenes.size(), 3u);
    EXPECT_EQ(record_->draws[0].scene, 0u);
    EXPECT_EQ(record_->draws[1].scene, 0u);  // unchanged: the frame holds it once
    EXPECT_EQ(record_->draws[2].scene, 1u);
    EXPECT_EQ(record_->draws[3].scene, 2u);
    // Lights reach the shaders in view space, which is why a camera move alone makes the old scene
    // out of date.
    const Vector moved = platform::transformPoint({0, 400, 700}, core.viewMatrix());
    EXPECT_FLOAT_EQ(record_->scenes[2].lights[1].position.z, moved.z);  // place 1: the default light is on
}

TEST_F(Core, SelectingTheBackBufferResetsTheCameraToItsDefaults) {
    PlatformCore& core = started();
    // A copy and not a reference, since the core's own matrix changes below.
    const platform::Matrix defaults = core.viewMatrix();
    core.setCameraPositionAndTarget({800, 400, -800}, {0, 0, 0});
    // Shows that the camera really left its defaults; otherwise the equality after the reset would
    // prove nothing.
    EXPECT_NE(std::memcmp(&defaults, &core.viewMatrix(), sizeof defaults), 0);
    EXPECT_EQ(core.setDrawTarget(kBackBuffer), 0);
    EXPECT_EQ(std::memcmp(&defaults, &core.viewMatrix(), sizeof defaults), 0);
    // 0 is no draw target, so the call is refused.
    EXPECT_EQ(core.setDrawTarget(0), -1);
    // 640 x 480 is the size the core starts with, and the projection scales follow from it.
    const platform::CameraDefaults c = platform::cameraDefaultsFor(640, 480);
    EXPECT_EQ(core.projectionMatrix().m[1][1], c.yScale);
    EXPECT_EQ(core.projectionMatrix().m[0][0], c.xScale);
}

TEST_F(Core, ShadersReceiveTheEnabledLightsInViewSpaceInTheirPlaces) {
    PlatformCore& core = started();
    core.setCameraPositionAndTarget({800, 400, -800}, {0, 0, 0});
    // The default light is on: it takes place 0 as a directional light.
    EXPECT_EQ(core.sceneConstants().lights[0].direction.w, SHADER_LIGHT_DIRECTIONAL);
    // An unused place is marked as holding no light, so a shader can tell it from a lit one.
    EXPECT_EQ(core.sceneConstants().lights[1].direction.w, SHADER_LIGHT_NONE);

    // Turning the default light off frees place 0, where the point light is then expected.
    core.setLightEnable(core.defaultLight(), 0);
    const Handle light = core.createPointLight({0, 0, 0}, 1000.0f, 1.016523f, 0.0101f, 0.002f);
    core.setLightPosition(light, {14.0f, 400.0f, 699.9f});
    core.setLightDiffuseColor(light, {150, 0, 150, 1});
    const shader::SceneConstants& scene = core.sceneConstants();
    // The shader gets the position as seen from the camera, so the expected one goes through the
    // same view matrix.
    const Vector expected = platform::transformPoint({14.0f, 400.0f, 699.9f}, core.viewMatrix());
    const shader::ShaderLight& placed = scene.lights[0];
    // The w of the direction carries the kind of light, and the w of the attenuation below carries
    // the range.
    EXPECT_EQ(placed.direction.w, SHADER_LIGHT_POINT);
    EXPECT_FLOAT_EQ(placed.position.x, expected.x);
    EXPECT_FLOAT_EQ(placed.position.y, expected.y);
    EXPECT_FLOAT_EQ(placed.position.z, expected.z);
    EXPECT_EQ(placed.attenuation.x, 1.016523f);
    EXPECT_EQ(placed.attenuation.y, 0.0101f);
    EXPECT_EQ(placed.attenuation.z, 0.002f);
    EXPECT_EQ(placed.attenuation.w, 1000.0f);
    EXPECT_EQ(placed.diffuse.x, 150.0f);
    // The alpha passed in was 1, but the light table stores 0.
    EXPECT_EQ(placed.diffuse.w, 0.0f);
    // Never set here: a point light starts with white specular.
    EXPECT_EQ(placed.specular.x, 1.0f);
    EXPECT_EQ(scene.lights[1].direction.w, SHADER_LIGHT_NONE);
    EXPECT_EQ(std::memcmp(&scene.view, &core.viewMatrix(), sizeof scene.view), 0);
}

TEST_F(Core, MaxFramesReportsACloseAfterThatManyPresentedFrames) {
    environment["PLATFORM_MAX_FRAMES"] = "2";
    PlatformCore& core = started();
    // The limit counts presented frames and not calls of this function: it answers 0 until two
    // frames are out.
    EXPECT_EQ(core.processMessage(), 0);
    core.present();
    EXPECT_EQ(core.processMessage(), 0);
    core.present();
    EXPECT_EQ(core.processMessage(), -1);
    // The close is not a single event: a loop that missed the first answer gets the same one
    // again.
    EXPECT_EQ(core.processMessage(), -1);
    EXPECT_NE(log().find("PLATFORM_MAX_FRAMES=2"), std::string::npos);
}

// The page gets its turn at every frame, shown or not: without it a lost context would spin the loop forever.
TEST_F(Core, ALostDeviceEndsTheRunWithItsReasonAndTheSystemGetsItsTurnAtEveryFrame) {
    fakes::GpuScript gpu;
    // Two presents succeed and the third finds the device lost.
    gpu.presentsBeforeLoss = 2;
    PlatformCore& core = started({}, gpu);
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(core.processMessage(), 0);
        EXPECT_EQ(core.present(), 0);
    }
    // Still 0, because the loss shows only at the present that follows; from then on the answer is
    // -1.
    EXPECT_EQ(core.processMessage(), 0);
    EXPECT_EQ(core.present(), -1);
    EXPECT_EQ(core.processMessage(), -1);
    // Each pair holds the number of frames presented so far and whether the system should wait for
    // the next one. The failed present still yields but adds no frame, so 2 appears twice.
    const std::vector<std::pair<long long, bool>> turns = {{1, true}, {2, true}, {2, true}};
    EXPECT_EQ(record_->yields, turns);
    core.end();
    const std::string text = log();
    EXPECT_NE(text.find("Graphics device lost: fake context taken away; closing after 2 frames presented\n"),
              std::string::npos) << text;
    EXPECT_NE(text.find("Shut down after 2 frames presented"), std::string::npos) << text;
}

TEST_F(Core, UnpacedFramesAskTheSystemForNoWait) {
    environment["PLATFORM_NO_VSYNC"] = "1";
    PlatformCore& core = started();
    core.present();
    // The same turn as in a paced run, but with the wait switched off.
    const std::vector<std::pair<long long, bool>> turns = {{1, false}};
    EXPECT_EQ(record_->yields, turns);
}

TEST_F(Core, TheLogSaysWhatHappensInPlainWords) {
    environment["PLATFORM_HEADLESS"] = "1";
    // A limit of one also brings out the singular, "1 frame", in the closing lines.
    environment["PLATFORM_MAX_FRAMES"] = "1";
    // A well-formed document without a single object, so it loads with a warning and not with an
    // error.
    writeFile("empty.mqo", "Metasequoia Document\nFormat Text Ver 1.0\n\nEof\n");
    PlatformCore& core = started();
    EXPECT_GT(core.loadModel("empty.mqo"), 0) << log();  // still a handle: it just draws nothing
    core.present();
    core.end();
    const std::string text = log();
    // Several entries are pieces of a line; those with a line end also fix how the line finishes.
    for (const char* line : {"Starting: headless (no window)\n", "0 vertices, 0 triangles",
                             "Load model \"empty.mqo\": warning: the model is empty", "Closing after 1 frame (",
                             "Shut down after 1 frame presented\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

TEST_F(Core, AModelWithNothingToDrawNeverReachesTheDevice) {
    writeFile("empty.mqo", "Metasequoia Document\nFormat Text Ver 1.0\n\nEof\n");
    PlatformCore& core = started();
    const Handle model = core.loadModel("empty.mqo");
    ASSERT_GT(model, 0) << log();
    // The core gives out a handle, but nothing was created on the device for it.
    EXPECT_EQ(record_->modelsAlive, 0);
    EXPECT_EQ(core.drawModel(model), 0);
    EXPECT_EQ(core.present(), 0);
    // The handle follows the usual rules all the same: the first deletion succeeds and the second
    // finds it stale.
    EXPECT_EQ(core.deleteModel(model), 0);
    EXPECT_EQ(core.deleteModel(model), -1);
    core.end();
    EXPECT_TRUE(record_->contractBreaks.empty()) << record_->contractBreaks.front();
}

TEST_F(Core, ADeviceFailureThatRepeatsEachFrameIsLoggedOnce) {
    fakes::GpuScript gpu;
    // The fake reports this text at its presents, as a real device would go on failing frame after
    // frame.
    gpu.presentFailure = "cannot present the frame: VK_ERROR_SURFACE_LOST_KHR";
    PlatformCore& core = started({}, gpu);
    for (int frame = 0; frame < 3; ++frame) core.present();
    core.end();
    const std::string text = log();
    const std::size_t first = text.find("Graphics device: " + gpu.presentFailure);
    ASSERT_NE(first, std::string::npos) << text;
    // The search goes on behind the first match, so a second copy of the text anywhere later in
    // the log fails the test.
    EXPECT_EQ(text.find(gpu.presentFailure, first + gpu.presentFailure.size()), std::string::npos) << text;
}

TEST_F(Core, AClosedWindowKeepsReportingTheClose) {
    fakes::OsScript os;
    // The fake window lets one pump pass and then closes.
    os.pumpsBeforeClose = 1;
    PlatformCore& core = started(os);
    EXPECT_EQ(core.processMessage(), 0);
    // The close arrives with the second pump and stays, so the third call repeats it.
    EXPECT_EQ(core.processMessage(), -1);
    EXPECT_EQ(core.processMessage(), -1);
}

TEST_F(Core, TheKeyTestReportsHeldKeysByScanCode) {
    fakes::OsScript os;
    os.keysHeld = {kKeyEscape};
    PlatformCore& core = started(os);
    EXPECT_NE(core.checkKeyHeld(kKeyEscape), 0);
    // Another scan code, which the script does not hold down.
    EXPECT_EQ(core.checkKeyHeld(2), 0);
}

// The system reports edges only; the core makes a tap between two tests count once.
TEST_F(Core, TheKeyTestSeesATapOnceFromTheSystemsEdges) {
    fakes::OsScript os;
    // Down and up arrive within one pump, so the key is already released when the core looks at
    // it.
    os.keyEdgesAtPump[2] = {{kKeyEscape, true}, {kKeyEscape, false}};
    PlatformCore& core = started(os);
    // No processMessage is called here, so the edges come in through the key tests themselves: the
    // first finds nothing, the second receives both edges and counts the tap, and the third finds
    // it used up.
    EXPECT_EQ(core.checkKeyHeld(kKeyEscape), 0);
    EXPECT_NE(core.checkKeyHeld(kKeyEscape), 0);
    EXPECT_EQ(core.checkKeyHeld(kKeyEscape), 0);
}

TEST_F(Core, CapturesWriteTheListedPresentedFramesAsPng) {
    // Neither folder exists yet; the core has to create both levels.
    environment["PLATFORM_CAPTURE_DIR"] = "captures/run";
    environment["PLATFORM_CAPTURE_FRAMES"] = "2";
    PlatformCore& core = started();
    // Three frames with only the second listed, so a frame on either side would show a capture too
    // many. File names count frames from 1, in six digits.
    for (int i = 0; i < 3; ++i) core.present();
    EXPECT_FALSE(fs::exists("captures/run/frame-000001.png"));
    EXPECT_FALSE(fs::exists("captures/run/frame-000003.png"));
    const std::string png = readFile("captures/run/frame-000002.png");
    // The PNG signature is 8 bytes long, with the letters in bytes 1 to 3; the size is asserted
    // first because substr throws on an empty string.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(Core, ACaptureThatCannotBeWrittenIsLoggedAsFailed) {
    environment["PLATFORM_CAPTURE_DIR"] = "captures";
    environment["PLATFORM_CAPTURE_FRAMES"] = "1,2";
    PlatformCore& core = started();
    // create_directory makes a single level, so this relies on the core having created "captures"
    // at its start.
    fs::create_directory("captures/frame-000001.png");  // in the way, as a full disk would be
    core.present();
    // The second frame is written as usual: one failed capture does not end the capturing.
    core.present();
    const std::string text = log();
    EXPECT_NE(text.find("Capture failed: captures/frame-000001.png: not a regular file"), std::string::npos) << text;
    EXPECT_EQ(text.find("Captured captures/frame-000001.png"), std::string::npos) << text;
    EXPECT_NE(text.find("Captured captures/frame-000002.png"), std::string::npos) << text;
}

TEST_F(Core, LightsOnlyChangeThroughHandlesThatNameALight) {
    PlatformCore& core = started();
    EXPECT_EQ(core.setLightPosition(kInvalidHandle, {1, 2, 3}), -1);
    // A positive number that was never given out as a light's handle is refused just as the
    // invalid handle is.
    EXPECT_EQ(core.setLightDiffuseColor(12345, {1, 2, 3, 4}), -1);
    EXPECT_EQ(core.setLightEnable(kInvalidHandle, 0), -1);
    EXPECT_GT(core.defaultLight(), 0);
}

TEST_F(Core, ValidationMessagesAndTheirCountGoToStderrAndDeviceFailuresToTheLog) {
    for (const bool validation : {false, true}) {
        // Each pass starts from an empty environment, so nothing is carried over from one run to
        // the next.
        environment.clear();
        if (validation) environment["PLATFORM_VULKAN_VALIDATION"] = "1";
        ::testing::internal::CaptureStderr();
        PlatformCore& core = started();
        // The run has to end before stderr is read, because the teardown warning and the count are
        // printed during end().
        ASSERT_EQ(core.end(), 0);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        const std::string logged = log();
        if (!validation) {
            // The fake has messages to give in either case; without the setting none of them may
            // reach the user.
            EXPECT_EQ(errors.find("validation"), std::string::npos) << errors;
            continue;
        }
        EXPECT_NE(errors.find("Fake validation error: fake start error\n"), std::string::npos) << errors;
        EXPECT_NE(errors.find("Fake validation warning: fake teardown warning\n"), std::string::npos) << errors;
        // Counted after the device is gone, so its teardown's messages are in the count.
        EXPECT_NE(errors.find("Fake validation: 1 errors, 1 warnings\n"), std::string::npos) << errors;
        // A later position in the text means it was printed later, so this checks the order of the
        // two lines.
        EXPECT_GT(errors.find("Fake validation: 1 errors"), errors.find("teardown warning")) << errors;
        // A failure of the device concerns any run and goes to the log, unlike the validation
        // messages, which are looked for on stderr.
        EXPECT_NE(logged.find("Graphics device: fake failure after a call"), std::string::npos) << logged;
        EXPECT_NE(logged.find("Diagnostics: PLATFORM_VULKAN_VALIDATION=1"), std::string::npos) << logged;
    }
}

TEST_F(Core, HandlesOfAnEndedRunNameNothingInTheNext) {
    writeSpirv("vs.spv", kSpirvVertex);
    writeFile("triangle.mqo", kTriangleModel);
    PlatformCore& core = started();
    const Handle model = core.loadModel("triangle.mqo");
    const Handle shader = core.loadShader(ShaderStage::Vertex, "vs.spv");
    const Handle light = core.createPointLight({0, 0, 0}, 1000, 1, 0, 0);
    // The core creates this light by itself in every run, so its handle can go stale without the
    // program having made anything.
    const Handle defaultLight = core.defaultLight();
    ASSERT_GT(model, 0);
    ASSERT_GT(shader, 0);
    ASSERT_GT(light, 0);
    ASSERT_EQ(core.end(), 0);

    // The same core object is started again, so its tables may be reused.
    ASSERT_EQ(core.initialise(), 0);
    // The same calls in the same order as in the first run: the new objects take the same slots.
    const Handle newModel = core.loadModel("triangle.mqo");
    const Handle newShader = core.loadShader(ShaderStage::Vertex, "vs.spv");
    const Handle newLight = core.createPointLight({0, 0, 0}, 1000, 1, 0, 0);
    // As the slots are the same, a handle must also hold something that differs between runs; a
    // bare slot number would let an old handle reach a new object.
    EXPECT_NE(newModel, model);
    EXPECT_NE(newShader, shader);
    EXPECT_NE(newLight, light);
    EXPECT_NE(core.defaultLight(), defaultLight);
    // The old handles are tried while the new objects are alive, which is when a mix-up would
    // show.
    EXPECT_EQ(core.setModelPosition(model, {1, 2, 3}), -1);
    EXPECT_EQ(core.deleteModel(model), -1);
    EXPECT_EQ(core.setShader(ShaderStage::Vertex, shader), -1);
    EXPECT_EQ(core.deleteShader(shader), -1);
    EXPECT_EQ(core.setLightPosition(light, {1, 2, 3}), -1);
    EXPECT_EQ(core.setLightEnable(defaultLight, 0), -1);
    // The new handles work in the same calls, so the refusals above are due to the old handles and
    // not to the calls.
    EXPECT_EQ(core.setModelPosition(newModel, {1, 2, 3}), 0);
    EXPECT_EQ(core.setLightPosition(newLight, {1, 2, 3}), 0);
}

}  // namespace
