// The browser build's shader files against the loader's checks, and each format's files against the others'.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shader/shader_blob.h"
#include "spirv_words.h"

namespace {

using platform::ShaderFormat;
using platform::ShaderStage;

const std::string kBody = "#version 300 es\nprecision highp float;\nvoid main() {}\n";

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The stage is free text, so a test can also build a header that names a stage the loader does not
// know.
std::vector<std::uint8_t> glsl(const std::string& stage, const std::string& body = kBody) {
    return bytesOf(std::string(platform::kGlslHeaderPrefix) + stage + "\n" + body);
}

std::vector<std::uint8_t> spirvVertex() {
    const std::vector<std::uint32_t> words = spirvWithEntryPoint(kSpirvVertex);
    const auto* first = reinterpret_cast<const std::uint8_t*>(words.data());
    // The words are copied out as bytes, four to a word, because the local vector dies on return.
    return {first, first + words.size() * 4};
}

// Each refused case gives only a fragment its reason must contain, so the wording around it may
// change. Two cases sit close to the border: CRLF after the version line is accepted, while "300
// esx" is refused although it begins with the very text that is wanted, so comparing a prefix is
// not enough.
TEST(GlslBlob, AcceptsSourceOfTheRightStageAndRefusesTheRestWithAReason) {
    std::vector<std::uint8_t> withNul = glsl("vertex");
    // The body ends in "{}" and a newline, so the third byte from the end is the opening brace.
    // The header and version line stay intact and only the NUL can be the cause of the refusal.
    withNul[withNul.size() - 3] = 0;
    // The count form of the constructor keeps the 60 NULs, which a plain literal would end at. The
    // file is 64 bytes with nothing but its first four letters to tell what it is.
    const std::vector<std::uint8_t> dxbc = bytesOf("DXBC" + std::string(60, '\0'));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ShaderStage stage;
        const char* reasonHas;  // null: accepted
    } const cases[] = {
        {"vertex source for the vertex loader", glsl("vertex"), ShaderStage::Vertex, nullptr},
        {"pixel source for the pixel loader", glsl("pixel"), ShaderStage::Pixel, nullptr},
        {"CRLF line ends", glsl("pixel", "#version 300 es\r\nvoid main() {}\r\n"), ShaderStage::Pixel, nullptr},
        {"pixel source for the vertex loader", glsl("pixel"), ShaderStage::Vertex, "wrong stage"},
        {"vertex source for the pixel loader", glsl("vertex"), ShaderStage::Pixel, "wrong stage"},
        {"SPIR-V", spirvVertex(), ShaderStage::Vertex, "a SPIR-V file"},
        {"DXBC", dxbc, ShaderStage::Vertex, "a DXBC file"},
        {"empty file", {}, ShaderStage::Vertex, "empty file"},
        {"plain GLSL without the header", bytesOf(kBody), ShaderStage::Vertex, "no Point Lights GLSL header"},
        {"header line without its end", bytesOf(std::string(platform::kGlslHeaderPrefix) + "vertex"),
         ShaderStage::Vertex, "does not end"},
        {"header naming no stage", glsl("geometry"), ShaderStage::Vertex, "names no stage"},
        {"a NUL byte in the source", withNul, ShaderStage::Vertex, "byte 0x00"},
        {"a non-ASCII byte in the source", glsl("vertex", kBody + "\xE3\x81\x82\n"), ShaderStage::Vertex,
         "byte 0xE3"},
        {"another GLSL version", glsl("vertex", "#version 310 es\nvoid main() {}\n"), ShaderStage::Vertex,
         "#version 300 es"},
        {"a longer version word", glsl("vertex", "#version 300 esx\n"), ShaderStage::Vertex, "#version 300 es"},
        {"no version line", glsl("vertex", "void main() {}\n"), ShaderStage::Vertex, "#version 300 es"},
    };
    // For the empty file the size is 0 and data() may be null, so the check has to settle the size
    // before it reads a byte.
    for (const Case& c : cases) {
        std::string reason;
        const bool accepted = platform::checkShaderBlob(ShaderFormat::GlslEs, c.stage, c.bytes.data(),
                                                        c.bytes.size(), &reason);
        EXPECT_EQ(accepted, c.reasonHas == nullptr) << c.what << ": " << reason;
        if (c.reasonHas) {
            EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << c.what << ": " << reason;
        }
    }
}

TEST(GlslBlob, TheSourceIsEverythingAfterTheHeaderLine) {
    const std::vector<std::uint8_t> blob = glsl("pixel");
    // Equality pins both ends: the newline that closes the header is not part of the source, and
    // the body's own last newline is kept.
    EXPECT_EQ(platform::glslSource(blob.data(), blob.size()), kBody);
}

// A GLSL file is offered to both binary formats, then a SPIR-V file to the DXBC one. Each is
// refused by the name of what it is, not merely as unreadable.
TEST(ShaderBlob, AFileOfAnotherBuildIsNamedInTheReason) {
    const std::vector<std::uint8_t> source = glsl("vertex");
    for (ShaderFormat format : {ShaderFormat::Spirv, ShaderFormat::Dxbc}) {
        std::string reason;
        EXPECT_FALSE(platform::checkShaderBlob(format, ShaderStage::Vertex, source.data(), source.size(), &reason));
        EXPECT_NE(reason.find("a GLSL ES file"), std::string::npos) << reason;
    }
    const std::vector<std::uint8_t> spirv = spirvVertex();
    std::string reason;
    EXPECT_FALSE(platform::checkShaderBlob(ShaderFormat::Dxbc, ShaderStage::Vertex, spirv.data(), spirv.size(), &reason));
    EXPECT_NE(reason.find("a SPIR-V file"), std::string::npos) << reason;
}

}  // namespace
