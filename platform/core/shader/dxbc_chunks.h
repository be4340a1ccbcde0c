// Finding a chunk of a DXBC container by its tag, for the readers of a checked blob's parts (the stages'
// signatures, the resource bindings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform {

// A little-endian word; DXBC is little-endian, as every system the platform runs on.
inline std::uint32_t dxbcWord(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

struct DxbcChunk {
    const std::uint8_t* data = nullptr;  // after the tag and size
    std::uint32_t size = 0;
};

enum class DxbcChunkSearch { Found, Absent, Malformed };

// The first chunk tagged `tag` ("OSGN", "RDEF"), whole inside the blob. Malformed: the container's header or
// chunk table does not fit, or that chunk does not; *reason says which.
DxbcChunkSearch findDxbcChunk(const std::uint8_t* bytes, std::size_t size, const char tag[4], DxbcChunk* out,
                              std::string* reason);

}  // namespace platform
