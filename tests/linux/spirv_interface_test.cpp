// The Vulkan device's checks of a shader's interface, alone and as a pair, on shaders compiled as the demo's
// are; and a pair that cannot draw, through the platform's operations, with its reason in the log.
#include <gtest/gtest.h>

#include <unistd.h>
#ifdef POINT_LIGHTS_DEMO_PRELOAD
#include <dlfcn.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/png_file.h"
#include "gpu/vulkan/spirv_check.h"
#include "platform.h"

namespace {

namespace fs = std::filesystem;
using platform::ShaderStage;
using platform::vk::SpirvShaderInfo;

const fs::path kDataDir = POINT_LIGHTS_DATA_DIR;
const fs::path kFixtureDir = SPIRV_FIXTURE_DIR;
const fs::path kDemoVertex = kDataDir / "NormalMesh_PointLight6_PhongVS.vso";
const fs::path kDemoPixel = kDataDir / "NormalMesh_PointLight6_PhongPS.pso";
const fs::path kFullVertex = kDataDir / "FullLighting_PhongVS.vso";  // writes locations 0 to 3 only

#ifdef POINT_LIGHTS_DEMO_PRELOAD
// Sanitizer builds: keep the driver mapped after the Vulkan loader lets it go (see tests/CMakeLists.txt).
const bool kDriverPinned = dlopen(POINT_LIGHTS_DEMO_PRELOAD, RTLD_NOW | RTLD_NODELETE) != nullptr;
#endif

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path fixture(const char* name) { return kFixtureDir / (std::string(name) + ".spv"); }

bool check(ShaderStage stage, const fs::path& path, SpirvShaderInfo* info, std::string* reason) {
    const std::string bytes = readText(path);
    EXPECT_FALSE(bytes.empty()) << path;
    return platform::vk::checkSpirvShader(stage, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                          info, reason);
}

struct ShaderCase {
    const char* what;
    fs::path path;
    ShaderStage stage;
    const char* refusalHas;  // null: accepted
};

TEST(SpirvInterface, AShaderIsRefusedAtLoadWhenItReadsWhatTheDeviceDoesNotProvide) {
    const ShaderCase cases[] = {
        {"the demo's vertex shader", kDemoVertex, ShaderStage::Vertex, nullptr},
        {"the demo's pixel shader", kDemoPixel, ShaderStage::Pixel, nullptr},
        {"integer vertex input", fixture("integer_input_vs"), ShaderStage::Vertex,
         "reads the vertex input at location 1 as int32 x4"},
        {"constant buffer at b5", fixture("unbound_buffer_ps"), ShaderStage::Pixel, "binding 5"},
        {"position only", fixture("position_only_vs"), ShaderStage::Vertex, nullptr},
        {"reads location 4", fixture("extra_input_ps"), ShaderStage::Pixel, nullptr},
    };
    for (const ShaderCase& c : cases) {
        SpirvShaderInfo info;
        std::string reason;
        const bool accepted = check(c.stage, c.path, &info, &reason);
        if (!c.refusalHas) {
            EXPECT_TRUE(accepted) << c.what << ": " << reason;
            EXPECT_FALSE(info.entryPoint.empty()) << c.what;
        } else {
            EXPECT_FALSE(accepted) << c.what;
            EXPECT_NE(reason.find(c.refusalHas), std::string::npos) << c.what << ": " << reason;
        }
    }
}

struct PairCase {
    const char* what;
    fs::path vertex;
    fs::path pixel;
    const char* refusalHas;  // null: the pair may draw
};

TEST(SpirvInterface, APairIsRefusedWhenThePixelShaderReadsWhatTheVertexShaderDoesNotWrite) {
    const PairCase cases[] = {
        {"the demo's pair", kDemoVertex, kDemoPixel, nullptr},
        {"fewer locations and components read than written", kDemoVertex, fixture("reads_less_ps"), nullptr},
        {"vertex shader writing only the position", fixture("position_only_vs"), kDemoPixel,
         "reads location 0, which the vertex shader does not write"},
        {"the demo's vertex shader with the full-equation pixel shader", kDemoVertex,
         kDataDir / "FullLighting_PhongPS.pso", nullptr},
        {"a location past what is written", kFullVertex, fixture("extra_input_ps"),
         "reads location 4, which the vertex shader does not write"},
        {"more components than written", kDemoVertex, fixture("wide_input_ps"),
         "reads location 2 as float32 x4, but the vertex shader writes float32 x2"},
    };
    for (const PairCase& c : cases) {
        SpirvShaderInfo vertex, pixel;
        std::string reason;
        ASSERT_TRUE(check(ShaderStage::Vertex, c.vertex, &vertex, &reason)) << c.what << ": " << reason;
        ASSERT_TRUE(check(ShaderStage::Pixel, c.pixel, &pixel, &reason)) << c.what << ": " << reason;
        const bool accepted = platform::vk::checkSpirvPair(vertex, pixel, &reason);
        if (!c.refusalHas) {
            EXPECT_TRUE(accepted) << c.what << ": " << reason;
        } else {
            EXPECT_FALSE(accepted) << c.what;
            EXPECT_NE(reason.find(c.refusalHas), std::string::npos) << c.what << ": " << reason;
        }
    }
}

// NormalBox.mqo with a one-colour texture on its material, in `dir`: a model whose pipeline is the textured
// variant of the same pair.
fs::path writeTexturedBox(const fs::path& dir) {
    std::string text = readText(kDataDir / "NormalBox.mqo");
    const std::size_t at = text.find("power(30.00)");
    EXPECT_NE(at, std::string::npos);
    text.insert(at + std::string("power(30.00)").size(), " tex(\"texture.png\")");
    std::ofstream(dir / "textured.mqo") << text;
    const std::uint8_t texel[4] = {200, 120, 40, 255};
    std::string reason;
    EXPECT_TRUE(platform::writePngFile((dir / "texture.png").string(), 1, 1, texel, &reason)) << reason;
    return dir / "textured.mqo";
}

TEST(SpirvInterface, APairThatCannotDrawIsSkippedWithItsReasonInTheLog) {
    const fs::path dir = fs::temp_directory_path() / ("spirv-interface-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path previous = fs::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("PLATFORM_HEADLESS", "1", 1);

    ChangeWindowMode(1);
    ASSERT_EQ(InitPlatform(), 0);
    EXPECT_EQ(LoadVertexShader(fixture("integer_input_vs").c_str()), kInvalidHandle);
    const Handle vs = LoadVertexShader(fixture("position_only_vs").c_str());
    const Handle ps = LoadPixelShader(kDemoPixel.c_str());
    const Handle model = LoadModel((kDataDir / "NormalBox.mqo").c_str());
    ASSERT_GT(vs, 0);
    ASSERT_GT(ps, 0);
    const Handle textured = LoadModel(writeTexturedBox(dir).c_str());
    ASSERT_GT(model, 0);
    ASSERT_GT(textured, 0);
    UseOwnShaderForModels(1);
    SetVertexShader(vs);
    SetPixelShader(ps);
    ClearDrawTarget();
    EXPECT_EQ(DrawModel(model), 0);
    EXPECT_EQ(DrawModel(model), 0);  // the failed pair is not tried again
    EXPECT_EQ(DrawModel(textured), 0);  // another variant of the same pair: refused without a second line
    EXPECT_EQ(PresentFrame(), 0);
    EndPlatform();
    unsetenv("PLATFORM_HEADLESS");

    const std::string log = readText(dir / "Log.txt");
    EXPECT_NE(log.find("integer_input_vs.spv\" failed: reads the vertex input at location 1 as int32 x4"),
              std::string::npos) << log;
    const std::string cannotDraw = "the shader pair cannot draw: the pixel shader reads location 0";
    const std::size_t first = log.find(cannotDraw);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(cannotDraw, first + 1), std::string::npos) << "reported once per pair:\n" << log;
    ASSERT_EQ(chdir(previous.c_str()), 0);
    fs::remove_all(dir);
}

}  // namespace
