// Frames drawn by the Vulkan backend on lavapipe against the CPU evaluation of the documented shading, at
// face centres and on a grid of pixels away from edges, within 1/255 per channel.
//
// The demo's own frame (six coloured point lights in their orbit) is taken from the demo binary run
// headless; scenes that the demo cannot show (the default directional light, a light whose range ends inside
// the grid) are drawn in this process through the platform's operations.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "platform/core/model/model_loader.h"
#include "platform/core/png_file.h"
#include <point_lights/platform.h>
#include "demo_scene.h"
#include "reference_renderer.h"

namespace fs = std::filesystem;
using reference::Vec3;

namespace {

const fs::path kDataDir = POINT_LIGHTS_DATA_DIR;
const fs::path kDemo = POINT_LIGHTS_DEMO;

#ifdef POINT_LIGHTS_DEMO_PRELOAD
// Sanitizer builds: keep the driver mapped after the Vulkan loader lets it go, so LeakSanitizer can tell its
// allocations from ours (see CMakeLists.txt).
const std::string kDemoEnvironment = std::string("LD_PRELOAD=") + POINT_LIGHTS_DEMO_PRELOAD +
                                     " ASAN_OPTIONS=verify_asan_link_order=0 ";
const bool kDriverPinned = dlopen(POINT_LIGHTS_DEMO_PRELOAD, RTLD_NOW | RTLD_NODELETE) != nullptr;
#else
const std::string kDemoEnvironment;
#endif

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    std::array<int, 3> at(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

bool readPng(const fs::path& path, Image* out) {
    int channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &out->width, &out->height, &channels, 3);
    if (!pixels) return false;
    out->rgb.assign(pixels, pixels + static_cast<std::size_t>(out->width) * out->height * 3);
    stbi_image_free(pixels);
    return true;
}

fs::path makeScratchDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("point-lights-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The demo's grid of a box model (NormalBox.mqo unless given), read through the real loader.
reference::Scene boxGridScene(const fs::path& modelPath = kDataDir / "NormalBox.mqo") {
    reference::Scene scene;
    std::string reason;
    EXPECT_TRUE(reference::demoBoxGrid(modelPath.string(), &scene, &reason)) << reason;
    return scene;
}

struct Comparison {
    int checked = 0;
    int lit = 0;  // checked pixels expected brighter than black
    std::vector<std::string> mismatches;
};

// Within 1/255 per channel of the shading, on either side of a range sphere where the pixel lies on one.
void comparePixel(const reference::Scene& scene, const Image& image, int x, int y, Comparison* result) {
    const std::vector<std::array<int, 3>> wants = reference::acceptableColors(scene, x, y);
    const std::array<int, 3> got = image.at(x, y);
    ++result->checked;
    const std::array<int, 3>& want = wants[0];
    if (want[0] + want[1] + want[2] > 0) ++result->lit;
    for (const std::array<int, 3>& candidate : wants)
        if (std::abs(candidate[0] - got[0]) <= 1 && std::abs(candidate[1] - got[1]) <= 1 &&
            std::abs(candidate[2] - got[2]) <= 1)
            return;
    std::ostringstream line;
    line << "pixel (" << x << ", " << y << "): got " << got[0] << " " << got[1] << " " << got[2] << ", expected "
         << want[0] << " " << want[1] << " " << want[2] << " (" << reference::rangeSphereOffset(scene, x, y)
         << " of a range from a range sphere)";
    result->mismatches.push_back(line.str());
}

// Every visible face centre, and every 8th pixel of the frame that lies inside one face or the background.
Comparison compareFrame(const reference::Scene& scene, const Image& image) {
    Comparison result;
    for (const reference::FaceSample& face : reference::visibleFaceCentres(scene))
        comparePixel(scene, image, face.x, face.y, &result);
    for (int y = 4; y < image.height; y += 8)
        for (int x = 4; x < image.width; x += 8)
            if (reference::isInteriorPixel(scene, x, y)) comparePixel(scene, image, x, y, &result);
    return result;
}

std::string firstMismatches(const Comparison& result) {
    std::string text;
    for (std::size_t i = 0; i < result.mismatches.size() && i < 12; ++i) text += result.mismatches[i] + "\n";
    return text;
}

TEST(DemoPicture, FrameMatchesTheShadingEquation) {
    const fs::path dir = makeScratchDir("demo-picture");
    for (const char* name : {"NormalMesh_PointLight6_PhongVS.vso", "NormalMesh_PointLight6_PhongPS.pso", "NormalBox.mqo"})
        fs::create_symlink(kDataDir / name, dir / name);
    constexpr int kFrame = 40;
    const std::string command = "cd '" + dir.string() + "' && " + kDemoEnvironment + "PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=" +
                                std::to_string(kFrame) + " PLATFORM_CAPTURE_DIR=captures PLATFORM_CAPTURE_FRAMES=" +
                                std::to_string(kFrame) + " '" + kDemo.string() + "' > output.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "demo failed: " << command;

    std::ifstream logFile(dir / "Log.txt");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    ASSERT_NE(log.find("Vulkan"), std::string::npos) << "the demo did not run on Vulkan:\n" << log;

    Image image;
    ASSERT_TRUE(readPng(dir / "captures" / "frame-000040.png", &image)) << log;
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);

    reference::Scene scene = boxGridScene();
    scene.lights = reference::demoRigLights(kFrame);
    const Comparison result = compareFrame(scene, image);
    EXPECT_GE(reference::visibleFaceCentres(scene).size(), 20u) << "too few faces to judge the frame by";
    EXPECT_GE(result.lit, 200) << "the reference sees too little light for the check to mean anything";
    EXPECT_TRUE(result.mismatches.empty()) << result.mismatches.size() << " of " << result.checked
                                           << " pixels differ:\n" << firstMismatches(result);
    fs::remove_all(dir);
}

// Scenes drawn through the platform's operations in this process.
struct SceneCase {
    const char* name;
    bool defaultLight;
    std::vector<reference::Light> pointLights;
    bool textured = false;   // NormalBox.mqo with a texture of one colour on its material
    const char* specular = nullptr;  // in place of the material's "spc(0.600) power(30.00)"
};

// The demo's pair, and the pair that evaluates the full equation for every light on every pixel.
struct ShaderPair {
    const char* name;
    const char* vertex;
    const char* pixel;
};
const ShaderPair kDemoPair{"demo_pair", "NormalMesh_PointLight6_PhongVS.vso", "NormalMesh_PointLight6_PhongPS.pso"};
const ShaderPair kFullPair{"full_pair", "FullLighting_PhongVS.vso", "FullLighting_PhongPS.pso"};

// NormalBox.mqo as the scene wants it: with tex("texture.png") beside a texture of one colour, or with its
// specular colour and power replaced. The file itself when the scene changes nothing.
fs::path writeSceneModel(const SceneCase& scene, const fs::path& dir) {
    if (!scene.textured && !scene.specular) return kDataDir / "NormalBox.mqo";
    std::ifstream in(kDataDir / "NormalBox.mqo");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string original = "spc(0.600) power(30.00)";
    const std::size_t at = text.find(original);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return kDataDir / "NormalBox.mqo";
    text.replace(at, original.size(), std::string(scene.specular ? scene.specular : original.c_str()) +
                                          (scene.textured ? " tex(\"texture.png\")" : ""));
    std::ofstream(dir / "scene.mqo") << text;
    if (scene.textured) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {200, 120, 40, 255});
        std::string reason;
        EXPECT_TRUE(platform::writePngFile((dir / "texture.png").string(), 4, 4, pixels.data(), &reason)) << reason;
    }
    return dir / "scene.mqo";
}

void PrintTo(const SceneCase& scene, std::ostream* out) { *out << scene.name; }

// The scene's grid with the given shader pair, through the platform's operations, headless: the same frame
// drawn kSceneFrames times. The device makes a pair's pipeline specialised to a draw's light counts at most
// one per frame and draws with the unspecialised one meanwhile: the first frame is the unspecialised
// pipeline's alone, the last the specialised ones' (the grid makes 54 draws), and they must be the same.
constexpr int kSceneFrames = 56;

Image drawScene(const SceneCase& scene, const ShaderPair& pair, const fs::path& modelPath, const fs::path& dir) {
    const fs::path captures = dir / (std::string("captures-") + pair.name);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    setenv("PLATFORM_HEADLESS", "1", 1);
    setenv("PLATFORM_CAPTURE_DIR", captures.c_str(), 1);
    setenv("PLATFORM_CAPTURE_FRAMES", ("1," + std::to_string(kSceneFrames)).c_str(), 1);

    Image image;
    ChangeWindowMode(1);
    EXPECT_EQ(InitPlatform(), 0);
    const Handle vs = LoadVertexShader((kDataDir / pair.vertex).c_str());
    const Handle ps = LoadPixelShader((kDataDir / pair.pixel).c_str());
    const Handle model = LoadModel(modelPath.c_str());
    EXPECT_GT(vs, 0);
    EXPECT_GT(ps, 0);
    EXPECT_GT(model, 0);
    SetDrawTarget(kBackBuffer);
    UseOwnShaderForModels(1);
    SetVertexShader(vs);
    SetPixelShader(ps);
    SetCameraPositionAndTarget({800, 400, -800}, {0, 0, 0});
    SetLightEnable(GetDefaultLightHandle(), scene.defaultLight ? 1 : 0);
    for (const reference::Light& light : scene.pointLights) {
        const Handle h = CreatePointLight({float(light.position.x), float(light.position.y), float(light.position.z)},
                                          float(light.range), float(light.a0), float(light.a1), float(light.a2));
        SetLightDiffuseColor(h, {float(light.diffuse.x), float(light.diffuse.y), float(light.diffuse.z), 0});
        SetLightAmbientColor(h, {float(light.ambient.x), float(light.ambient.y), float(light.ambient.z), 0});
    }
    for (int frame = 0; frame < kSceneFrames; ++frame) {
        ClearDrawTarget();
        for (float z = -512; z <= 512; z += 512)
            for (float x = -512; x <= 512; x += 512) {
                SetModelPosition(model, {x, 0, z});
                DrawModel(model);
            }
        EXPECT_EQ(PresentFrame(), 0);
    }
    EndPlatform();
    Image first;
    EXPECT_TRUE(readPng(captures / "frame-000001.png", &first)) << pair.name;
    char last[32];
    std::snprintf(last, sizeof last, "frame-%06d.png", kSceneFrames);
    EXPECT_TRUE(readPng(captures / last, &image)) << pair.name;
    EXPECT_TRUE(first.rgb == image.rgb) << pair.name << ": the first frame and the last differ";
    return image;
}

class PlatformPicture : public ::testing::TestWithParam<std::tuple<SceneCase, ShaderPair>> {};

TEST_P(PlatformPicture, FrameMatchesTheShadingEquation) {
    const SceneCase& scene = std::get<0>(GetParam());
    const ShaderPair& pair = std::get<1>(GetParam());
    const fs::path dir = makeScratchDir(std::string("scene-") + scene.name + "-" + pair.name);
    const fs::path modelPath = writeSceneModel(scene, dir);
    const Image image = drawScene(scene, pair, modelPath, dir);
    ASSERT_EQ(image.width, 640);
    if (scene.textured) {
        platform::ModelData data;
        std::string reason;
        ASSERT_TRUE(platform::loadModelFile(modelPath.string(), &data, &reason)) << reason;
        ASSERT_EQ(data.textures.size(), 1u) << "the texture did not reach the model";
    }
    reference::Scene expected = boxGridScene(modelPath);
    expected.lights = scene.pointLights;
    if (scene.defaultLight) {
        // The platform's default light: white, from over the viewer's right shoulder, with grey ambient.
        reference::Light sun;
        sun.kind = reference::LightKind::Directional;
        sun.direction = {0.57735026f, -0.57735026f, 0.57735026f};
        sun.ambient = {0.33f, 0.33f, 0.33f};
        expected.lights.push_back(sun);
    }
    const Comparison result = compareFrame(expected, image);
    EXPECT_GE(result.lit, 100);
    EXPECT_TRUE(result.mismatches.empty()) << result.mismatches.size() << " of " << result.checked
                                           << " pixels differ:\n" << firstMismatches(result);

    // A range that ends inside the grid: some face centres see no light at all, and must be black.
    int unlitFaces = 0;
    for (const reference::FaceSample& face : reference::visibleFaceCentres(expected)) {
        bool inRange = scene.defaultLight;
        for (const reference::Light& light : scene.pointLights) {
            const std::optional<reference::Hit> hit = reference::castPixel(expected, face.x, face.y);
            const Vec3 d = light.position - hit->point;
            inRange |= std::sqrt(reference::dot(d, d)) < light.range;
        }
        if (!inRange) {
            ++unlitFaces;
            EXPECT_EQ(image.at(face.x, face.y), (std::array<int, 3>{0, 0, 0})) << "face out of range is lit at "
                                                                                << face.x << ", " << face.y;
        }
    }
    if (std::string(scene.name) == "short_range") {
        EXPECT_GE(unlitFaces, 3);
    }
    fs::remove_all(dir);
}

// The demo's pair leaves out what the core bounds by kDroppedTermBudget per draw: at every pixel of the frame it
// stays within 1/255 of the full equation's.
class ShaderPairs : public ::testing::TestWithParam<SceneCase> {};

TEST_P(ShaderPairs, DemoPairStaysWithinOneStepOfTheFullEquation) {
    const SceneCase& scene = GetParam();
    const fs::path dir = makeScratchDir(std::string("pairs-") + scene.name);
    const fs::path modelPath = writeSceneModel(scene, dir);
    const Image demo = drawScene(scene, kDemoPair, modelPath, dir);
    const Image full = drawScene(scene, kFullPair, modelPath, dir);
    ASSERT_EQ(demo.width, full.width);
    ASSERT_EQ(demo.height, full.height);
    int lit = 0, differing = 0, worst = 0;
    std::string first;
    for (int y = 0; y < full.height; ++y)
        for (int x = 0; x < full.width; ++x) {
            const std::array<int, 3> a = demo.at(x, y), b = full.at(x, y);
            if (b[0] + b[1] + b[2] > 0) ++lit;
            int difference = 0;
            for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(a[c] - b[c]));
            if (difference > 0) ++differing;
            if (difference > worst) {
                worst = difference;
                std::ostringstream line;
                line << "(" << x << ", " << y << "): " << a[0] << " " << a[1] << " " << a[2] << " against "
                     << b[0] << " " << b[1] << " " << b[2];
                first = line.str();
            }
        }
    EXPECT_GE(lit, 5000) << "too little of the frame is lit to judge by";
    EXPECT_LE(worst, 1) << differing << " pixels differ, the most at " << first;
    std::printf("%s: %d of %d lit pixels differ from the full equation, by at most %d\n", scene.name, differing,
                lit, worst);
    fs::remove_all(dir);
}

reference::Light pointLight(Vec3 position, double range, double a0, double a1, double a2, Vec3 diffuse,
                            Vec3 ambient) {
    reference::Light light;
    light.position = position;
    light.range = range;
    light.a0 = a0;
    light.a1 = a1;
    light.a2 = a2;
    light.diffuse = diffuse;
    light.ambient = ambient;
    return light;
}

std::vector<reference::Light> firstLights(std::vector<reference::Light> lights, std::size_t count) {
    lights.resize(count);
    return lights;
}

const std::vector<SceneCase> kScenes = {
    SceneCase{"default_light", true, {}},
    SceneCase{"textured", true, {}, true},
    // Over the near-left box; the centre box's face centres lie just beyond its range.
    SceneCase{"short_range",
              false,
              {pointLight({-512, 400, -512}, 700, 0.5, 0.002, 0.00001, {1.6, 0.9, 0.3}, {0.05, 0.1, 0.2})}},
    // Two lights with different attenuation terms and colours that stay below saturation.
    SceneCase{"attenuation",
              false,
              {pointLight({300, 300, -300}, 2000, 0.2, 0.004, 0.000002, {0.5, 0.3, 0.9}, {0, 0, 0}),
               pointLight({-400, 250, 450}, 2000, 1.0, 0.0, 0.00002, {0.2, 0.8, 0.4}, {0.02, 0.01, 0.0})}},
    // Scenes that make the draw lists work: the demo's own lights at two phases, and ones where specular
    // terms and ranges matter.
    SceneCase{"rig_frame_40", false, reference::demoRigLights(40)},
    SceneCase{"rig_frame_200", false, reference::demoRigLights(200)},
    // Frames with a pixel on a light's range sphere, where the two pairs' range tests once fell on either side
    // (by 15/255 at frame 837, pixel 394, 175).
    SceneCase{"rig_frame_368", false, reference::demoRigLights(368)},
    SceneCase{"rig_frame_837", false, reference::demoRigLights(837)},
    SceneCase{"rig_frame_1111", false, reference::demoRigLights(1111)},
    // The default light takes the first place: a directional entry beside five of the rig's lights.
    SceneCase{"rig_with_default_light", true, firstLights(reference::demoRigLights(120), 5)},
    // A wide, bright highlight from lights just above the boxes: most specular terms must stay.
    SceneCase{"glossy_near",
              false,
              {pointLight({-300, 220, -300}, 900, 0.3, 0.001, 0.000004, {0.6, 0.5, 0.4}, {0.02, 0.02, 0.02}),
               pointLight({350, 240, 100}, 900, 0.3, 0.001, 0.000004, {0.3, 0.4, 0.7}, {0, 0, 0}),
               pointLight({0, 500, 600}, 1500, 0.5, 0.0005, 0.000001, {0.5, 0.5, 0.5}, {0, 0, 0})},
              false,
              "spc(1.000) power(4.00)"},
    // Ranges that end inside boxes, with bright lights: where a box's list drops one of them for its range,
    // none of it may be missing on that box.
    SceneCase{"ranges_through_boxes",
              false,
              {pointLight({-256, 200, -256}, 330, 1.0, 0.0, 0.00001, {8, 2, 1}, {0, 0, 0}),
               pointLight({256, 200, 256}, 330, 1.0, 0.0, 0.00001, {1, 6, 8}, {0, 0, 0}),
               pointLight({256, 250, -256}, 300, 1.0, 0.0, 0.00001, {4, 4, 4}, {0.1, 0.1, 0.1})}},
    SceneCase{"textured_with_rig", false, reference::demoRigLights(40), true},
};

INSTANTIATE_TEST_SUITE_P(Scenes, PlatformPicture,
                         ::testing::Combine(::testing::ValuesIn(kScenes), ::testing::Values(kDemoPair, kFullPair)),
                         [](const ::testing::TestParamInfo<std::tuple<SceneCase, ShaderPair>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Scenes, ShaderPairs, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

}  // namespace
