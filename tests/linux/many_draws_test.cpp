// Frames with more draws and more scene changes than a frame's constant ring holds, drawn by the Vulkan
// backend on lavapipe: each must equal the same visible draws made without the extra ones, pixel for pixel.
//
// The extra draws lie in the view but far behind the centre box, which hides them whole (they touch no pixel,
// yet the core cannot leave them out as outside the view), and come between two passes over the grid, the
// second set back behind the first, so a frame that lost its depth or colour while it was split, or dropped
// draws past a limit, differs from the plain frame. Also: a frame's clear leaves nothing of an earlier frame,
// whether paced (a command in a pass that loads nothing) or not (the pass's own clear), and a clear inside a
// frame wipes what was drawn before it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <point_lights/platform.h>

namespace fs = std::filesystem;

namespace {

const fs::path kDataDir = POINT_LIGHTS_DATA_DIR;

#ifdef POINT_LIGHTS_DRIVER_PIN
// Sanitizer builds: keep the driver mapped after the Vulkan loader lets it go, so LeakSanitizer can tell its
// allocations from ours.
const bool kDriverPinned = dlopen(POINT_LIGHTS_DRIVER_PIN, RTLD_NOW | RTLD_NODELETE) != nullptr;
#endif

std::vector<unsigned char> readRgb(const fs::path& path) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (!pixels) return {};
    std::vector<unsigned char> rgb(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
    stbi_image_free(pixels);
    return rgb;
}

struct SplitCase {
    const char* name;
    int hiddenDraws;   // hidden draws between the two passes over the grid
    bool moveLight;    // the light moves before every draw, so each draw has a scene of its own
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class ManyDraws : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ManyDraws, FrameEqualsTheSameVisibleDrawsAlone) {
    const SplitCase& param = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("point-lights-many-" + std::string(param.name) + "-" +
                                                      std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("PLATFORM_HEADLESS", "1", 0);  // PLATFORM_HEADLESS=0: in a window (user_test.py case many_draws)
    setenv("PLATFORM_CAPTURE_DIR", (dir / "captures").c_str(), 1);
    setenv("PLATFORM_CAPTURE_FRAMES", "1,2", 1);

    ChangeWindowMode(1);
    ASSERT_EQ(InitPlatform(), 0);
    const Handle vs = LoadVertexShader((kDataDir / "NormalMesh_PointLight6_PhongVS.vso").c_str());
    const Handle ps = LoadPixelShader((kDataDir / "NormalMesh_PointLight6_PhongPS.pso").c_str());
    const Handle model = LoadModel((kDataDir / "NormalBox.mqo").c_str());
    ASSERT_GT(vs, 0);
    ASSERT_GT(ps, 0);
    ASSERT_GT(model, 0);
    SetDrawTarget(kBackBuffer);
    UseOwnShaderForModels(1);
    SetVertexShader(vs);
    SetPixelShader(ps);
    SetCameraPositionAndTarget({800, 400, -800}, {0, 0, 0});
    SetLightEnable(GetDefaultLightHandle(), 0);
    const Handle light = CreatePointLight({0, 400, 0}, 3000, 0.5f, 0.002f, 0.0f);
    SetLightDiffuseColor(light, {1.5f, 1.0f, 0.6f, 0});

    // Frame 1: the visible draws alone; frame 2: the same with the hidden ones between the passes.
    int failures = 0;
    for (int hidden : {0, param.hiddenDraws}) {
        ClearDrawTarget();
        for (float back : {0.0f, 120.0f}) {
            int cell = 0;
            for (float z = -512; z <= 512; z += 512)
                for (float x = -512; x <= 512; x += 512, ++cell) {
                    // A light place of the cell's own: a draw given another draw's scene shows it.
                    if (param.moveLight) SetLightPosition(light, {x + 200.0f * (cell % 3), 400, z - 150.0f * (cell / 3)});
                    SetModelPosition(model, {x, back, z + back});
                    failures += DrawModel(model) != 0;
                }
            if (back == 0.0f)
                for (int i = 0; i < hidden; ++i) {
                    if (param.moveLight) SetLightPosition(light, {float(i % 97), 500, 0});
                    // On the line from the eye through the centre box's middle (0, 80, 0), 11 times as far.
                    SetModelPosition(model, {-7200.0f, -2880.0f - 0.01f * (i % 100), 7200.0f});
                    failures += DrawModel(model) != 0;
                }
        }
        EXPECT_EQ(PresentFrame(), 0);
    }
    EndPlatform();
    EXPECT_EQ(failures, 0);

    const std::vector<unsigned char> alone = readRgb(dir / "captures" / "frame-000001.png");
    const std::vector<unsigned char> split = readRgb(dir / "captures" / "frame-000002.png");
    ASSERT_EQ(alone.size(), 640u * 480u * 3u);
    ASSERT_EQ(split.size(), alone.size());
    std::size_t lit = 0, differing = 0;
    for (std::size_t i = 0; i < alone.size(); i += 3) {
        lit += alone[i] + alone[i + 1] + alone[i + 2] > 0;
        differing += alone[i] != split[i] || alone[i + 1] != split[i + 1] || alone[i + 2] != split[i + 2];
    }
    EXPECT_GT(lit, 20000u) << "the grid is hardly visible: the comparison shows nothing";
    EXPECT_EQ(differing, 0u) << "of " << alone.size() / 3 << " pixels";
    fs::remove_all(dir);
}

// The frame is cleared by a command inside a pass that loads nothing: a frame with no draws after one with
// the grid, in the same image (the ring has two), shows none of it.
// Of two captures of one size.
std::size_t channelsDiffering(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    return differing;
}

// A headless run in `dir` (made afresh) that captures `frames`, paced or not, with the demo's shader pair and
// camera: the box's handle, or -1 when a step failed.
Handle startBoxRun(const fs::path& dir, const char* frames, bool paced) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (chdir(dir.c_str()) != 0) return -1;
    setenv("PLATFORM_HEADLESS", "1", 1);
    setenv("PLATFORM_CAPTURE_DIR", (dir / "captures").c_str(), 1);
    setenv("PLATFORM_CAPTURE_FRAMES", frames, 1);
    setenv("PLATFORM_NO_VSYNC", paced ? "0" : "1", 1);
    ChangeWindowMode(1);
    const int started = InitPlatform();
    unsetenv("PLATFORM_NO_VSYNC");
    if (started != 0) return -1;
    const Handle vs = LoadVertexShader((kDataDir / "NormalMesh_PointLight6_PhongVS.vso").c_str());
    const Handle ps = LoadPixelShader((kDataDir / "NormalMesh_PointLight6_PhongPS.pso").c_str());
    const Handle model = LoadModel((kDataDir / "NormalBox.mqo").c_str());
    SetDrawTarget(kBackBuffer);
    UseOwnShaderForModels(1);
    SetVertexShader(vs);
    SetPixelShader(ps);
    SetCameraPositionAndTarget({800, 400, -800}, {0, 0, 0});
    return vs > 0 && ps > 0 ? model : -1;
}

class ClearedFrame : public ::testing::TestWithParam<bool> {};  // paced

TEST_P(ClearedFrame, ShowsNothingOfAnEarlierFrameInTheSameImage) {
    const fs::path dir = fs::temp_directory_path() / ("point-lights-cleared-" + std::to_string(getpid()));
    const Handle model = startBoxRun(dir, "1,3", GetParam());
    ASSERT_GT(model, 0);
    for (int frame = 1; frame <= 3; ++frame) {
        ClearDrawTarget();
        if (frame == 1) DrawModel(model);  // lit by the default light
        EXPECT_EQ(PresentFrame(), 0);
    }
    EndPlatform();
    const std::vector<unsigned char> drawn = readRgb(dir / "captures" / "frame-000001.png");
    const std::vector<unsigned char> empty = readRgb(dir / "captures" / "frame-000003.png");
    ASSERT_EQ(drawn.size(), 640u * 480u * 3u);
    ASSERT_EQ(empty.size(), drawn.size());
    const std::vector<unsigned char> black(drawn.size(), 0);
    EXPECT_GT(channelsDiffering(drawn, black), 1000u) << "frame 1 shows no box: the check shows nothing";
    EXPECT_EQ(channelsDiffering(empty, black), 0u);
    fs::remove_all(dir);
}

// Draws may reach the device's command buffer later than they are made, grouped by pipeline: a clear inside a
// frame still wipes every draw made before it, and none made after.
TEST_P(ClearedFrame, AClearInsideAFrameWipesTheDrawsBeforeIt) {
    const fs::path dir = fs::temp_directory_path() / ("point-lights-midclear-" + std::to_string(getpid()));
    const Handle model = startBoxRun(dir, "1,2", GetParam());
    ASSERT_GT(model, 0);
    // Frame 1: the boxes of one row alone; frame 2: the whole grid, a clear, then the same row.
    for (int frame = 1; frame <= 2; ++frame) {
        ClearDrawTarget();
        if (frame == 2) {
            for (float z = -512; z <= 512; z += 512)
                for (float x = -512; x <= 512; x += 512) {
                    SetModelPosition(model, {x, 0, z});
                    DrawModel(model);
                }
            ClearDrawTarget();
        }
        for (float x = -512; x <= 512; x += 512) {
            SetModelPosition(model, {x, 0, 0});
            DrawModel(model);
        }
        EXPECT_EQ(PresentFrame(), 0);
    }
    EndPlatform();
    const std::vector<unsigned char> row = readRgb(dir / "captures" / "frame-000001.png");
    const std::vector<unsigned char> cleared = readRgb(dir / "captures" / "frame-000002.png");
    ASSERT_EQ(row.size(), 640u * 480u * 3u);
    ASSERT_EQ(cleared.size(), row.size());
    EXPECT_GT(channelsDiffering(row, std::vector<unsigned char>(row.size(), 0)), 1000u)
        << "frame 1 shows no box: the check shows nothing";
    EXPECT_EQ(channelsDiffering(row, cleared), 0u);
    fs::remove_all(dir);
}

// A 30 x 30 grid of the box, 512 apart (most of it outside the view, the rest in instanced draws of up to
// SHADER_DRAW_INSTANCE_COUNT boxes), lit by three lights whose range gives the boxes light lists of their own:
// drawn with the demo's pair, with the same source built to read one draw's constants (so drawn one by one),
// and with a program's own unchanged copy of the source built as the demo's is. The three frames agree within
// 1/255 at every pixel.
TEST(InstancedFrame, EqualsTheSameFrameDrawnOneByOneAndAUsersCopyOfTheShadersDrawsIt) {
    const fs::path dir = fs::temp_directory_path() / ("point-lights-instanced-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("PLATFORM_HEADLESS", "1", 0);
    setenv("PLATFORM_CAPTURE_DIR", (dir / "captures").c_str(), 1);
    setenv("PLATFORM_CAPTURE_FRAMES", "1,2,3", 1);
    ChangeWindowMode(1);
    ASSERT_EQ(InitPlatform(), 0);
    const fs::path shaders = INSTANCING_SHADER_DIR;
    const Handle pairs[3][2] = {
        {LoadVertexShader((kDataDir / "NormalMesh_PointLight6_PhongVS.vso").c_str()),
         LoadPixelShader((kDataDir / "NormalMesh_PointLight6_PhongPS.pso").c_str())},
        {LoadVertexShader((shaders / "one_by_one.vso").c_str()), LoadPixelShader((shaders / "one_by_one.pso").c_str())},
        {LoadVertexShader((shaders / "user_copy.vso").c_str()), LoadPixelShader((shaders / "user_copy.pso").c_str())},
    };
    const Handle model = LoadModel((kDataDir / "NormalBox.mqo").c_str());
    for (const auto& pair : pairs) {
        ASSERT_GT(pair[0], 0);
        ASSERT_GT(pair[1], 0);
    }
    ASSERT_GT(model, 0);
    SetDrawTarget(kBackBuffer);
    UseOwnShaderForModels(1);
    SetCameraPositionAndTarget({800, 400, -800}, {0, 0, 0});
    SetLightEnable(GetDefaultLightHandle(), 0);
    const struct {
        Vector position;
        Color color;
    } lights[] = {{{0, 300, 0}, {1.2f, 0.6f, 0.3f, 0}}, {{-1200, 300, 900}, {0.2f, 0.9f, 0.4f, 0}},
                  {{1000, 250, 1500}, {0.5f, 0.4f, 1.3f, 0}}};
    for (const auto& light : lights)
        SetLightDiffuseColor(CreatePointLight(light.position, 1400, 0.4f, 0.001f, 0.0f), light.color);
    for (const auto& pair : pairs) {
        SetVertexShader(pair[0]);
        SetPixelShader(pair[1]);
        ClearDrawTarget();
        for (int row = 0; row < 30; ++row)
            for (int column = 0; column < 30; ++column) {
                SetModelPosition(model, {-7424.0f + 512.0f * column, 0, -7424.0f + 512.0f * row});
                EXPECT_EQ(DrawModel(model), 0);
            }
        EXPECT_EQ(PresentFrame(), 0);
    }
    EndPlatform();

    const std::vector<unsigned char> instanced = readRgb(dir / "captures" / "frame-000001.png");
    ASSERT_EQ(instanced.size(), 640u * 480u * 3u);
    std::size_t lit = 0;
    for (std::size_t i = 0; i < instanced.size(); i += 3)
        lit += instanced[i] + instanced[i + 1] + instanced[i + 2] > 30;
    EXPECT_GT(lit, 20000u) << "the grid is hardly lit: the comparison shows nothing";
    for (const char* other : {"frame-000002.png", "frame-000003.png"}) {
        const std::vector<unsigned char> frame = readRgb(dir / "captures" / other);
        ASSERT_EQ(frame.size(), instanced.size()) << other;
        std::size_t beyond = 0;
        for (std::size_t i = 0; i < frame.size(); ++i) beyond += std::abs(int(frame[i]) - int(instanced[i])) > 1;
        EXPECT_EQ(beyond, 0u) << other << ": channels more than 1/255 from the instanced frame";
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ManyDraws,
    ::testing::Values(SplitCase{"draws", 10000, false},        // past the draw entries of a ring region, twice
                      SplitCase{"scene_changes", 100, true},   // past its scene entries, several times
                      SplitCase{"hundred_thousand", 100000, false}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Frames, ClearedFrame, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "paced" : "unpaced");
                         });

}  // namespace
