/*
 * Runs DXBC shader blobs through the platform's checks and pins down which ones pass and what
 * reason the refusals give. The parameterised tests load a compiled fixture for each stage, then
 * truncate it, flip its bytes or edit its header and chunks. The DxbcProgram tests instead
 * assemble small pixel shaders from tokens: the token helpers build a body, program() puts its two
 * leading tokens in front, and dxbcWith() wraps chunks in a signed container. Because that
 * signature is right, a refusal there comes from the contents. Reasons are mostly matched by a
 * fragment, so rewording a message in the checker can fail these tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/shader/shader_blob.h"

namespace platform {
namespace {

using Blob = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty blob and no error here, so callers test the size
// before they index into it.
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
// GoogleTest finds this overload by argument lookup and prints the file name for a parameter
// instead of dumping the struct's bytes.
void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.file; }
const Fixture kFixtures[] = {
    {"checksum_tails_vs.dxbc", ShaderStage::Vertex, ShaderStage::Pixel},
    {"checksum_tails_ps.dxbc", ShaderStage::Pixel, ShaderStage::Vertex},
};

// Reads little-endian, whatever the host: bytes 2C 01 00 00 give 300. The top byte is cast before
// its shift because 0x80 or more shifted by 24 does not fit a signed int. There is no bounds
// check, so at + 3 must lie inside the blob.
std::uint32_t u32At(const Blob& blob, std::size_t at) {
    return blob[at] | blob[at + 1] << 8 | blob[at + 2] << 16 | static_cast<std::uint32_t>(blob[at + 3]) << 24;
}
// The inverse of u32At, lowest byte first: 0x10000 is stored as 00 00 01 00. It overwrites in
// place and does not grow the blob.
void setU32(Blob* blob, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) (*blob)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// Walks the chunk table: the count is at byte 28 and the 32-bit chunk offsets start at byte 32.
// Both are used unchecked, so pass a blob whose table is still intact. The result points at the
// four-character code; the chunk's size follows at + 4 and its data at + 8.
std::size_t chunkOffset(const Blob& blob, const char* fourCc) {
    for (std::uint32_t i = 0, count = u32At(blob, 28); i < count; ++i) {
        const std::size_t offset = u32At(blob, 32 + 4 * i);
        if (std::string(blob.begin() + offset, blob.begin() + offset + 4) == fourCc) return offset;
    }
    // This failure is not fatal: the caller carries on with offset 0, which is the file's own
    // header, but the test is already marked as failed.
    ADD_FAILURE() << "fixture has no " << fourCc << " chunk";
    return 0;
}

class DxbcFixtureTest : public testing::TestWithParam<Fixture> {
protected:
    void SetUp() override {
        blob_ = readFixture(GetParam().file);
        // A fatal failure in SetUp keeps the test body from running, so the tests can read the
        // 32-byte header without checking again.
        ASSERT_GT(blob_.size(), 32u) << "missing fixture " << GetParam().file;
    }
    // Goes through the entry point that is told the format, whereas the truncation test calls
    // checkDxbcBlob directly.
    bool check(const Blob& blob, ShaderStage stage, std::string* reason) {
        return checkShaderBlob(ShaderFormat::Dxbc, stage, blob.data(), blob.size(), reason);
    }
    Blob blob_;
};

TEST_P(DxbcFixtureTest, AcceptsTheCompilersOutputForItsStageOnly) {
    std::string reason;
    EXPECT_TRUE(check(blob_, GetParam().stage, &reason)) << reason;
    // The bytes are the same as in the accepted call and only the requested stage differs, so the
    // refusal has to come from the stage recorded in the program.
    EXPECT_FALSE(check(blob_, GetParam().otherStage, &reason));
    EXPECT_NE(reason.find("wrong stage"), std::string::npos) << reason;
}

TEST_P(DxbcFixtureTest, RefusesEveryTruncation) {
    // Starts at 0, so the lengths too short to hold the header's size field are covered as well as
    // those that cut a chunk. The reason is new in each round; a text left from an earlier one
    // would hide a refusal that gives none.
    for (std::size_t size = 0; size < blob_.size(); ++size) {
        std::string reason;
        EXPECT_FALSE(checkDxbcBlob(GetParam().stage, blob_.data(), size, &reason)) << "size " << size;
        EXPECT_FALSE(reason.empty());
    }
}

TEST_P(DxbcFixtureTest, RefusesEverySingleFlippedByte) {
    // Covers the header, the stored checksum and the chunk table as well as the program. Which
    // check objects depends on the byte hit, so only the refusal is asserted.
    for (std::size_t at = 0; at < blob_.size(); ++at) {
        Blob flipped = blob_;
        flipped[at] ^= 0x10;
        std::string reason;
        EXPECT_FALSE(check(flipped, GetParam().stage, &reason)) << "byte " << at;
    }
}

TEST_P(DxbcFixtureTest, FlippedProgramByteFailsTheChecksum) {
    Blob flipped = blob_;
    // From the chunk's start, 8 bytes are its code and size, 8 the version and length tokens and 4
    // the first instruction token, so + 20 is the low byte of the token after that. The
    // container's structure stays intact, and the exact reason below shows that the checksum
    // caught the change.
    flipped[chunkOffset(blob_, "SHDR") + 20] ^= 0x01;
    std::string reason;
    EXPECT_FALSE(check(flipped, GetParam().stage, &reason));
    EXPECT_EQ(reason, "corrupt DXBC: checksum mismatch");
}

// Faults a crafted file can carry with a correct checksum: each must be caught before anything reads
// outside the blob (they are checked ahead of the checksum, so these blobs need no re-signing).
struct Malformation {
    const char* name;
    // Edits a copy of the fixture in place and may resize it, as the appended bytes case does.
    std::function<void(Blob*)> apply;
    const char* reasonPart;
};

TEST_P(DxbcFixtureTest, RefusesMalformedStructure) {
    // Several values are chosen to overflow careless 32-bit arithmetic. A count of 0x40000000
    // times 4 bytes per table entry wraps to 0, and offset 0xFFFFFFFC plus an 8-byte chunk header
    // wraps to 4; both would then seem to fit. The offset of size - 4 leaves room for the code but
    // not for the size field. Renaming ISGN to SHEX gives a second program chunk beside SHDR.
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
        // A new copy for each case keeps the faults from adding up, so the reason belongs to this
        // fault alone.
        Blob bad = blob_;
        fault.apply(&bad);
        std::string reason;
        EXPECT_FALSE(check(bad, GetParam().stage, &reason)) << fault.name;
        EXPECT_NE(reason.find(fault.reasonPart), std::string::npos) << fault.name << ": " << reason;
    }
}

// A pixel shader blob made here: the given chunks after the header and the chunk table, signed.
Blob dxbcWith(const std::vector<std::pair<const char*, std::vector<std::uint32_t>>>& chunks) {
    Blob blob(32 + 4 * chunks.size());
    std::copy_n("DXBC", 4, blob.begin());
    setU32(&blob, 20, 1);
    setU32(&blob, 28, static_cast<std::uint32_t>(chunks.size()));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // The chunk begins at the blob's present end, so its offset is noted before anything is
        // appended. With one chunk of three words the blob starts at 36 bytes: offset 36, size
        // field at 40, words at 44, 48 and 52, 56 bytes in total.
        setU32(&blob, 32 + 4 * i, static_cast<std::uint32_t>(blob.size()));
        blob.insert(blob.end(), chunks[i].first, chunks[i].first + 4);
        blob.resize(blob.size() + 4 + 4 * chunks[i].second.size());
        // The size field counts the data only, without the 8 bytes of code and size. Positions are
        // taken back from the end because the resize has already made room for the data.
        setU32(&blob, blob.size() - 4 * chunks[i].second.size() - 4, static_cast<std::uint32_t>(4 * chunks[i].second.size()));
        for (std::size_t w = 0; w < chunks[i].second.size(); ++w)
            setU32(&blob, blob.size() - 4 * (chunks[i].second.size() - w), chunks[i].second[w]);
    }
    // The total is known only now, and the checksum has to come last: an edit after it would leave
    // it out of date.
    setU32(&blob, 24, static_cast<std::uint32_t>(blob.size()));
    writeDxbcChecksum(blob.data(), blob.size());
    return blob;
}

// A pixel shader program (ps_4_0 unless told): the version and length tokens, then `body`.
std::vector<std::uint32_t> program(std::vector<std::uint32_t> body, std::uint32_t version = 0x40) {
    // The length counts the version and length tokens too, hence + 2: a lone kRet becomes 0x40, 3,
    // 0x0100003E.
    body.insert(body.begin(), {version, static_cast<std::uint32_t>(body.size() + 2)});
    return body;
}

// Tokens of the instructions the cases are made of.
constexpr std::uint32_t kRet = 0x0100003E;
constexpr std::uint32_t kTempMask = 0x001000F2, kTempSwizzle = 0x00100E46, kOutputMask = 0x001020F2;
constexpr std::uint32_t kConstantBuffer = 0x00208E46;  // cb#[#], both indices immediate
std::vector<std::uint32_t> dclTemps(std::uint32_t count) { return {0x02000068, count}; }
std::vector<std::uint32_t> dclConstantBuffer(std::uint32_t vectors) { return {0x04000059, kConstantBuffer, 0, vectors}; }
// The instruction's length sits from bit 24 up and counts the opcode token, the destination's two
// tokens and the source. A three-token source gives 6, so the first token is 0x06000036.
std::vector<std::uint32_t> movTemp(std::uint32_t to, std::vector<std::uint32_t> from) {
    std::vector<std::uint32_t> tokens = {static_cast<std::uint32_t>((3 + from.size()) << 24 | 0x36), kTempMask, to};
    tokens.insert(tokens.end(), from.begin(), from.end());
    return tokens;
}
std::vector<std::uint32_t> join(std::initializer_list<std::vector<std::uint32_t>> parts) {
    std::vector<std::uint32_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(DxbcProgram, AProgramIsTakenOnlyWhenEveryTokenIsWellFormedAndEveryRegisterDeclared) {
    const std::uint32_t ones[] = {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000};
    const std::vector<std::uint32_t> immediate = {0x00004002, ones[0], ones[1], ones[2], ones[3]};
    // cb0[r1.x + 2]: the element index immediate plus relative.
    const std::vector<std::uint32_t> relative = {kConstantBuffer | 3u << 25, 0, 2, 0x0010000A, 1};
    // The version comes last with a default, so only the cases for another shader model have to
    // name it.
    struct Case {
        const char* what;
        std::vector<std::uint32_t> body;
        const char* refusalHas;  // null: accepted
        std::uint32_t version = 0x40;
    };
    // Many cases sit just past a limit: with four vectors declared, cb0[3] passes and cb0[4] is
    // refused; dclTemps(1) allows register 0 but not 1. The relative index reads register 1, so it
    // needs dclTemps(2). Token 0x0100008A appears twice, since version 0x40 and version 0x50 must
    // refuse it for different reasons.
    const Case cases[] = {
        {"temps, a constant buffer, an output", join({dclTemps(2), dclConstantBuffer(4), {0x03000065, kOutputMask, 0},
                                                     movTemp(1, {kConstantBuffer, 0, 3}), movTemp(0, immediate),
                                                     {0x05000036, kOutputMask, 0, kTempSwizzle, 1}, {kRet}}), nullptr},
        {"relative addressing through a declared temp", join({dclTemps(2), dclConstantBuffer(4), movTemp(0, relative),
                                                              {kRet}}), nullptr},
        {"relative addressing through an undeclared temp", join({dclTemps(1), dclConstantBuffer(4),
                                                                 movTemp(0, relative), {kRet}}), "temporary register 1"},
        {"a temp past dcl_temps", join({dclTemps(1), movTemp(1, immediate), {kRet}}), "temporary register 1 past the 1"},
        {"a constant past its buffer", join({dclTemps(1), dclConstantBuffer(4), movTemp(0, {kConstantBuffer, 0, 4}),
                                             {kRet}}), "cb0[4] past its declaration"},
        {"an undeclared constant buffer", join({dclTemps(1), movTemp(0, {kConstantBuffer, 1, 0}), {kRet}}), "cb1[0]"},
        {"a constant buffer slot past 13", join({{0x04000059, kConstantBuffer, 14, 4}, {kRet}}), "constant buffer"},
        {"output register 32", join({{0x03000065, kOutputMask, 32}, {kRet}}), "output register 32"},
        {"sampler slot 16", join({{0x0300005A, 0x00106000, 16}, {kRet}}), "sampler slot 16"},
        {"resource slot 128", join({{0x04000058, 0x00107000, 128, 0x5555}, {kRet}}), "resource slot 128"},
        {"an instruction past the end", join({dclTemps(1), {0x09000036, kTempMask, 0}}), "past the program's end"},
        {"a zero-length instruction", join({{0x00000036}}), "an instruction of 0 tokens"},
        {"an opcode shader model 4 does not have", join({{0x01000070}, {kRet}}), "opcode 0x70, unknown"},
        {"an extended opcode token past the end", join({{0x8100003E}}), "extended opcode token"},
        {"an unknown operand type", join({dclTemps(1), movTemp(0, {0x00114E46, 0})}), "operand type 20"},
        {"an unknown index representation", join({dclTemps(1), movTemp(0, {kTempSwizzle | 5u << 22, 0})}),
         "unknown representation"},
        {"an immediate cut short", join({dclTemps(1), {0x05000036, kTempMask, 0, 0x00004002, 0}}), "immediate past"},
        {"an operand past its instruction", join({dclTemps(1), {0x03000036, kTempMask, 0}, {kRet}}), nullptr},
        {"a declaration too long", join({{0x03000068, 1, 0}, {kRet}}), "wrong length"},
        {"an opcode of shader model 5 in a 4.0 program", join({{0x0100008A}, {kRet}}), "unknown to shader model 4"},
        {"a tessellation declaration", join({{0x0100008A}, {kRet}}), "which the platform does not provide", 0x50},
        {"shader model 3", join({{kRet}}), "shader model 3.0", 0x30},
    };
    for (const Case& c : cases) {
        const Blob blob = dxbcWith({{"SHDR", program(c.body, c.version)}});
        std::string reason;
        const bool accepted = checkDxbcBlob(ShaderStage::Pixel, blob.data(), blob.size(), &reason);
        EXPECT_EQ(accepted, c.refusalHas == nullptr) << c.what << ": " << reason;
        if (c.refusalHas) {
            EXPECT_NE(reason.find(c.refusalHas), std::string::npos) << c.what << ": " << reason;
        }
    }
}

TEST(DxbcProgram, SignatureAndResourceTablesMustLieInsideTheirChunks) {
    const std::vector<std::uint32_t> minimal = program({kRet});
    // One element: name offset, semantic index, system value, component type, register, masks.
    auto signature = [](std::uint32_t nameAt, std::uint32_t reg) {
        // The element table starts at byte 8 and its one element takes 24 bytes, so the name lies
        // at 8 + 24 = 32. That is the nameAt of a good signature; 4000 is far outside the 44 bytes
        // of data.
        return std::vector<std::uint32_t>{1, 8, nameAt, 0, 0, 3, reg, 0x0F0F, 0x43584554, 0x44524F4F, 0};  // "TEXCOORD"
    };
    // cbuffer count and offset, binding count and offset, version, flags, creator offset, then the creator.
    auto resources = [](std::uint32_t buffers, std::uint32_t bufferAt) {
        // Seven words make 28 bytes, so the creator text starts at 28, and the data ends at 32.
        // Three constant buffer entries at 28 cannot fit in the 4 bytes left.
        return std::vector<std::uint32_t>{buffers, bufferAt, 0, 28, 0xFFFF0400, 0, 28, 0};
    };
    struct Case {
        const char* what;
        const char* chunk;
        std::vector<std::uint32_t> data;
        const char* refusalHas;
    };
    const Case cases[] = {
        {"a signature", "ISGN", signature(32, 1), nullptr},
        {"a signature naming past its end", "ISGN", signature(4000, 1), "names element 0 outside itself"},
        {"a signature of a million elements", "OSGN", {1000000, 8}, "elements past its end"},
        {"a signature register past 31", "OSGN", signature(32, 40), "register 40"},
        {"resource definitions", "RDEF", resources(0, 0), nullptr},
        {"a constant buffer table past the end", "RDEF", resources(3, 28), "tables past its end"},
    };
    for (const Case& c : cases) {
        // The table under test stands beside a minimal valid program, since a blob without one is
        // refused for that reason.
        const Blob blob = dxbcWith({{c.chunk, c.data}, {"SHDR", minimal}});
        std::string reason;
        const bool accepted = checkDxbcBlob(ShaderStage::Pixel, blob.data(), blob.size(), &reason);
        EXPECT_EQ(accepted, c.refusalHas == nullptr) << c.what << ": " << reason;
        if (c.refusalHas) {
            EXPECT_NE(reason.find(c.refusalHas), std::string::npos) << c.what << ": " << reason;
        }
    }
}

// The suffix comes from the stage, and GoogleTest requires it to be unique: a second fixture for
// the same stage would need another naming rule.
INSTANTIATE_TEST_SUITE_P(BothStages, DxbcFixtureTest, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) {
                             return std::string(info.param.stage == ShaderStage::Vertex ? "Vertex" : "Pixel");
                         });

}  // namespace
}  // namespace platform
