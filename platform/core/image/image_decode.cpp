/*
 * Recognises a PNG, JPEG, BMP or TGA image from its bytes, reads its pixel size and passes it to
 * the decoder for its format. Both readImageSize and decodeImage start from recogniseImage, and
 * the size reads depend on the byte counts its tests have already established. A JPEG's size has
 * no fixed place, so jpegSize walks the segments to find it. No state is kept between calls: a
 * result depends on the bytes passed in and, when decoding, on the limits.
 */
#include "image_decode.h"

#include <cstring>

#include "decoder_support.h"
#include "image_size.h"

namespace platform {
namespace {

using image::readBe16;
using image::readBe32;
using image::readLe16;
using image::readLe32;

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool isPng(const std::uint8_t* bytes, std::size_t size) {
    return size >= sizeof kPngSignature && std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0;
}

// SOI followed by the first marker's 0xFF.
bool isJpeg(const std::uint8_t* bytes, std::size_t size) {
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// "BM", then an info header of a size that Windows or OS/2 wrote, with one plane.
bool isBmp(const std::uint8_t* bytes, std::size_t size) {
    // 26 bytes cover the header size at 14 and, for the 12-byte header, the plane count at 22. The
    // longer headers keep the plane count at 26, hence the second test for 28 bytes below.
    if (size < 26 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const std::uint32_t headerSize = readLe32(bytes + 14);
    if (headerSize == 12) return readLe16(bytes + 22) == 1;
    const bool known = headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
                       headerSize == 108 || headerSize == 124;
    return known && size >= 28 && readLe16(bytes + 26) == 1;
}

// No signature: the header's fields must agree with each other and with what a TGA writer puts there. The
// other formats are tried first, and none of their signatures passes this.
bool isTga(const std::uint8_t* bytes, std::size_t size) {
    if (size < 18) return false;
    const std::uint8_t mapType = bytes[1], imageType = bytes[2], mapEntryBits = bytes[7], depth = bytes[16];
    // This also turns away the other formats: their second bytes are 'P', 0xD8 and 'M', all above
    // 1.
    if (mapType > 1) return false;
    if (mapType == 1 && mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
        return false;
    if (readLe16(bytes + 12) == 0 || readLe16(bytes + 14) == 0) return false;
    // Bit 3 marks the run-length coded variants, so 9, 10 and 11 fold onto 1 (palette), 2 (true
    // colour) and 3 (grey). Type 0, which holds no image, ends in the default.
    switch (imageType & ~8) {
    case 1: return mapType == 1 && (depth == 8 || depth == 16);
    case 2: return depth == 15 || depth == 16 || depth == 24 || depth == 32;
    case 3: return depth == 8 || depth == 16;
    default: return false;
    }
}

// The frame header's size: markers are walked by their lengths until the first start-of-frame.
bool jpegSize(const std::uint8_t* bytes, std::size_t size, long long* width, long long* height) {
    std::size_t pos = 2;
    // Four bytes hold a marker and its length field. A length that leads past the end stops the
    // loop here, so the walk ends in false without reading there.
    while (pos + 4 <= size) {
        if (bytes[pos] != 0xFF) return false;
        const std::uint8_t marker = bytes[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length field
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // image end or scan data before any frame
        const std::size_t length = readBe16(bytes + pos + 2);
        // 0xC4, 0xC8 and 0xCC lie in the start-of-frame range but are not frames (Huffman tables,
        // reserved, arithmetic conditioning), so they are stepped over by length.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // After the marker and length comes one byte of sample precision, which puts the
            // height at pos + 5 and the width at pos + 7. The last byte read is pos + 8.
            if (length < 8 || pos + 9 > size) return false;
            *height = readBe16(bytes + pos + 5);
            *width = readBe16(bytes + pos + 7);
            return true;
        }
        if (length < 2) return false;
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // is followed by the next marker at 20.
        pos += 2 + length;
    }
    return false;
}

}  // namespace

// The order matters: TGA has only plausibility to go by, so it gets what the three signature tests
// leave.
ImageFormat recogniseImage(const std::uint8_t* bytes, std::size_t size) {
    if (isPng(bytes, size)) return ImageFormat::Png;
    if (isJpeg(bytes, size)) return ImageFormat::Jpeg;
    if (isBmp(bytes, size)) return ImageFormat::Bmp;
    if (isTga(bytes, size)) return ImageFormat::Tga;
    return ImageFormat::Unknown;
}

const char* imageFormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Tga: return "TGA";
    case ImageFormat::Unknown: break;
    }
    return "unknown";
}

bool readImageSize(const std::uint8_t* bytes, std::size_t size, long long* width, long long* height) {
    switch (recogniseImage(bytes, size)) {
    case ImageFormat::Png:
        // The signature test vouches for 8 bytes only, while the height ends at byte 24.
        if (size < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return false;
        *width = readBe32(bytes + 16);
        *height = readBe32(bytes + 20);
        return true;
    case ImageFormat::Jpeg: return jpegSize(bytes, size, width, height);
    case ImageFormat::Bmp:
        // The 12-byte header stores 16-bit unsigned sides and the others 32-bit signed ones. isBmp
        // has already made sure that these bytes exist.
        if (readLe32(bytes + 14) == 12) {
            *width = readLe16(bytes + 18);
            *height = readLe16(bytes + 20);
            return true;
        }
        *width = static_cast<std::int32_t>(readLe32(bytes + 18));
        *height = static_cast<std::int32_t>(readLe32(bytes + 22));
        // Negated as a long long, so even the lowest 32-bit value has a positive counterpart.
        if (*height < 0) *height = -*height;  // top-down rows
        return true;
    case ImageFormat::Tga:
        *width = readLe16(bytes + 12);
        *height = readLe16(bytes + 14);
        return true;
    case ImageFormat::Unknown: break;
    }
    return false;
}

bool decodeImage(const std::uint8_t* bytes, std::size_t size, const ImageLimits& limits, DecodedImage* out,
                 std::string* reason) {
    *out = DecodedImage();
    const ImageFormat format = recogniseImage(bytes, size);
    bool decoded = false;
    switch (format) {
    case ImageFormat::Png:
    case ImageFormat::Jpeg: decoded = decodeSystemImage(format, bytes, size, limits, out, reason); break;
    case ImageFormat::Bmp: decoded = decodeBmp(bytes, size, limits, out, reason); break;
    case ImageFormat::Tga: decoded = decodeTga(bytes, size, limits, out, reason); break;
    case ImageFormat::Unknown:
        if (reason) *reason = "not a PNG, JPEG, BMP or TGA image";
        return false;
    }
    // Whatever a failed decoder left half-written is not handed on.
    if (!decoded) *out = DecodedImage();
    return decoded;
}

}  // namespace platform
