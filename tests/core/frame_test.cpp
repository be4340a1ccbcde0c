// The frame as the core records it and hands it to the device, read on the fake device as data: passes,
// scenes, order, parts, the pipelines chosen for each draw and what is reported.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/lights/draw_lights.h"
#include "core/frame/frame_recorder.h"
#include "core_fixture.h"

namespace {

using namespace coretest;
using platform::FrameRecorder;
using platform::PipelineKey;

// Two triangles side by side (x 0..1 and 3..4), each a mesh of its own material.
const char* const kTwoTriangles =
    "Metasequoia Document\nFormat Text Ver 1.0\n"
    "Material 2 {\n\"a\" col(1 1 1 1) dif(1)\n\"b\" col(1 0 0 1) dif(1)\n}\n"
    "Object \"t\" {\n\tvertex 6 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t\t3 0 0\n\t\t4 0 0\n\t\t3 1 0\n\t}\n"
    "\tface 2 {\n\t\t3 V(0 2 1) M(0)\n\t\t3 V(3 5 4) M(1)\n\t}\n}\nEof\n";

class Frame : public Core {
protected:
    // A started core with one model and a shader pair current, drawing with its own shaders.
    // The shaders read their draw constants by instance, as many as a draw binds: the device's
    // maxInstancesPerDraw decides how many a draw carries.
    PlatformCore& drawing(fakes::GpuScript gpu = {}, const char* modelText = kTriangleModel,
                          bool takesLightCounts = false) {
        writeSpirv("vs.spv", kSpirvVertex, false, SHADER_DRAW_INSTANCE_COUNT);
        writeSpirv("ps.spv", kSpirvFragment, takesLightCounts, SHADER_DRAW_INSTANCE_COUNT);
        writeFile("model.mqo", modelText);
        PlatformCore& core = started({}, gpu);
        model_ = core.loadModel("model.mqo");
        vertex_ = core.loadShader(ShaderStage::Vertex, "vs.spv");
        core.setShader(ShaderStage::Vertex, vertex_);
        core.setShader(ShaderStage::Pixel, core.loadShader(ShaderStage::Pixel, "ps.spv"));
        core.useOwnShaderForModels(true);
        return core;
    }
    std::size_t count(const std::string& text) const {
        const std::string all = log();
        std::size_t n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    Handle model_ = -1;
    Handle vertex_ = -1;
};

// The model is drawn twice from different positions in one frame. The calls are only recorded
// until present(), which hands over the clear and both draws as one submit.
TEST_F(Frame, NothingReachesTheDeviceBeforePresentAndThenTheFrameWhole) {
    PlatformCore& core = drawing();
    core.clearDrawTarget();
    core.drawModel(model_);
    core.setModelPosition(model_, {0, 5, 0});
    core.drawModel(model_);
    EXPECT_EQ(record_->submits, 0);
    EXPECT_EQ(core.present(), 0);
    EXPECT_EQ(record_->submits, 1);
    EXPECT_EQ(record_->clears, 1);
    ASSERT_EQ(record_->draws.size(), 2u);
    // Row 3 of the world matrix holds the translation, so m[3][1] is the height. The 5 set between
    // the two calls has to arrive with the second draw.
    EXPECT_EQ(record_->draws[1].constants.world.m[3][1], 5.0f);
    // Moving a model changes constants and not state, so both draws share one pipeline, and the
    // shader pair behind it is made a single time.
    EXPECT_EQ(record_->draws[0].draw.pipeline, record_->draws[1].draw.pipeline);
    EXPECT_EQ(record_->pairsMade, 1);
}

// The default camera shows x 0 to 640 at z = 0, one unit a pixel; the triangle spans one unit from its position.
TEST_F(Frame, ADrawWhollyOutsideTheViewIsNotHandedToTheDeviceAndOneThatTouchesItIs) {
    PlatformCore& core = drawing();
    core.clearDrawTarget();
    const struct {
        Vector position;
        bool drawn;
    } cases[] = {
        {{320, 240, 0}, true},       // in the middle
        {{639.5f, 240, 0}, true},    // half a unit over the right edge
        {{-0.5f, -0.5f, 0}, true},   // over the bottom left corner
        {{640.5f, 240, 0}, false},   // half a unit right of it
        {{320, 481, 0}, false},      // above the top
        {{320, 240, -2000}, false},  // behind the eye
        {{320, 240, 1e7f}, false},   // beyond the far plane
    };
    std::vector<float> expected;
    for (const auto& c : cases) {
        core.setModelPosition(model_, c.position);
        core.drawModel(model_);
        if (c.drawn) expected.push_back(c.position.x);
    }
    core.present();
    std::vector<float> drawnAt;
    for (const fakes::RecordedDraw& draw : record_->draws) drawnAt.push_back(draw.constants.world.m[3][0]);
    std::sort(drawnAt.begin(), drawnAt.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawnAt, expected);
}

// Each frame twice: drawn one by one, and by a device that takes 4 instances a draw.
TEST_F(Frame, DrawsOfOneMeshAndStateBecomeInstancedDrawsThatGiveTheSameDrawsInTheSameOrder) {
    const auto drawnWith = [&](std::uint32_t instancesPerDraw) {
        record_ = std::make_shared<fakes::Record>();
        fakes::GpuScript gpu;
        gpu.instancesPerDraw = instancesPerDraw;
        PlatformCore& core = drawing(gpu, kTwoTriangles);  // two meshes: they alternate as drawn
        core.clearDrawTarget();
        for (int i = 0; i < 7; ++i) {
            core.setModelPosition(model_, {40.0f * i, 10.0f, 0});
            core.drawModel(model_);
        }
        core.clearDrawTarget();  // a new pass: no instance goes across it
        for (int i = 0; i < 2; ++i) {
            core.setModelPosition(model_, {40.0f * i, 100.0f, 0});
            core.drawModel(model_);
        }
        core.present();
        core.end();
        return record_;
    };
    const auto alone = drawnWith(1);
    const auto instanced = drawnWith(4);
    EXPECT_EQ(alone->drawCalls, 18);
    // Pass 1: 7 of each mesh, 4 + 3 each; pass 2: 2 of each.
    EXPECT_EQ(instanced->drawCalls, 6);
    EXPECT_EQ(instanced->draws[3].instance, 3u);
    EXPECT_EQ(instanced->draws[4].instance, 0u);
    EXPECT_EQ(instanced->draws[4].draw.instances, 3u);
    // A device is told at each pipeline how many instances its pair's draws carry (the Vulkan device lets a draw
    // go on with the block bound only where its pair reads by instance).
    ASSERT_FALSE(instanced->pipelinesMade.empty());
    for (const PipelineKey& key : alone->pipelinesMade) EXPECT_EQ(key.instancesPerDraw, 1u);
    for (const PipelineKey& key : instanced->pipelinesMade) EXPECT_EQ(key.instancesPerDraw, 4u);
    // Drawn one by one, the meshes alternate as they came (grouped by pipeline only); instanced, each mesh's
    // draws come together. The same draws either way: per pass (its height) and mesh, in the order drawn.
    const auto byPassAndMesh = [](std::vector<fakes::RecordedDraw> draws) {
        std::stable_sort(draws.begin(), draws.end(), [](const fakes::RecordedDraw& a, const fakes::RecordedDraw& b) {
            const float passA = a.constants.world.m[3][1], passB = b.constants.world.m[3][1];
            return passA != passB ? passA < passB : a.draw.mesh < b.draw.mesh;
        });
        return draws;
    };
    const auto aloneSorted = byPassAndMesh(alone->draws);
    const auto instancedSorted = byPassAndMesh(instanced->draws);
    ASSERT_EQ(instancedSorted.size(), aloneSorted.size());
    for (std::size_t i = 0; i < aloneSorted.size(); ++i) {
        const fakes::RecordedDraw& a = aloneSorted[i];
        const fakes::RecordedDraw& b = instancedSorted[i];
        EXPECT_EQ(a.draw.mesh, b.draw.mesh) << i;
        EXPECT_EQ(a.draw.pipeline, b.draw.pipeline) << i;
        EXPECT_EQ(std::memcmp(&a.constants, &b.constants, sizeof a.constants), 0) << "draw " << i << "'s constants";
    }
    // An instanced draw covers what its instances drawn alone cover together.
    float aloneShare = 0, instancedShare = 0;
    for (const fakes::RecordedDraw& draw : alone->draws) aloneShare += draw.draw.screenShare;
    for (const fakes::RecordedDraw& draw : instanced->draws)
        if (draw.instance == 0) instancedShare += draw.draw.screenShare;
    EXPECT_GT(aloneShare, 0.0f);
    EXPECT_NEAR(instancedShare, aloneShare, 1e-5f);
}

TEST_F(Frame, PipelinesForLightCountsComeOnePerFrameAfterTheUnspecialisedOne) {
    PlatformCore& core = drawing({}, kTwoTriangles, true);
    core.setLightEnable(core.defaultLight(), 0);
    // Its range ends before the second triangle.
    const Handle light = core.createPointLight({0.3f, 0.3f, -0.5f}, 1.5f, 1, 0, 0);
    core.setLightDiffuseColor(light, {1, 1, 1, 0});
    auto frame = [&] {
        record_->draws.clear();
        core.clearDrawTarget();
        core.drawModel(model_);
        core.present();
    };
    frame();
    ASSERT_EQ(record_->pipelinesMade.size(), 1u) << "the first frame makes only what it cannot draw without";
    EXPECT_EQ(record_->pipelinesMade[0].wholeLights, -1);
    EXPECT_EQ(record_->pipelinesMade[0].listedLights, -1);
    ASSERT_EQ(record_->draws.size(), 2u);
    for (const fakes::RecordedDraw& draw : record_->draws) EXPECT_EQ(draw.key, record_->pipelinesMade[0]);

    // The two triangles' lists differ (the light reaches only the first): each frame makes one of theirs.
    const auto countsOf = [](const shader::DrawConstants& c) {
        return std::make_pair(static_cast<int>(c.drawLightCounts.x),
                              platform::evaluatedListedCount(static_cast<int>(c.drawLightCounts.y)));
    };
    ASSERT_NE(countsOf(record_->draws[0].constants), countsOf(record_->draws[1].constants));
    for (std::size_t made = 2; made <= 3; ++made) {
        frame();
        EXPECT_EQ(record_->pipelinesMade.size(), made);
    }
    frame();
    EXPECT_EQ(record_->pipelinesMade.size(), 3u) << "every list has its pipeline: nothing more to make";
    for (const fakes::RecordedDraw& draw : record_->draws) {
        EXPECT_EQ(std::make_pair(draw.key.wholeLights, draw.key.listedLights), countsOf(draw.constants));
        EXPECT_TRUE(draw.key.cullBackFaces);
        EXPECT_FALSE(draw.key.textured);
    }
}

// Runs the same three frames against a device that refuses the shader pair and one that refuses
// the pipeline. Either way the frames are still presented, no draw gets through and the log has
// one line.
TEST_F(Frame, AShaderPairOrPipelineThatCannotBeMadeIsReportedOnceAndItsDrawsSkipped) {
    struct Case {
        const char* what;
        fakes::GpuScript gpu;
    };
    fakes::GpuScript pairFails;
    pairFails.pairFailure = "the stages do not meet";
    fakes::GpuScript pipelineFails;
    pipelineFails.pipelineFailure = "the driver refused it";
    for (const Case& c : {Case{"pair", pairFails}, Case{"pipeline", pipelineFails}}) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case, set before drawing() starts the core, so draws and
        // presents are counted from zero.
        record_ = std::make_shared<fakes::Record>();
        PlatformCore& core = drawing(c.gpu);
        // Six draws in three frames meet the same failure. That is enough to show a message
        // repeated per draw or per frame, which the count of one below rules out.
        for (int frame = 0; frame < 3; ++frame) {
            core.clearDrawTarget();
            core.drawModel(model_);
            core.drawModel(model_);
            EXPECT_EQ(core.present(), 0);
        }
        // Each case fills one of the two failure texts, so the one that is not empty is the reason
        // to look for. The texts differ, so a log holding both cases would still give one match
        // for each.
        const std::string reason = c.gpu.pairFailure.empty() ? c.gpu.pipelineFailure : c.gpu.pairFailure;
        EXPECT_EQ(count("Graphics device: the shader pair cannot draw: " + reason + "; its draws are skipped"), 1u)
            << log();
        EXPECT_TRUE(record_->draws.empty());
        EXPECT_EQ(record_->presents, 3);
        // The loop starts another core on its next pass, so this one is ended first.
        core.end();
    }
}

// Deleting something that recorded draws still use forces those draws out early, which splits the
// frame. Here two draws go in submit 0 and the third in submit 1, and the second part must not
// clear away what the first has painted.
TEST_F(Frame, DrawsBeforeADeletionReachTheTargetFirstAndTheFrameIsNotPaintedAgain) {
    writeFile("other.mqo", kTriangleModel);
    PlatformCore& core = drawing();
    const Handle other = core.loadModel("other.mqo");
    core.clearDrawTarget();
    core.drawModel(model_);
    core.drawModel(other);
    // Both recorded draws go out here, the one of the other model as well, because the part is
    // handed over whole and in order.
    EXPECT_EQ(core.deleteModel(model_), 0);
    EXPECT_EQ(record_->submits, 1) << "the draws of the model deleted went first";
    core.drawModel(other);
    core.present();
    ASSERT_EQ(record_->draws.size(), 3u);
    EXPECT_EQ(record_->draws[0].submit, 0u);
    EXPECT_EQ(record_->draws[1].submit, 0u);
    EXPECT_EQ(record_->draws[2].submit, 1u);
    EXPECT_EQ(record_->clears, 1) << "the second part goes on from the first";
    // Asks for the frame again, as a window that needs repainting would. The last part alone would
    // lack the first part's draws, so the count of presents stays at 1.
    record_->repaint();
    EXPECT_EQ(record_->presents, 1) << "a frame that went in parts is not painted again";

    // A shader deleted mid-frame: its pair and pipelines go after the draws that used them (the fake
    // device checks the order), and the next pair is made afresh.
    core.clearDrawTarget();
    core.drawModel(other);
    // The fourth draw has to be on the device as soon as this call returns, before any present().
    EXPECT_EQ(core.deleteShader(vertex_), 0);
    EXPECT_EQ(record_->draws.size(), 4u);
    // The old handle is gone, so a new vertex shader is loaded and set. The pixel shader stays
    // current, and the second pair joins it with the new vertex shader.
    core.setShader(ShaderStage::Vertex, core.loadShader(ShaderStage::Vertex, "vs.spv"));
    core.drawModel(other);
    core.present();
    EXPECT_EQ(record_->draws.size(), 5u);
    EXPECT_EQ(record_->pairsMade, 2);
}

// Ten draws more than one part can hold: too many for one submit and few enough for two. None may
// be lost at the seam, and the single clear shows that the second part continues the first.
TEST_F(Frame, AFrameOfMoreDrawsThanAPartHoldsIsHandedOverInParts) {
    PlatformCore& core = drawing();
    core.clearDrawTarget();
    const std::size_t draws = platform::kMaxFrameDraws + 10;
    for (std::size_t i = 0; i < draws; ++i) core.drawModel(model_);
    core.present();
    EXPECT_EQ(record_->submits, 2);
    EXPECT_EQ(record_->draws.size(), draws);
    EXPECT_EQ(record_->clears, 1);
}

TEST_F(Frame, ATextureLargerThanTheDeviceTakesLeavesItsMaterialUntextured) {
    // A 3x1 24-bit BMP: one side over the device's 2.
    std::string bmp = "BM";
    // BMP numbers are little-endian, so the lowest byte goes first: 66 becomes 42 00 00 00 in hex.
    const auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> (8 * i)); };
    const auto put16 = [&](std::uint16_t v) { bmp += static_cast<char>(v); bmp += static_cast<char>(v >> 8); };
    // The file size: 14 bytes of file header, 40 of info header and 12 of pixels, 66 in all. The
    // 54 written below is where the pixels start.
    put32(54 + 12);
    put32(0);
    put32(54);
    put32(40);
    // Width 3, then height 1, then one plane of 24 bits a pixel.
    put32(3);
    put32(1);
    put16(1);
    put16(24);
    // The last six fields of the info header may all be zero, compression among them, which means
    // plain pixels. They take 24 bytes and bring the header to its 40.
    for (int i = 0; i < 6; ++i) put32(0);
    // Three pixels of 3 bytes make 9, and a row is padded to a multiple of 4, so 12.
    bmp += std::string(12, '\x7f');  // three pixels and the row's padding
    writeFile("wide.bmp", bmp);
    const std::string model =
        "Metasequoia Document\nFormat Text Ver 1.0\nMaterial 1 {\n\"m\" col(1 1 1 1) dif(1) tex(\"wide.bmp\")\n}\n"
        "Object \"t\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
        "\tface 1 {\n\t\t3 V(0 2 1) M(0) UV(0 0 1 0 0 1)\n\t}\n}\nEof\n";
    fakes::GpuScript gpu;
    gpu.maxTextureSide = 2;
    PlatformCore& core = drawing(gpu, model.c_str());
    // The oversized texture must not fail the load: the model still gets a usable handle, and the
    // log tells why it looks plain.
    ASSERT_GT(model_, 0) << log();
    EXPECT_EQ(count("is 3x1 pixels, larger than the 2 the graphics device takes; its materials are drawn untextured"),
              1u) << log();
    core.drawModel(model_);
    core.present();
    ASSERT_EQ(record_->draws.size(), 1u);
    // The pipeline key and the shader constants both say whether a texture is used, and the two
    // have to agree.
    EXPECT_FALSE(record_->draws[0].key.textured);
    EXPECT_EQ(record_->draws[0].constants.materialParams.y, 0.0f);
}

TEST_F(Frame, OnlyUnpacedFramesMayReachTheWindowLate) {
    for (const bool unpaced : {false, true}) {
        record_ = std::make_shared<fakes::Record>();
        // Cleared on each pass so that a setting from one case cannot reach the other. The
        // variable is set before the core starts.
        environment.clear();
        if (unpaced) environment["PLATFORM_NO_VSYNC"] = "1";
        PlatformCore& core = started();
        core.present();
        core.present();
        // One flag for each of the two presents: both false in the paced case, both true when
        // PLATFORM_NO_VSYNC is 1.
        EXPECT_EQ(record_->presentsLate, std::vector<bool>(2, unpaced));
        core.end();
    }
}

// The recorder on its own: passes, scenes kept once per version, the order of a pass, and parts.
TEST(FrameRecorder, OrdersEachPassByPipelineWhereNoReorderedDrawsSharePixels) {
    // Rectangles in a space from -1 to 1, as left, bottom, right, top. left ends at -0.5 and
    // middle starts at -0.6, so those two share a strip 0.1 wide, while left and right are a full
    // 1.0 apart.
    const platform::ScreenRect left{-1, -1, -0.5f, 1};
    const platform::ScreenRect right{0.5f, -1, 1, 1};
    const platform::ScreenRect middle{-0.6f, -1, 0.6f, 1};  // overlaps left
    struct Case {
        const char* what;
        std::vector<platform::ScreenRect> rects;  // draws of pipelines 1, 2, 1
        std::vector<std::uint32_t> order;         // as the pipelines come out
    };
    const std::vector<Case> cases = {
        {"apart: the second pipeline-1 draw joins the first", {left, right, left}, {1, 1, 2}},
        {"overlapping: kept as they came", {left, middle, left}, {1, 2, 1}},
    };
    // In the first case draw 2 may pass draw 1, since they share no pixels, which saves a pipeline
    // switch. In the second, passing it would change which of them ends on top in the shared
    // strip.
    for (const Case& c : cases) {
        FrameRecorder recorder;
        const float black[4] = {0, 0, 0, 0};
        recorder.clear(black, 1.0f);
        shader::SceneConstants scene{};
        recorder.useScene(scene, 1);
        const std::uint32_t pipelines[3] = {1, 2, 1};
        for (int i = 0; i < 3; ++i) {
            shader::DrawConstants constants{};
            // The draw's number is stored as its x translation, a mark that can be read back after
            // the sort.
            constants.world.m[3][0] = static_cast<float>(i);
            recorder.draw(pipelines[i], 0, 0, constants, c.rects[i], 0);
        }
        const platform::GpuFrame& frame = recorder.takePart();
        ASSERT_EQ(frame.passes.size(), 1u);
        ASSERT_EQ(frame.draws.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(frame.draws[i].pipeline, c.order[i]) << c.what;
            // Each draw keeps its own constants wherever it goes.
            const float world = frame.drawConstants[frame.draws[i].constants].world.m[3][0];
            EXPECT_EQ(pipelines[static_cast<int>(world)], frame.draws[i].pipeline) << c.what;
        }
        // The whole frame went in one part, so the recorder can offer it again for a repaint.
        recorder.presented(true);
        EXPECT_NE(recorder.replay(), nullptr);
    }
}

// Scenes are told apart by their version number, so using version 7 twice stores it once. The test
// then takes a part and checks that the next one stands on its own.
TEST(FrameRecorder, KeepsEachSceneOnceAndGoesOnAfterAPartWithoutAClear) {
    FrameRecorder recorder;
    shader::SceneConstants scene{};
    shader::DrawConstants constants{};
    recorder.useScene(scene, 7);
    recorder.draw(0, 0, 0, constants, platform::kAnywhere, 0);
    recorder.useScene(scene, 7);
    recorder.draw(0, 0, 0, constants, platform::kAnywhere, 0);
    // Room is asked for one more draw, first with the scene already held and then with one that
    // would have to be added.
    EXPECT_TRUE(recorder.fits(1, 7));
    EXPECT_TRUE(recorder.fits(1, 8));
    const platform::GpuFrame& first = recorder.takePart();
    ASSERT_EQ(first.scenes.size(), 1u);
    ASSERT_EQ(first.passes.size(), 1u);
    EXPECT_FALSE(first.passes[0].clears) << "drawn on what the target holds";
    // Ends the first part, so its contents are checked before this call. The two draws counted in
    // the second part show that recording starts from empty.
    recorder.partTaken();
    recorder.useScene(scene, 7);  // the part's scene is still the one in use
    recorder.draw(0, 0, 0, constants, platform::kAnywhere, 0);
    recorder.useScene(scene, 8);
    recorder.draw(0, 0, 0, constants, platform::kAnywhere, 0);
    const platform::GpuFrame& second = recorder.takePart();
    ASSERT_EQ(second.scenes.size(), 2u);
    ASSERT_EQ(second.draws.size(), 2u);
    // Scene indices start again at 0 in each part, so version 7 is stored once more although the
    // first part held it too.
    EXPECT_EQ(second.draws[0].scene, 0u);
    EXPECT_EQ(second.draws[1].scene, 1u);
    recorder.presented(true);
    EXPECT_EQ(recorder.replay(), nullptr) << "a frame handed over in parts is not painted again";
}

}  // namespace
