/*
 * Reduces the resource bindings of a stage's RDEF chunk to the number of draw entries the stage
 * can take. A constant buffer or texture binding that covers its draw slot sets a flag, and the
 * flags are weighed only after the whole scan, so the order of the bindings does not matter. What
 * cannot be read or recognised gives 1, the answer for one draw's constants.
 */
#include "dxbc_draw_block.h"

#include <cstring>
#include <string>

#include "../../../shaders/shader_constants.h"
#include "dxbc_chunks.h"

namespace platform {
namespace {

// The container's and RDEF's numbers (D3D_SHADER_INPUT_TYPE, D3D_RESOURCE_RETURN_TYPE, D3D_SRV_DIMENSION).
constexpr std::size_t kRdefHeaderBytes = 28;
constexpr std::size_t kBindingBytes = 32;  // name, type, return type, dimension, samples, point, count, flags
constexpr std::uint32_t kInputConstantBuffer = 0;
constexpr std::uint32_t kInputTexture = 2;
constexpr std::uint32_t kReturnFloat = 5;
constexpr std::uint32_t kDimensionTexture2D = 4;
constexpr char kTableName[] = "drawInstanceTable";

// Subtracting only after offset is known to be within size avoids a sum that could wrap.
bool inside(std::size_t size, std::uint64_t offset, std::uint64_t bytes) {
    return offset <= size && bytes <= size - offset;
}

bool namedTable(const std::uint8_t* chunk, std::size_t chunkSize, std::uint32_t nameAt) {
    // sizeof counts the terminating zero, 18 bytes in all, so a longer name that merely starts the
    // same does not match.
    return inside(chunkSize, nameAt, sizeof kTableName) &&
           std::memcmp(chunk + nameAt, kTableName, sizeof kTableName) == 0;
}

}  // namespace

std::uint32_t dxbcDrawBlockEntries(const std::uint8_t* bytes, std::size_t size) {
    DxbcChunk rdef;
    std::string malformed;
    if (findDxbcChunk(bytes, size, "RDEF", &rdef, &malformed) != DxbcChunkSearch::Found) return 1;
    const std::uint8_t* chunk = rdef.data;
    const std::uint32_t chunkSize = rdef.size;
    if (chunkSize < kRdefHeaderBytes) return 1;
    const std::uint32_t bindings = dxbcWord(chunk + 8), bindingAt = dxbcWord(chunk + 12);
    // The product is taken in 64 bits: 0x08000000 bindings of 32 bytes would wrap to 0 in 32 bits
    // and pass.
    if (!inside(chunkSize, bindingAt, std::uint64_t{bindings} * kBindingBytes)) return 1;
    bool block = false, table = false, unknown = false;
    for (std::uint32_t i = 0; i < bindings; ++i) {
        const std::uint8_t* b = chunk + bindingAt + std::size_t{i} * kBindingBytes;
        const std::uint32_t type = dxbcWord(b + 4), point = dxbcWord(b + 20), count = dxbcWord(b + 24);
        // A binding covers count registers from point on: with point 2 and count 3 it covers 2, 3
        // and 4, and a slot of 4 passes as 4 - 2 < 3.
        if (type == kInputConstantBuffer && point <= SHADER_DRAW_SLOT && SHADER_DRAW_SLOT - point < count) {
            block = true;
        } else if (type == kInputTexture && point <= SHADER_DRAW_TABLE_SLOT &&
                   SHADER_DRAW_TABLE_SLOT - point < count) {
            const bool recognised = point == SHADER_DRAW_TABLE_SLOT && count == 1 &&
                                    dxbcWord(b + 8) == kReturnFloat && dxbcWord(b + 12) == kDimensionTexture2D &&
                                    namedTable(chunk, chunkSize, dxbcWord(b));
            (recognised ? table : unknown) = true;
        }
    }
    if (block || unknown) return 1;
    return table ? SHADER_DRAW_INSTANCE_COUNT : 0;
}

}  // namespace platform
