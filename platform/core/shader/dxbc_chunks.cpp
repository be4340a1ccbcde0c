/*
 * Walks the container's table of chunk offsets in order and returns a view of the first body whose
 * tag matches; the view points into the caller's bytes, so it is good only as long as they are.
 */
#include "dxbc_chunks.h"

namespace platform {

DxbcChunkSearch findDxbcChunk(const std::uint8_t* bytes, std::size_t size, const char tag[4], DxbcChunk* out,
                              std::string* reason) {
    constexpr std::size_t kHeaderBytes = 32;  // "DXBC", checksum, version, size, chunk count
    if (size < kHeaderBytes) {
        *reason = "malformed DXBC: no container header";
        return DxbcChunkSearch::Malformed;
    }
    const std::uint32_t chunks = dxbcWord(bytes + 28);
    // Dividing the room left, instead of multiplying the count by 4, keeps a huge count from
    // wrapping.
    if (chunks > (size - kHeaderBytes) / 4) {
        *reason = "malformed DXBC: more chunks than the file holds";
        return DxbcChunkSearch::Malformed;
    }
    for (std::uint32_t c = 0; c < chunks; ++c) {
        const std::uint32_t at = dxbcWord(bytes + kHeaderBytes + 4 * c);
        // Comparing first keeps the subtraction from wrapping; in a 100-byte blob the highest
        // offset taken is 92, which leaves the 8 bytes of tag and size.
        if (at > size || size - at < 8) {
            *reason = "malformed DXBC: a chunk lies outside the file";
            return DxbcChunkSearch::Malformed;
        }
        if (std::memcmp(bytes + at, tag, 4) != 0) continue;
        out->data = bytes + at + 8;
        out->size = dxbcWord(bytes + at + 4);
        if (out->size > size - at - 8) {
            *reason = "malformed DXBC: the " + std::string(tag, 4) + " chunk does not fit";
            return DxbcChunkSearch::Malformed;
        }
        return DxbcChunkSearch::Found;
    }
    return DxbcChunkSearch::Absent;
}

}  // namespace platform
