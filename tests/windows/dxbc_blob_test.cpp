#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/shader_blob.h"

namespace platform {
namespace {

using Blob = std::vector<std::uint8_t>;

Blob readFixture(const char* name) {
    std::ifstream file(std::string(DXBC_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return Blob(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Both fixtures come from the same source; their sizes take the checksum's two kinds of ending.
struct Fixture {
    const char* file;
    ShaderStage stage;
    ShaderStage otherStage;
};
void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.file; }
const Fixture kFixtures[] = {
    {"checksum_tails_vs.dxbc", ShaderStage::Vertex, ShaderStage::Pixel},
    {"checksum_tails_ps.dxbc", ShaderStage::Pixel, ShaderStage::Vertex},
};

std::uint32_t u32At(const Blob& blob, std::size_t at) {
    return blob[at] | blob[at + 1] << 8 | blob[at + 2] << 16 | static_cast<std::uint32_t>(blob[at + 3]) << 24;
}
void setU32(Blob* blob, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) (*blob)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::size_t chunkOffset(const Blob& blob, const char* fourCc) {
    for (std::uint32_t i = 0, count = u32At(blob, 28); i < count; ++i) {
        const std::size_t offset = u32At(blob, 32 + 4 * i);
        if (std::string(blob.begin() + offset, blob.begin() + offset + 4) == fourCc) return offset;
    }
    ADD_FAILURE() << "fixture has no " << fourCc << " chunk";
    return 0;
}

class DxbcFixtureTest : public testing::TestWithParam<Fixture> {
protected:
    void SetUp() override {
        blob_ = readFixture(GetParam().file);
        ASSERT_GT(blob_.size(), 32u) << "missing fixture " << GetParam().file;
    }
    bool check(const Blob& blob, ShaderStage stage, std::string* reason) {
        return checkShaderBlob(ShaderFormat::Dxbc, stage, blob.data(), blob.size(), reason);
    }
    Blob blob_;
};

TEST_P(DxbcFixtureTest, AcceptsTheCompilersOutputForItsStageOnly) {
    std::string reason;
    EXPECT_TRUE(check(blob_, GetParam().stage, &reason)) << reason;
    EXPECT_FALSE(check(blob_, GetParam().otherStage, &reason));
    EXPECT_NE(reason.find("wrong stage"), std::string::npos) << reason;
}

TEST_P(DxbcFixtureTest, RefusesEveryTruncation) {
    for (std::size_t size = 0; size < blob_.size(); ++size) {
        std::string reason;
        EXPECT_FALSE(checkDxbcBlob(GetParam().stage, blob_.data(), size, &reason)) << "size " << size;
        EXPECT_FALSE(reason.empty());
    }
}

TEST_P(DxbcFixtureTest, RefusesEverySingleFlippedByte) {
    for (std::size_t at = 0; at < blob_.size(); ++at) {
        Blob flipped = blob_;
        flipped[at] ^= 0x10;
        std::string reason;
        EXPECT_FALSE(check(flipped, GetParam().stage, &reason)) << "byte " << at;
    }
}

TEST_P(DxbcFixtureTest, FlippedProgramByteFailsTheChecksum) {
    Blob flipped = blob_;
    flipped[chunkOffset(blob_, "SHDR") + 20] ^= 0x01;
    std::string reason;
    EXPECT_FALSE(check(flipped, GetParam().stage, &reason));
    EXPECT_EQ(reason, "corrupt DXBC: checksum mismatch");
}

// Faults a crafted file can carry with a correct checksum: each must be caught before anything reads
// outside the blob (they are checked ahead of the checksum, so these blobs need no re-signing).
struct Malformation {
    const char* name;
    std::function<void(Blob*)> apply;
    const char* reasonPart;
};

TEST_P(DxbcFixtureTest, RefusesMalformedStructure) {
    const Malformation cases[] = {
        {"magic", [](Blob* b) { (*b)[0] = 'X'; }, "not DXBC"},
        {"size field", [](Blob* b) { setU32(b, 24, u32At(*b, 24) + 4); }, "the header gives"},
        {"appended bytes", [](Blob* b) { b->insert(b->end(), 4, 0); }, "the header gives"},
        {"huge chunk count", [](Blob* b) { setU32(b, 28, 0x40000000); }, "chunk table"},
        {"chunk offset past the end", [](Blob* b) { setU32(b, 32, u32At(*b, 24) - 4); }, "outside the file"},
        {"chunk offset into the table", [](Blob* b) { setU32(b, 32, 8); }, "outside the file"},
        {"chunk offset wraps", [](Blob* b) { setU32(b, 32, 0xFFFFFFFC); }, "outside the file"},
        {"chunk size past the end",
         [](Blob* b) { setU32(b, chunkOffset(*b, "SHDR") + 4, 0xFFFFFFF0); }, "outside the file"},
        {"no program chunk", [](Blob* b) { (*b)[chunkOffset(*b, "SHDR")] = 'X'; }, "without a shader program"},
        {"two program chunks",
         [](Blob* b) { std::copy_n("SHEX", 4, b->begin() + chunkOffset(*b, "ISGN")); }, "more than one"},
        {"program length past its chunk",
         [](Blob* b) { setU32(b, chunkOffset(*b, "SHDR") + 12, 0x10000); }, "length does not fit"},
    };
    for (const Malformation& fault : cases) {
        Blob bad = blob_;
        fault.apply(&bad);
        std::string reason;
        EXPECT_FALSE(check(bad, GetParam().stage, &reason)) << fault.name;
        EXPECT_NE(reason.find(fault.reasonPart), std::string::npos) << fault.name << ": " << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(BothStages, DxbcFixtureTest, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) {
                             return std::string(info.param.stage == ShaderStage::Vertex ? "Vertex" : "Pixel");
                         });

}  // namespace
}  // namespace platform
