// A small reader for the zip container of .mqoz files: end-of-central-directory record, central
// directory, local headers; stored and deflate entries. Every offset and size is checked against the
// archive's bytes, and an entry is never inflated past what its compressed size could hold.
// Not handled (refused): zip64, encryption, archives spanning disks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::mqo {

struct ZipEntry {
    std::string name;  // as stored: UTF-8 or the writer's code page
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t localHeaderOffset = 0;
};

class ZipArchive {
public:
    static bool looksLikeZip(const std::uint8_t* data, std::size_t size);

    // The archive's bytes must outlive it.
    bool open(const std::uint8_t* data, std::size_t size, std::string* reason);
    const std::vector<ZipEntry>& entries() const { return entries_; }
    // The entry's uncompressed bytes, at most `maxBytes`.
    bool extract(const ZipEntry& entry, std::size_t maxBytes, std::vector<std::uint8_t>* out,
                 std::string* reason) const;

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::vector<ZipEntry> entries_;
};

}  // namespace platform::mqo
