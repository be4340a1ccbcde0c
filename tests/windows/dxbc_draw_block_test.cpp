/*
 * Checks how the platform learns, from a compiled vertex shader, how many draws' constants the
 * stage can read at once. Fixtures go through the blob check and the interface reader, and the
 * resulting drawBlockEntries is the instance count for a table, 1 for a single block and 0 for
 * none. Two such records then decide how many instances a pair may draw. The last test hands
 * damaged bytes straight to dxbcDrawBlockEntries, which must fall back to 1.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../shaders/shader_constants.h"
#include "core/shader/dxbc_draw_block.h"
#include "core/shader/shader_blob.h"
#include "core/shader/shader_interface.h"

namespace platform {
namespace {

using Blob = std::vector<std::uint8_t>;

Blob readFixture(const std::string& name) {
    std::ifstream file(std::string(DXBC_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return Blob(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The expectations are not fatal, so a record is returned even after a failure; the test is then
// already marked as failed.
ShaderInterface recordOf(const Blob& blob) {
    std::string reason;
    EXPECT_TRUE(checkShaderBlob(ShaderFormat::Dxbc, ShaderStage::Vertex, blob.data(), blob.size(), &reason)) << reason;
    ShaderInterface record;
    EXPECT_TRUE(readShaderInterface(ShaderFormat::Dxbc, ShaderStage::Vertex, blob.data(), blob.size(), &record,
                                    &reason))
        << reason;
    return record;
}

TEST(DxbcDrawBlock, TheRecordSaysWhereTheStageReadsItsDrawConstants) {
    const struct {
        const char* fixture;
        std::uint32_t entries;
    } cases[] = {
        {"draw_block_table_vs.dxbc", SHADER_DRAW_INSTANCE_COUNT},
        {"draw_block_block_vs.dxbc", 1},
        {"draw_block_none_vs.dxbc", 0},
        {"draw_block_both_vs.dxbc", 1},   // not a form the headers make: read as one draw's
        {"draw_block_other_vs.dxbc", 1},  // another texture at the table's slot
    };
    for (const auto& c : cases) {
        const Blob blob = readFixture(c.fixture);
        // Being fatal, this ends the whole test at the first missing fixture, and the cases after
        // it do not run.
        ASSERT_GT(blob.size(), 32u) << "missing fixture " << c.fixture;
        EXPECT_EQ(recordOf(blob).drawBlockEntries, c.entries) << c.fixture;
    }
}

TEST(DxbcDrawBlock, APairDrawsInstancesOnlyWhereNoStageReadsOneDrawsConstants) {
    const ShaderInterface table = recordOf(readFixture("draw_block_table_vs.dxbc"));
    const ShaderInterface block = recordOf(readFixture("draw_block_block_vs.dxbc"));
    const ShaderInterface none = recordOf(readFixture("draw_block_none_vs.dxbc"));
    // A stage that reads no draw constants sets no limit, while one that reads a single block
    // holds the pair to 1, whichever side it is on.
    EXPECT_EQ(instancesPerDrawOf(table, table), std::uint32_t{SHADER_DRAW_INSTANCE_COUNT});
    EXPECT_EQ(instancesPerDrawOf(table, none), std::uint32_t{SHADER_DRAW_INSTANCE_COUNT});
    EXPECT_EQ(instancesPerDrawOf(table, block), 1u);
    EXPECT_EQ(instancesPerDrawOf(block, table), 1u);
}

// Damage the checked blob would not pass, read all the same: one draw's, never past the bytes.
TEST(DxbcDrawBlock, WhatItCannotReadCountsAsOneDraws) {
    const Blob table = readFixture("draw_block_table_vs.dxbc");
    ASSERT_GT(table.size(), 32u);
    std::size_t rdef = 0;
    // Takes only the low byte of the chunk count, which is enough for fewer than 256 chunks.
    for (std::uint32_t i = 0, count = table[28]; i < count; ++i) {
        std::uint32_t at;
        std::memcpy(&at, &table[32 + 4 * i], 4);
        if (std::memcmp(&table[at], "RDEF", 4) == 0) rdef = at;
    }
    // Offset 0 is the file's own header, so it can stand for "not found".
    ASSERT_NE(rdef, 0u);
    Blob renamed = table;
    std::memcpy(&renamed[rdef], "XDEF", 4);
    EXPECT_EQ(dxbcDrawBlockEntries(renamed.data(), renamed.size()), 1u) << "no RDEF chunk";
    Blob tooMany = table;
    // Skips the 8-byte chunk header and the constant buffers' count and offset, then sets the
    // count's top byte: at least 0x40000000 bindings.
    tooMany[rdef + 8 + 8 + 3] = 0x40;  // the binding count
    EXPECT_EQ(dxbcDrawBlockEntries(tooMany.data(), tooMany.size()), 1u) << "bindings past the chunk";
    // An empty blob, one byte short of the 32-byte header, and a cut right after the binding
    // count. The answer must be 1, not 0, because 0 would let a pair with a table draw instances.
    for (std::size_t size : {std::size_t{0}, std::size_t{31}, rdef + 20})
        EXPECT_EQ(dxbcDrawBlockEntries(table.data(), size), 1u) << "cut at " << size;
}

}  // namespace
}  // namespace platform
