/*
 * Opens a zip held in memory and hands out its entries. open() finds the end record from the back,
 * walks the central directory it points to and fills entries_; extract() then turns one such entry
 * into bytes. Both work on data_ and size_, which open() sets without copying the bytes. Sizes,
 * method and CRC are taken from the central directory, and the local header serves only to find
 * where an entry's data starts. Failures return false with a text in the reason, and extract()
 * then leaves its output empty.
 */
#include "zip_archive.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>

#include "text_encoding.h"

namespace platform::mqo {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kEndOfDirectoryBytes = 22;
constexpr std::size_t kMaxCommentBytes = 0xFFFF;
// Deflate cannot expand data by more than about 1032:1; a larger claim is a lie.
constexpr std::size_t kMaxDeflateRatio = 1032;
// Added to the input on top of compressedSize, so the INT_MAX test in extract() has to leave room
// for it.
constexpr std::size_t kInflatePadding = 8;

std::uint16_t read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift, since p[3] << 24 on a plain int could reach the sign bit.
// Going byte by byte also allows unaligned offsets and any host byte order.
std::uint32_t read32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The fuzz build drops the only call, hence maybe_unused. The table is built once, on the first
// call. Empty data gives 0, as the start value and the final xor cancel out.
[[maybe_unused]] std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace

bool ZipArchive::looksLikeZip(const std::uint8_t* data, std::size_t size) {
    return size >= 4 && read32(data) == kLocalHeaderSignature;
}

bool ZipArchive::open(const std::uint8_t* data, std::size_t size, std::string* reason) {
    data_ = data;
    size_ = size;
    entries_.clear();
    if (size < kEndOfDirectoryBytes) {
        *reason = "zip archive is too short";
        return false;
    }
    // The end record sits at the very end, before a comment of up to 64 KiB.
    std::size_t end = size - kEndOfDirectoryBytes + 1;
    // The subtraction is guarded because sizes are unsigned: 100000 bytes give 100000 - 22 - 65535
    // = 34443, a small archive gives 0.
    const std::size_t lowest =
        size - kEndOfDirectoryBytes > kMaxCommentBytes ? size - kEndOfDirectoryBytes - kMaxCommentBytes : 0;
    bool found = false;
    // The test sees end before the decrement, the body after it, so the scan runs from size - 22
    // down to and including lowest. With exactly 22 bytes, end starts at 1 and only offset 0 is
    // tried.
    while (end-- > lowest) {
        if (read32(data + end) == kEndOfDirectorySignature) {
            found = true;
            break;
        }
    }
    if (!found) {
        *reason = "zip archive has no end-of-central-directory record";
        return false;
    }
    const std::uint8_t* eocd = data + end;
    const std::uint16_t disk = read16(eocd + 4), directoryDisk = read16(eocd + 6);
    const std::uint16_t count = read16(eocd + 10);
    const std::uint32_t directorySize = read32(eocd + 12), directoryOffset = read32(eocd + 16);
    if (disk != 0 || directoryDisk != 0 || read16(eocd + 8) != count) {
        *reason = "zip archives spanning several disks are not supported";
        return false;
    }
    // These maximum values mean that the real number is in a zip64 record, so they must not be
    // used as counts or offsets.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
        *reason = "zip64 archives are not supported";
        return false;
    }
    // The offset is compared first so that end - directoryOffset cannot wrap. With the end record
    // at 1000 and an offset of 900, a directory of up to 100 bytes passes.
    if (directoryOffset > end || directorySize > end - directoryOffset) {
        *reason = "zip central directory lies outside the archive";
        return false;
    }
    std::size_t pos = directoryOffset;
    const std::size_t directoryEnd = std::size_t(directoryOffset) + directorySize;
    for (std::uint32_t i = 0; i < count; ++i) {
        // pos never passes directoryEnd, because the length check below covers the whole advance;
        // the subtraction relies on that.
        if (directoryEnd - pos < kCentralHeaderBytes || read32(data + pos) != kCentralHeaderSignature) {
            *reason = "zip central directory entry " + std::to_string(i) + " is malformed";
            return false;
        }
        const std::uint8_t* h = data + pos;
        const std::size_t nameBytes = read16(h + 28), extraBytes = read16(h + 30), commentBytes = read16(h + 32);
        if (directoryEnd - pos - kCentralHeaderBytes < nameBytes + extraBytes + commentBytes) {
            *reason = "zip central directory entry " + std::to_string(i) + " runs past the directory";
            return false;
        }
        ZipEntry e;
        e.flags = read16(h + 8);
        e.method = read16(h + 10);
        e.crc32 = read32(h + 16);
        e.compressedSize = read32(h + 20);
        e.uncompressedSize = read32(h + 24);
        e.localHeaderOffset = read32(h + 42);
        e.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderBytes), nameBytes);
        entries_.push_back(std::move(e));
        pos += kCentralHeaderBytes + nameBytes + extraBytes + commentBytes;
    }
    return true;
}

bool ZipArchive::extract(const ZipEntry& e, std::size_t maxBytes, std::vector<std::uint8_t>* out,
                         std::string* reason) const {
    out->clear();
    const std::string what = "zip entry \"" + sanitizeUtf8(e.name) + "\"";
    if (e.flags & 1) {
        *reason = what + " is encrypted";
        return false;
    }
    if (e.method != 0 && e.method != 8) {
        *reason = what + " uses compression method " + std::to_string(e.method) + " (only stored and deflate)";
        return false;
    }
    if (e.localHeaderOffset > size_ || size_ - e.localHeaderOffset < kLocalHeaderBytes ||
        read32(data_ + e.localHeaderOffset) != kLocalHeaderSignature) {
        *reason = what + " has no local header where the directory says";
        return false;
    }
    const std::uint8_t* h = data_ + e.localHeaderOffset;
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the data offset must be computed from these.
    const std::size_t dataOffset =
        std::size_t(e.localHeaderOffset) + kLocalHeaderBytes + read16(h + 26) + read16(h + 28);
    if (dataOffset > size_ || size_ - dataOffset < e.compressedSize) {
        *reason = what + " runs past the end of the archive";
        return false;
    }
    // The most the entry could yield: 10 deflated bytes allow 10 * 1032 + 64 = 10384, or maxBytes
    // if that is less.
    const std::size_t bound =
        e.method == 0 ? e.compressedSize
                      : std::min<std::size_t>(maxBytes, std::size_t(e.compressedSize) * kMaxDeflateRatio + 64);
    // Checked before the output is allocated, so a false claim costs no memory. stb takes both
    // lengths as int, and the limits leave room for the spare output byte and the input padding.
    if (e.uncompressedSize > maxBytes || e.uncompressedSize > bound || e.uncompressedSize >= INT_MAX ||
        e.compressedSize > INT_MAX - kInflatePadding) {
        *reason = what + " claims an uncompressed size of " + std::to_string(e.uncompressedSize) + " bytes";
        return false;
    }
    const std::uint8_t* source = data_ + dataOffset;
    if (e.method == 0) {
        // A larger uncompressed size already failed against the bound, so this catches a smaller
        // one.
        if (e.compressedSize != e.uncompressedSize) {
            *reason = what + " is stored with two different sizes";
            return false;
        }
        out->assign(source, source + e.compressedSize);
    } else {
        // NOTE: stb's inflate gives up when fewer than 16 bits of input are left, even if the last codes fit
        // in them (PNG hides this behind its checksum trailer; a raw zip stream ends exactly). Zero padding
        // after the stream lets it finish; the final-block marker still ends the data where it should.
        std::vector<std::uint8_t> padded(source, source + e.compressedSize);
        padded.resize(padded.size() + kInflatePadding, 0);
        // One spare output byte, so that data longer than claimed shows up as a size mismatch.
        out->resize(std::size_t(e.uncompressedSize) + 1);
        // The output buffer is fixed and cannot grow. For a claim of 100 it holds 101 bytes: 99 or
        // 101 produced is a mismatch, and more than 101 makes stb return a negative value.
        const int produced = stbi_zlib_decode_noheader_buffer(
            reinterpret_cast<char*>(out->data()), static_cast<int>(out->size()),
            reinterpret_cast<const char*>(padded.data()), static_cast<int>(padded.size()));
        if (produced < 0 || static_cast<std::uint32_t>(produced) != e.uncompressedSize) {
            out->clear();
            *reason = what + " does not inflate to its stated size";
            return false;
        }
        // Drops the spare byte, so that the CRC covers the entry's data alone.
        out->resize(e.uncompressedSize);
    }
    // The fuzz build (tools/fuzz) leaves the check out, so that mutated entries reach the document parser and
    // the image decoders instead of all stopping here.
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    if (crc32(out->data(), out->size()) != e.crc32) {
        out->clear();
        *reason = what + " fails its CRC check";
        return false;
    }
#endif
    return true;
}

}  // namespace platform::mqo
