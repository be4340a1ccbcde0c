// The core's record of a shader file: which pairs take the light counts, decided by one rule whatever the
// format, and the compile budget, applied only where the device rasterises in software.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../shaders/shader_constants.h"
#include "core/shader/shader_interface.h"
#include "core_fixture.h"
#include "spirv_words.h"

namespace {

using namespace coretest;
using platform::ShaderFormat;
using platform::ShaderInterface;

// The words are copied in the host's byte order, four bytes to a word, so a module of 10 words
// becomes 40 bytes.
std::vector<std::uint8_t> bytesOfWords(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// `lines` lands at global scope, right after the version line and straight before the precision
// statement. It should end in a newline, or the precision statement joins its last line; a `//`
// comment left open there would swallow it.
std::vector<std::uint8_t> glslPixel(const std::string& lines) {
    const std::string text = std::string(platform::kGlslHeaderPrefix) + "pixel\n#version 300 es\n" + lines +
                             "precision highp float;\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    return {text.begin(), text.end()};
}

// A pixel shader that declares specialisation constant `specId` (as an int).
std::vector<std::uint8_t> spirvPixelWithConstant(std::uint32_t specId) {
    // The entry-point module is the base, and the constant's instructions go after its last word,
    // so nothing already in it has to move.
    auto words = spirvWithEntryPoint(kSpirvFragment);
    // Word 3 of a SPIR-V header is the id bound, which must be greater than any id in the module.
    // The instructions appended below use ids 2 and 3, hence 4.
    words[3] = 4;
    // In order: a SpecId decoration on id 2, a signed 32-bit integer type as id 3, and the
    // specialisation constant 2 of that type. Its default 0xFFFFFFFF is -1 when read as signed,
    // the same default the GLSL ES cases define.
    for (const auto& op : {spirvOp(71, {2, 1, specId}), spirvOp(21, {3, 32, 1}), spirvOp(50, {3, 2, 0xFFFFFFFFu})})
        words.insert(words.end(), op.begin(), op.end());
    return bytesOfWords(words);
}

TEST(ShaderInterface, ThePairTakesLightCountsByOneRuleInEveryFormat) {
    struct Case {
        const char* what;
        ShaderFormat format;
        std::vector<std::uint8_t> pixel;
        bool takes;
    };
    // SPIRV-Cross writes a specialisation constant into GLSL as a macro that a definition placed
    // earlier can override. The id is part of the macro's name, so the GLSL ES cases can differ in
    // that number alone.
    const auto define = [](int id) {
        return "#ifndef SPIRV_CROSS_CONSTANT_ID_" + std::to_string(id) + "\n#define SPIRV_CROSS_CONSTANT_ID_" +
               std::to_string(id) + " -1\n#endif\n";
    };
    // A texturing constant is declared in the same way as a light count, so its cases show that
    // the id decides and not the mere presence of a constant. 4294967297 is 2^32 + 1: a parse that
    // wrapped to 32 bits would take it for id 1.
    const Case cases[] = {
        {"GLSL ES: the whole count", ShaderFormat::GlslEs, glslPixel(define(SHADER_SPEC_WHOLE_LIGHTS_ID)), true},
        {"GLSL ES: the listed count", ShaderFormat::GlslEs, glslPixel(define(SHADER_SPEC_LISTED_LIGHTS_ID)), true},
        {"GLSL ES: texturing only", ShaderFormat::GlslEs, glslPixel(define(SHADER_SPEC_TEXTURED_ID)), false},
        {"GLSL ES: none", ShaderFormat::GlslEs, glslPixel(""), false},
        {"GLSL ES: the prefix without an id", ShaderFormat::GlslEs, glslPixel("// SPIRV_CROSS_CONSTANT_ID_\n"), false},
        {"GLSL ES: an id past 32 bits", ShaderFormat::GlslEs, glslPixel("// SPIRV_CROSS_CONSTANT_ID_4294967297\n"),
         false},
        {"SPIR-V: the whole count", ShaderFormat::Spirv, spirvPixelWithConstant(SHADER_SPEC_WHOLE_LIGHTS_ID), true},
        {"SPIR-V: texturing only", ShaderFormat::Spirv, spirvPixelWithConstant(SHADER_SPEC_TEXTURED_ID), false},
        {"SPIR-V: none", ShaderFormat::Spirv, bytesOfWords(spirvWithEntryPoint(kSpirvFragment)), false},
    };
    for (const Case& c : cases) {
        std::string reason;
        ASSERT_TRUE(platform::checkShaderBlob(c.format, ShaderStage::Pixel, c.pixel.data(), c.pixel.size(), &reason))
            << c.what << ": " << reason;
        // Both records are made anew for each case, so nothing read from an earlier shader can
        // carry over into a later answer.
        ShaderInterface pixel, vertex;
        ASSERT_TRUE(platform::readShaderInterface(c.format, ShaderStage::Pixel, c.pixel.data(), c.pixel.size(), &pixel,
                                                  &reason))
            << c.what << ": " << reason;
        // Only the format is set on the vertex record. Whatever makes the pair take light counts
        // must therefore come from the pixel record.
        vertex.format = c.format;
        EXPECT_EQ(platform::takesLightCounts(vertex, pixel), c.takes) << c.what;
        // The same two records in swapped places must give the same answer: a count declared by
        // either stage is enough for the pair.
        EXPECT_EQ(platform::takesLightCounts(pixel, vertex), c.takes) << c.what << ", as the vertex stage";
    }
}

// The draw block as the GLSL ES build writes it, and forms that are not it: only the exact one reads as an
// array of draws (a stage read as instanced that is not would take instance 0's constants for every instance).
TEST(ShaderInterface, AGlslDrawBlockReadsAsAnArrayOnlyInTheFormTheBuildWrites) {
    // This is the element type alone and does not contain the block's name, so what follows it in
    // a case decides the result.
    const std::string block = "struct DrawInstance { mat4 world; };\n";
    // The expected entries fall into three kinds: the array's length for the exact form, 1 where
    // the block's name occurs in any other form, and 0 where it does not occur. 4294967320 is 2^32
    // + 24, so a length that wrapped to 32 bits would pass for the valid 24.
    const struct {
        const char* what;
        std::string lines;
        std::uint32_t entries;
    } cases[] = {
        {"the build's form", block + "layout(std140) uniform DrawConstants\n{\n    DrawInstance drawInstances[24];\n} _29;\n",
         24},
        {"on one line", block + "uniform DrawConstants{DrawInstance d[24];}_1;\n", 24},
        {"one draw's members", "layout(std140) uniform DrawConstants\n{\n    mat4 world;\n    vec4 materialDiffuse;\n} _9;\n",
         1},
        {"an array of one", block + "uniform DrawConstants { DrawInstance d[1]; } _1;\n", 1},
        {"an array and another member", block + "uniform DrawConstants { DrawInstance d[24]; vec4 x; } _1;\n", 1},
        {"a length that is not a number", block + "uniform DrawConstants { DrawInstance d[N]; } _1;\n", 1},
        {"a length past 32 bits", block + "uniform DrawConstants { DrawInstance d[4294967320]; } _1;\n", 1},
        {"declared twice", block + "uniform DrawConstants { DrawInstance d[24]; } a;\n"
                                   "uniform DrawConstants { DrawInstance d[24]; } b;\n", 1},
        {"cut off after the length", block + "uniform DrawConstants { DrawInstance d[24]", 1},
        {"another block of a longer name", block + "uniform DrawConstantsX { DrawInstance d[24]; } _1;\n", 1},
        {"the name outside a declaration", "// reads no DrawConstants\n", 1},
        {"no draw block", "", 0},
    };
    for (const auto& c : cases) {
        // The wrapper's own text follows the case's lines, so in the cut-off case the closing
        // bracket is followed by `precision highp float;` and not by the end of the file.
        const std::vector<std::uint8_t> bytes = glslPixel(c.lines);
        ShaderInterface interface;
        std::string reason;
        // Reading has to succeed for the malformed blocks too: an unrecognised form shows in the
        // entry count, not as a failure.
        ASSERT_TRUE(platform::readShaderInterface(ShaderFormat::GlslEs, ShaderStage::Pixel, bytes.data(), bytes.size(),
                                                  &interface, &reason))
            << c.what << ": " << reason;
        EXPECT_EQ(interface.drawBlockEntries, c.entries) << c.what;
    }
}

// A pixel shader with a private array of 5000 floats: more than a software rasteriser compiles in seconds.
std::string costlyPixelShader() {
    // Ids start at 1 because 0 is not a valid SPIR-V id. `kBound` stays last so that it is one
    // more than the largest id; a new id goes before it.
    enum : std::uint32_t { kMain = 1, kVoid, kFunction, kFloat, kInt, kLength, kArray, kPointer, kVariable, kLabel,
                           kBound };
    // The instructions keep the order SPIR-V requires: capability, memory model, entry point,
    // execution mode, types with constants and variables, then the function. The body only
    // returns, so the array's 5000 elements are the one thing that can break a budget.
    const std::vector<std::uint32_t> words = spirvModule(
        kBound, {spirvOp(17, {1}), spirvOp(14, {0, 1}), spirvOp(15, {kSpirvFragment, kMain, 0x6E69616D, 0}),
                 spirvOp(16, {kMain, 7}), spirvOp(19, {kVoid}), spirvOp(33, {kFunction, kVoid}),
                 spirvOp(22, {kFloat, 32}), spirvOp(21, {kInt, 32, 1}), spirvOp(43, {kInt, kLength, 5000}),
                 spirvOp(28, {kArray, kFloat, kLength}), spirvOp(32, {kPointer, 6, kArray}),
                 spirvOp(59, {kPointer, kVariable, 6}), spirvOp(54, {kVoid, kMain, 0, kFunction}),
                 spirvOp(248, {kLabel}), spirvOp(253), spirvOp(56)});
    std::string bytes(words.size() * 4, '\0');
    std::memcpy(&bytes[0], words.data(), bytes.size());
    return bytes;
}

// Both passes load the same shader and differ only in the scripted device's `software` flag, so a
// different outcome can come only from that flag.
TEST_F(Core, TheCompileBudgetHoldsOnlyWhereTheDeviceRasterisesInSoftware) {
    // The hardware pass goes first, so the log it is checked against cannot hold a refusal written
    // by the software pass.
    for (const bool software : {false, true}) {
        writeFile("costly.spv", costlyPixelShader());
        fakes::GpuScript gpu;
        gpu.software = software;
        PlatformCore& core = started({}, gpu);
        const Handle shader = core.loadShader(ShaderStage::Pixel, "costly.spv");
        core.end();
        // The text names both numbers, 5000 found against 4096 allowed, so a load that fails for
        // another reason does not count as the budget's refusal.
        const bool refused = log().find("arrays hold 5000 elements, more than the 4096") != std::string::npos;
        // The handle and the message are checked separately: in software the load must fail and
        // say why, and otherwise it must succeed without the message.
        EXPECT_EQ(shader == kInvalidHandle, software) << log();
        EXPECT_EQ(refused, software) << log();
    }
}

}  // namespace
