// Where a DXBC stage reads its draw constants, from its RDEF chunk's bindings: the constant buffer at
// SHADER_DRAW_SLOT (one draw's), or the table texture at SHADER_DRAW_TABLE_SLOT that shader_constants.h
// declares with SHADER_INSTANCE_TABLE (a row per instance).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// 0 when the stage reads neither, SHADER_DRAW_INSTANCE_COUNT when it reads the table alone, else 1: one draw's
// constants, and so too for anything not recognised (no RDEF chunk, the table as another kind of resource, both
// bound). The blob has passed checkDxbcBlob, which checked the chunk's tables lie inside it.
std::uint32_t dxbcDrawBlockEntries(const std::uint8_t* bytes, std::size_t size);

}  // namespace platform
