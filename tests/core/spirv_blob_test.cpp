/*
 * Feeds hand-built SPIR-V streams to the shader blob checks and pins both the verdict and the
 * reason given. Several rows of the table take the well-formed vertex stream and change one thing,
 * so that a refusal points at one rule. The table runs through checkSpirvBlob; the other tests go
 * through checkShaderBlob, where the format counts too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/shader/shader_blob.h"
#include "spirv_words.h"

namespace {

using platform::ShaderStage;

// Copies the words in the host's byte order, four bytes each: the 15 words of a whole stream
// become 60 bytes.
std::vector<std::uint8_t> bytesOf(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

struct BlobCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    ShaderStage stage;
    bool accepted;
    const char* reasonHas;
};

std::vector<BlobCase> cases() {
    const auto vertex = bytesOf(spirvWithEntryPoint(kSpirvVertex));
    auto badMagic = vertex;
    badMagic[0] ^= 0xFF;
    auto oddSize = vertex;
    // 61 bytes no longer divide by four, though the words before the extra byte are intact.
    oddSize.push_back(0);
    auto overrun = spirvWithEntryPoint(kSpirvVertex);
    // Just this one word is left in the stream, so the claim reaches 39 words too far.
    overrun.push_back((40u << 16) | 17);  // an instruction claiming 40 words
    auto zeroLength = spirvWithEntryPoint(kSpirvVertex);
    // The upper half of the word is the length: a walk stepping by 0 would never leave it.
    zeroLength.push_back(0);
    auto noEntry = spirvWithEntryPoint(kSpirvVertex);
    // Keeps 10 of the 15 words and cuts between two instructions, so the missing entry point is
    // all that is wrong.
    noEntry.resize(5 + 2 + 3);  // header, OpCapability, OpMemoryModel
    return {
        {"vertex shader for the vertex loader", vertex, ShaderStage::Vertex, true, ""},
        {"pixel shader for the pixel loader", bytesOf(spirvWithEntryPoint(kSpirvFragment)), ShaderStage::Pixel, true, ""},
        {"pixel shader for the vertex loader", bytesOf(spirvWithEntryPoint(kSpirvFragment)), ShaderStage::Vertex, false,
         "wrong stage"},
        {"vertex shader for the pixel loader", vertex, ShaderStage::Pixel, false, "wrong stage"},
        {"empty file", {}, ShaderStage::Vertex, false, "size"},
        {"text file", std::vector<std::uint8_t>(40, 'x'), ShaderStage::Vertex, false, "magic"},
        {"bad magic", badMagic, ShaderStage::Vertex, false, "magic"},
        {"size not whole words", oddSize, ShaderStage::Vertex, false, "size"},
        {"instruction past the end", bytesOf(overrun), ShaderStage::Vertex, false, "past the end"},
        {"zero-length instruction", bytesOf(zeroLength), ShaderStage::Vertex, false, "past the end"},
        {"no entry point", bytesOf(noEntry), ShaderStage::Vertex, false, "entry point"},
    };
}

TEST(SpirvBlob, AcceptsWellFormedBlobsOfTheRightStageAndRefusesTheRestWithAReason) {
    for (const BlobCase& c : cases()) {
        std::string reason;
        EXPECT_EQ(platform::checkSpirvBlob(c.stage, c.bytes.data(), c.bytes.size(), &reason), c.accepted) << c.what;
        // Looks for a fragment, so the wording around it may change without breaking the table.
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << c.what << ": " << reason;
    }
}

TEST(ShaderBlob, AnEmptyFileIsCalledThatInEveryFormat) {
    for (auto format : {platform::ShaderFormat::Spirv, platform::ShaderFormat::Dxbc, platform::ShaderFormat::GlslEs}) {
        std::string reason;
        EXPECT_FALSE(platform::checkShaderBlob(format, ShaderStage::Pixel, nullptr, 0, &reason));
        EXPECT_EQ(reason, "empty file");
    }
}

TEST(ShaderBlob, ADeviceThatTakesNoShadersRefusesEveryBlob) {
    const auto vertex = bytesOf(spirvWithEntryPoint(kSpirvVertex));
    std::string reason;
    // The blob itself is well formed, which leaves the format as the cause of the refusal.
    EXPECT_FALSE(platform::checkShaderBlob(platform::ShaderFormat::None, ShaderStage::Vertex, vertex.data(),
                                           vertex.size(), &reason));
    EXPECT_FALSE(reason.empty());
}

}  // namespace
