// A shader's interface on shaders compiled as the demo's are: the Vulkan device's checks of one shader, the
// core's record of it (its arrays under each pipeline's constants, the pair's match); and a pair that cannot
// draw, through the platform's operations, with its reason in the log.
#include <gtest/gtest.h>

#include <unistd.h>
#ifdef POINT_LIGHTS_DEMO_PRELOAD
#include <dlfcn.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../shaders/shader_constants.h"
#include "../core/spirv_words.h"
#include "core/png_file.h"
#include "core/shader/compile_budget.h"
#include "core/shader/shader_interface.h"
#include "gpu/vulkan/spirv_check.h"
#include <point_lights/platform.h>

namespace {

namespace fs = std::filesystem;
using platform::ShaderStage;
using platform::vk::SpirvShaderInfo;

// The shader paths below are joined from kDataDir at start-up, and constants in one source file
// are initialised in the order they are written, so both directories have to stay above them.
const fs::path kDataDir = POINT_LIGHTS_DATA_DIR;
const fs::path kFixtureDir = SPIRV_FIXTURE_DIR;
const fs::path kDemoVertex = kDataDir / "NormalMesh_PointLight6_PhongVS.vso";
const fs::path kDemoPixel = kDataDir / "NormalMesh_PointLight6_PhongPS.pso";
const fs::path kFullVertex = kDataDir / "FullLighting_PhongVS.vso";  // writes locations 0 to 4 only
const fs::path kInstancingDir = INSTANCING_SHADER_DIR;

#ifdef POINT_LIGHTS_DEMO_PRELOAD
// Sanitizer builds: keep the driver mapped after the Vulkan loader lets it go (see tests/CMakeLists.txt).
const bool kDriverPinned = dlopen(POINT_LIGHTS_DEMO_PRELOAD, RTLD_NOW | RTLD_NODELETE) != nullptr;
#endif

// Reads in binary mode so that compiled shaders arrive byte for byte. A file that cannot be opened
// gives an empty string rather than an error, which is why the helpers that load shaders check for
// emptiness themselves.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path fixture(const char* name) { return kFixtureDir / (std::string(name) + ".spv"); }

// The core's record of a SPIR-V file, and whether a software rasteriser's budget takes it.
bool readInterface(ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                   platform::ShaderInterface* interface, std::string* reason) {
    // The budget is consulted only once the record has been read, because the cost it judges is
    // part of that record. A refusal from either step returns false through the same result.
    return platform::readShaderInterface(platform::ShaderFormat::Spirv, stage, bytes, size, interface, reason) &&
           platform::checkCompileBudget(interface->cost, reason);
}

bool readInterface(ShaderStage stage, const fs::path& path, platform::ShaderInterface* interface,
                   std::string* reason) {
    const std::string bytes = readText(path);
    // EXPECT rather than ASSERT: a fatal gtest assertion needs a function returning void. A
    // missing file is therefore reported with its path, and the empty bytes still go on to the
    // reader.
    EXPECT_FALSE(bytes.empty()) << path;
    return readInterface(stage, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), interface, reason);
}

// The device's counterpart of readInterface: it loads the file the same way but asks the Vulkan
// check, so a test can tell which of the two layers refused a shader.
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
    // The last two shaders cannot work with every partner, yet they are accepted here: a check of
    // one stage cannot know what the other writes or reads. Both come back in the pair test below,
    // where they are refused.
    const ShaderCase cases[] = {
        {"the demo's vertex shader", kDemoVertex, ShaderStage::Vertex, nullptr},
        {"the demo's pixel shader", kDemoPixel, ShaderStage::Pixel, nullptr},
        {"integer vertex input", fixture("integer_input_vs"), ShaderStage::Vertex,
         "reads the vertex input at location 1 as int32 x4"},
        {"constant buffer at b5", fixture("unbound_buffer_ps"), ShaderStage::Pixel, "binding 5"},
        {"position only", fixture("position_only_vs"), ShaderStage::Vertex, nullptr},
        {"reads location 5", fixture("extra_input_ps"), ShaderStage::Pixel, nullptr},
    };
    for (const ShaderCase& c : cases) {
        // Fresh for each case, so text left by an earlier refusal cannot satisfy a later search.
        SpirvShaderInfo info;
        std::string reason;
        const bool accepted = check(c.stage, c.path, &info, &reason);
        if (!c.refusalHas) {
            EXPECT_TRUE(accepted) << c.what << ": " << reason;
            // Acceptance alone is not enough: the check must also have filled in the entry point's
            // name.
            EXPECT_FALSE(info.entryPoint.empty()) << c.what;
        } else {
            EXPECT_FALSE(accepted) << c.what;
            // Searches for a fragment of the message, so the surrounding wording may change but
            // the binding, location or type named in the case may not.
            EXPECT_NE(reason.find(c.refusalHas), std::string::npos) << c.what << ": " << reason;
        }
    }
}

// Both files are expected to be readable alone, so that a refusal can come only from comparing the
// two.
struct PairCase {
    const char* what;
    fs::path vertex;
    fs::path pixel;
    const char* refusalHas;  // null: the pair may draw
};

// Pixel shaders whose arrays the pipelines would make empty or too costly for a software rasteriser: refused
// by the core at load, where the device's validator alone passes them.
TEST(SpirvInterface, AShaderIsRefusedAtLoadWhenAPipelineWouldSpecialiseItsArraysBeyondTheDriver) {
    // Result ids for the hand-built module. SPIR-V wants the header's bound to be greater than
    // every id in use, so kBound stays last: the ids run from 1 to 14 and the bound is 15. Add a
    // new id before it.
    enum : std::uint32_t { kVoid = 1, kFunctionType, kInt, kFloat, kVec4, kLength, kOne, kOnes, kArray, kPointer,
                           kMain, kLabel, kVariable, kComposite, kBound };
    enum : std::uint32_t { OpTypeVoid = 19, OpTypeFunction = 33, OpTypeInt = 21, OpTypeFloat = 22,
                           OpTypeVector = 23, OpTypeArray = 28, OpTypePointer = 32, OpConstant = 43,
                           OpConstantComposite = 44, OpSpecConstant = 50, OpVariable = 59, OpStore = 62,
                           OpFunction = 54, OpFunctionEnd = 56, OpLabel = 248, OpReturn = 253, OpDecorate = 71 };
    // The two sevens belong to different SPIR-V enumerations, a storage class and an execution
    // mode, and are not interchangeable.
    constexpr std::uint32_t kFunctionStorage = 7, kPrivateStorage = 6, kFragment = 4, kOriginUpperLeft = 7;
    // A fragment shader holding an array of `length` vec4 (the id kLength, defined by `lengthDefinition`) in
    // `storage`; a constant initialises the function variable when `initialised`.
    auto shader = [&](std::vector<std::uint32_t> lengthDefinition, std::uint32_t length, std::uint32_t storage,
                      bool initialised) {
        // The order is the one SPIR-V prescribes: capability, memory model, entry point, execution
        // mode, then types and constants, each defined before it is used. The positions matter
        // too: the code after the list expects the length's definition at index 9 and the first
        // type at index 4.
        std::vector<std::vector<std::uint32_t>> code = {
            spirvOp(17, {1}),                                     // OpCapability Shader
            spirvOp(14, {0, 1}),                                  // OpMemoryModel Logical GLSL450
            spirvOp(15, {kFragment, kMain, 0x6E69616D, 0}),       // OpEntryPoint Fragment "main"
            spirvOp(16, {kMain, kOriginUpperLeft}),               // OpExecutionMode
            spirvOp(OpTypeVoid, {kVoid}),
            spirvOp(OpTypeFunction, {kFunctionType, kVoid}),
            spirvOp(OpTypeInt, {kInt, 32, 1}),
            spirvOp(OpTypeFloat, {kFloat, 32}),
            spirvOp(OpTypeVector, {kVec4, kFloat, 4}),
            std::move(lengthDefinition),
            spirvOp(OpConstant, {kFloat, kOne, 0x3F800000}),
            spirvOp(OpConstantComposite, {kVec4, kOnes, kOne, kOne, kOne, kOne}),
            spirvOp(OpTypeArray, {kArray, kVec4, kLength}),
        };
        // An instruction's first word holds its opcode in the low 16 bits and its word count in
        // the high 16, hence the mask. Only a specialisation constant gets the decoration, and it
        // goes in at index 4 because annotations must come after the execution modes and before
        // the first type. Inserting shifts the length's definition to index 10, so the test has to
        // come first.
        if ((code[9][0] & 0xFFFF) == OpSpecConstant)
            code.insert(code.begin() + 4, spirvOp(OpDecorate, {kLength, 1, SHADER_SPEC_WHOLE_LIGHTS_ID}));  // SpecId
        // Operands are the result type, the result id, then the same vec4 of ones repeated
        // `length` times. This is the only use of `length`, so for an initialised array it must
        // equal the value given in `lengthDefinition`.
        std::vector<std::uint32_t> composite = {kArray, kComposite};
        composite.insert(composite.end(), length, kOnes);
        if (initialised) code.push_back(spirvOp(OpConstantComposite, composite));
        code.push_back(spirvOp(OpTypePointer, {kPointer, storage, kArray}));
        // A private variable lives at module scope, so it has to be declared before the function
        // opens.
        if (storage == kPrivateStorage) code.push_back(spirvOp(OpVariable, {kPointer, kVariable, storage}));
        code.push_back(spirvOp(OpFunction, {kVoid, kMain, 0, kFunctionType}));
        code.push_back(spirvOp(OpLabel, {kLabel}));
        // A function variable must stand at the start of the function's first block, directly
        // after its label.
        if (storage == kFunctionStorage) code.push_back(spirvOp(OpVariable, {kPointer, kVariable, storage}));
        // Stores the whole constant array into the variable in one instruction; this is the single
        // copy meant by "copied once" in the cases.
        if (initialised) code.push_back(spirvOp(OpStore, {kVariable, kComposite}));
        code.push_back(spirvOp(OpReturn));
        code.push_back(spirvOp(OpFunctionEnd));
        return spirvModule(kBound, code);
    };
    // Both helpers define the same id, kLength, so the array type need not know whether its length
    // is fixed or can be specialised. The type is a signed int, which lets a specialised length
    // come out as -1.
    auto constant = [](std::uint32_t value) { return spirvOp(OpConstant, {kInt, kLength, value}); };
    auto lightCount = [](std::uint32_t fallback) { return spirvOp(OpSpecConstant, {kInt, kLength, fallback}); };
    struct Case {
        const char* what;
        std::vector<std::uint32_t> words;
        const char* refusalHas;  // null: accepted
    };
    // The limits are tested on both sides. Private arrays: 1024 vec4 are 4096 floats and pass,
    // 1025 are 4100 and fail. Constant arrays: 100 vec4 are 400 floats, but the expected message
    // counts 800 for an array copied once; by the same count 64 vec4 give 512, exactly the limit.
    // The light-count array has a valid default length of 4, so its refusal at -1 has to come from
    // a pipeline's value and not from the default.
    const Case cases[] = {
        {"a function array of 8", shader(constant(8), 8, kFunctionStorage, false), nullptr},
        {"a function array sized by the light count", shader(lightCount(4), 4, kFunctionStorage, false),
         "an array's length is -1; an array needs at least 1 element (specialised for an untextured mesh without"},
        {"a private array of 1024 vec4", shader(constant(1024), 1024, kPrivateStorage, false), nullptr},
        {"a private array of 1025 vec4", shader(constant(1025), 1025, kPrivateStorage, false),
         "the shader's private and function arrays hold 4100 elements, more than the 4096 this platform compiles"},
        {"a constant array of 64 vec4 copied once", shader(constant(64), 64, kFunctionStorage, true), nullptr},
        {"a constant array of 100 vec4 copied once", shader(constant(100), 100, kFunctionStorage, true),
         "the shader's constant arrays hold 800 elements, more than the 512 this platform compiles"},
    };
    for (const Case& c : cases) {
        // The checks take bytes while the module is built from words, so each word becomes four
        // bytes in the host's order.
        std::vector<std::uint8_t> bytes(c.words.size() * 4);
        std::memcpy(bytes.data(), c.words.data(), bytes.size());
        SpirvShaderInfo info;
        std::string reason;
        // Expected to pass for every case, the refused ones included: this is what shows that the
        // refusal below is the core's and not the device's.
        EXPECT_TRUE(platform::vk::checkSpirvShader(ShaderStage::Pixel, bytes.data(), bytes.size(), &info, &reason))
            << c.what << ": " << reason;
        platform::ShaderInterface interface;
        const bool accepted = readInterface(ShaderStage::Pixel, bytes.data(), bytes.size(), &interface, &reason);
        if (!c.refusalHas) {
            EXPECT_TRUE(accepted) << c.what << ": " << reason;
        } else {
            EXPECT_FALSE(accepted) << c.what;
            EXPECT_NE(reason.find(c.refusalHas), std::string::npos) << c.what << ": " << reason;
        }
    }
}

// What the core reads off a stage to decide whether a pair's draws may be instanced: how many draws' constants
// its draw block holds (0: it reads none); and the rule made of it for the pair.
TEST(SpirvInterface, TheDrawBlockIsReadAsOneDrawsConstantsOrAsAnInstancedArray) {
    // The three results worth telling apart are the full instance count, 1 for a block holding a
    // single draw's constants, and 0 for a stage that reads none.
    const struct {
        const char* what;
        fs::path path;
        ShaderStage stage;
        std::uint32_t entries;
    } cases[] = {
        {"the demo's vertex shader", kDemoVertex, ShaderStage::Vertex, SHADER_DRAW_INSTANCE_COUNT},
        {"the demo's pixel shader", kDemoPixel, ShaderStage::Pixel, SHADER_DRAW_INSTANCE_COUNT},
        {"a program's own copy of the source", kInstancingDir / "user_copy.vso", ShaderStage::Vertex,
         SHADER_DRAW_INSTANCE_COUNT},
        {"the source built without SHADER_INSTANCED", kInstancingDir / "one_by_one.vso", ShaderStage::Vertex, 1},
        {"a pixel shader that reads no draw constants", fixture("reads_less_ps"), ShaderStage::Pixel, 0},
    };
    for (const auto& c : cases) {
        platform::ShaderInterface interface;
        std::string reason;
        // Fatal, since the entry count of a record that could not be read would mean nothing.
        ASSERT_TRUE(readInterface(c.stage, c.path, &interface, &reason)) << c.what << ": " << reason;
        EXPECT_EQ(interface.drawBlockEntries, c.entries) << c.what;
    }
    // Reads both stages and returns the pair's rule. It returns a value, so its checks are EXPECT
    // and a failed read is reported without leaving the lambda.
    const auto instances = [](const fs::path& vertexPath, const fs::path& pixelPath) {
        platform::ShaderInterface vertex, pixel;
        std::string reason;
        EXPECT_TRUE(readInterface(ShaderStage::Vertex, vertexPath, &vertex, &reason)) << reason;
        EXPECT_TRUE(readInterface(ShaderStage::Pixel, pixelPath, &pixel, &reason)) << reason;
        return platform::instancesPerDrawOf(vertex, pixel);
    };
    EXPECT_EQ(instances(kDemoVertex, kDemoPixel), SHADER_DRAW_INSTANCE_COUNT);
    // The pixel shader has 0 entries here, and that must not pull the result down: a stage that
    // reads no draw constants puts no limit on the pair.
    EXPECT_EQ(instances(kDemoVertex, fixture("reads_less_ps")), SHADER_DRAW_INSTANCE_COUNT);
    // A stage that reads one draw's constants would read instance 0's for every instance.
    EXPECT_EQ(instances(kInstancingDir / "one_by_one.vso", kDemoPixel), 1u);
}

TEST(SpirvInterface, APairIsRefusedWhenThePixelShaderReadsWhatTheVertexShaderDoesNotWrite) {
    // The rule runs one way only. Reading less than is written is fine, in locations or in
    // components; reading a location that is not written, or four components where two are
    // written, is refused. kFullVertex stops at location 4, which makes location 5 the first one
    // missing.
    const PairCase cases[] = {
        {"the demo's pair", kDemoVertex, kDemoPixel, nullptr},
        {"fewer locations and components read than written", kDemoVertex, fixture("reads_less_ps"), nullptr},
        {"vertex shader writing only the position", fixture("position_only_vs"), kDemoPixel,
         "reads location 0, which the vertex shader does not write"},
        {"the demo's vertex shader with the full-equation pixel shader", kDemoVertex,
         kDataDir / "FullLighting_PhongPS.pso", nullptr},
        {"a location past what is written", kFullVertex, fixture("extra_input_ps"),
         "reads location 5, which the vertex shader does not write"},
        {"more components than written", kDemoVertex, fixture("wide_input_ps"),
         "reads location 2 as float32 x4, but the vertex shader writes float32 x2"},
    };
    for (const PairCase& c : cases) {
        platform::ShaderInterface vertex, pixel;
        std::string reason;
        // Each stage must pass alone before the pair is judged; otherwise a broken file could be
        // mistaken for a mismatch.
        ASSERT_TRUE(readInterface(ShaderStage::Vertex, c.vertex, &vertex, &reason)) << c.what << ": " << reason;
        ASSERT_TRUE(readInterface(ShaderStage::Pixel, c.pixel, &pixel, &reason)) << c.what << ": " << reason;
        const bool accepted = platform::checkShaderPair(vertex, pixel, &reason);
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
    // The insertion point is worked out from this match, so a change to the model's material line
    // shows up here first.
    EXPECT_NE(at, std::string::npos);
    // Placed straight after the power entry, the texture lands on the same material. Its name has
    // no folder because the image is written beside the model.
    text.insert(at + std::string("power(30.00)").size(), " tex(\"texture.png\")");
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before anyone loads it.
    std::ofstream(dir / "textured.mqo") << text;
    const std::uint8_t texel[4] = {200, 120, 40, 255};
    std::string reason;
    EXPECT_TRUE(platform::writePngFile((dir / "texture.png").string(), 1, 1, texel, &reason)) << reason;
    return dir / "textured.mqo";
}

TEST(SpirvInterface, APairThatCannotDrawIsSkippedWithItsReasonInTheLog) {
    // The process id keeps test runs going on at the same time out of each other's directory; the
    // removal that follows clears what an earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("spirv-interface-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path previous = fs::current_path();
    // The log is read back from this directory at the end, so the change of directory comes before
    // the platform starts.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Set before InitPlatform so that it is in the environment when the platform starts; it is
    // cleared again after EndPlatform to leave later tests unaffected.
    setenv("PLATFORM_HEADLESS", "1", 1);

    ChangeWindowMode(1);
    ASSERT_EQ(InitPlatform(), 0);
    // Refused by the check of a single shader, so loading itself fails; the reason is looked for
    // in the log below.
    EXPECT_EQ(LoadVertexShader(fixture("integer_input_vs").c_str()), kInvalidHandle);
    // This shader and the demo's pixel shader both load, because each is valid alone. Their
    // mismatch can surface only when they are used together.
    const Handle vs = LoadVertexShader(fixture("position_only_vs").c_str());
    const Handle ps = LoadPixelShader(kDemoPixel.c_str());
    const Handle model = LoadModel((kDataDir / "NormalBox.mqo").c_str());
    ASSERT_GT(vs, 0);
    ASSERT_GT(ps, 0);
    // The path is a temporary that lives until the end of this full expression, so the pointer
    // stays valid for the whole call.
    const Handle textured = LoadModel(writeTexturedBox(dir).c_str());
    ASSERT_GT(model, 0);
    ASSERT_GT(textured, 0);
    UseOwnShaderForModels(1);
    // The pair stays set for all three draws below, so they share one mismatch and should share
    // one log line.
    SetVertexShader(vs);
    SetPixelShader(ps);
    ClearDrawTarget();
    // Returns 0 although nothing can be drawn: a pair that does not match is skipped, not reported
    // to the caller as an error, so the log is the only place that tells why.
    EXPECT_EQ(DrawModel(model), 0);
    EXPECT_EQ(DrawModel(model), 0);  // the failed pair is not tried again
    EXPECT_EQ(DrawModel(textured), 0);  // another variant of the same pair: refused without a second line
    EXPECT_EQ(PresentFrame(), 0);
    // The platform is shut down before its log is read.
    EndPlatform();
    unsetenv("PLATFORM_HEADLESS");

    const std::string log = readText(dir / "Log.txt");
    // The text starts with the end of the quoted file name, which ties the reason to this shader
    // and not merely to some failed load.
    EXPECT_NE(log.find("integer_input_vs.spv\" failed: reads the vertex input at location 1 as int32 x4"),
              std::string::npos) << log;
    const std::string cannotDraw = "the shader pair cannot draw: the pixel shader reads location 0";
    const std::size_t first = log.find(cannotDraw);
    EXPECT_NE(first, std::string::npos) << log;
    // Searching on from just past the first match must find nothing, although the pair was drawn
    // three times and in two variants. Had there been no first match, npos + 1 would wrap to 0 and
    // simply search the log again from its start.
    EXPECT_EQ(log.find(cannotDraw, first + 1), std::string::npos) << "reported once per pair:\n" << log;
    // Goes back before the directory is deleted, so the process is not left standing in a removed
    // directory and later tests find the working directory they expect.
    ASSERT_EQ(chdir(previous.c_str()), 0);
    fs::remove_all(dir);
}

}  // namespace
