// Windows and OS/2 bitmaps: 1, 4 and 8 bits through a palette; 16, 24 and 32 bits direct, as BI_RGB or with
// BI_BITFIELDS masks; rows bottom-up, or top-down when the height is negative. Run-length and embedded
// JPEG/PNG bitmaps are refused.
#include <climits>

#include "decoder_support.h"

namespace platform {
namespace {

using image::readLe16;
using image::readLe32;
using image::refuse;

constexpr const char* kFormat = "BMP";
constexpr std::size_t kFileHeaderBytes = 14;

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitfields = 6,
};

// One channel of a BI_BITFIELDS pixel: a run of contiguous bits, scaled to 0..255.
struct Channel {
    // The mask selects the bits in place, shift brings them down to bit 0, and max is the largest
    // value they hold; a max of 0 marks the channel as absent.
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // Derives shift and max from a mask and returns false when its bits have a gap. 0x03E0 gives
    // shift 5 and max 31, and 31 & 32 is 0, so it passes; 0x05 gives 5 & 6 = 4 and fails.
    bool set(std::uint32_t bits) {
        mask = bits;
        shift = 0;
        max = 0;
        // An empty mask is accepted as an absent channel; without this return the loop below would
        // shift zero for ever.
        if (bits == 0) return true;
        while (!(bits & 1u)) {
            bits >>= 1;
            ++shift;
        }
        max = bits;
        return (bits & (bits + 1)) == 0;  // contiguous: one run of ones
    }
    std::uint8_t from(std::uint32_t pixel, std::uint8_t absent) const {
        if (max == 0) return absent;
        const std::uint64_t value = (pixel & mask) >> shift;
        // Adding half of max rounds to the nearest step: 16 in a 5-bit channel gives (4080 + 15) /
        // 31 = 132. The product is 64-bit because a wide mask times 255 would overflow 32 bits.
        return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
    }
};

struct Header {
    long long width = 0;
    long long height = 0;  // positive; topDown tells the order
    bool topDown = false;
    std::uint32_t bits = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t paletteUsed = 0;
    std::size_t paletteOffset = 0;
    std::size_t paletteEntryBytes = 4;
    Channel red, green, blue, alpha;
    bool masks = false;
};

// Needs at least 18 bytes, which decodeBmp checks first, since the header's own length is read
// before anything else. Fields that a header kind lacks keep their defaults.
bool readHeader(const std::uint8_t* bytes, std::size_t size, Header* h, std::string* reason) {
    const std::uint32_t infoBytes = readLe32(bytes + kFileHeaderBytes);
    if (size < kFileHeaderBytes + infoBytes) return refuse(kFormat, "file is truncated in its header", reason);
    const std::uint8_t* info = bytes + kFileHeaderBytes;
    // This header has no compression field and no sign on its height, so the image stays
    // uncompressed and bottom-up.
    if (infoBytes == 12) {  // OS/2 1.x: 16-bit sides, 3-byte palette entries
        h->width = readLe16(info + 4);
        h->height = readLe16(info + 6);
        h->bits = readLe16(info + 10);
        h->paletteEntryBytes = 3;
        h->paletteOffset = kFileHeaderBytes + infoBytes;
        return true;
    }
    if (infoBytes < 40) return refuse(kFormat, "unknown header of " + std::to_string(infoBytes) + " bytes", reason);
    // The sign is kept so that a negative width reaches checkImageSize as such and is refused
    // there.
    h->width = static_cast<std::int32_t>(readLe32(info + 4));
    const std::int32_t height = static_cast<std::int32_t>(readLe32(info + 8));
    h->topDown = height < 0;
    // Widened before it is negated, because the lowest 32-bit value has no positive counterpart in
    // 32 bits. A height of -2 becomes 2 rows, top-down.
    h->height = h->topDown ? -static_cast<long long>(height) : height;
    h->bits = readLe16(info + 14);
    h->compression = readLe32(info + 16);
    h->paletteUsed = readLe32(info + 32);
    h->paletteOffset = kFileHeaderBytes + infoBytes;
    if (h->compression == kBitfields || h->compression == kAlphaBitfields) {
        // The masks follow a 40-byte header, or are its continuation in the longer ones.
        const bool withAlpha = h->compression == kAlphaBitfields || infoBytes >= 56;
        const std::size_t maskBytes = withAlpha ? 16 : 12;
        if (size < kFileHeaderBytes + 40 + maskBytes) return refuse(kFormat, "file is truncated in its masks", reason);
        const std::uint8_t* masks = info + 40;
        if (!h->red.set(readLe32(masks)) || !h->green.set(readLe32(masks + 4)) || !h->blue.set(readLe32(masks + 8)) ||
            !h->alpha.set(withAlpha ? readLe32(masks + 12) : 0))
            return refuse(kFormat, "a colour mask is not one run of bits", reason);
        // Longer headers already count the masks in their length. With a 40-byte header and three
        // masks the palette offset becomes 14 + 40 + 12 = 66.
        if (infoBytes == 40) h->paletteOffset += maskBytes;
        h->masks = true;
    }
    return true;
}

// Leaves just the six bit depths that the pixel loop of decodeBmp tells apart; its last branch
// takes whatever remains as 32 bits.
bool checkEncoding(const Header& h, std::string* reason) {
    switch (h.compression) {
    case kRgb: break;
    case kBitfields:
    case kAlphaBitfields:
        if (h.bits != 16 && h.bits != 32) return refuse(kFormat, "colour masks on a " + std::to_string(h.bits) +
                                                                     "-bit image", reason);
        break;
    case kRle8:
    case kRle4: return refuse(kFormat, "run-length compressed bitmaps are not supported", reason);
    case kJpeg:
    case kPng: return refuse(kFormat, "bitmaps holding a JPEG or PNG are not supported", reason);
    default: return refuse(kFormat, "unknown compression " + std::to_string(h.compression), reason);
    }
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
        return refuse(kFormat, std::to_string(h.bits) + " bits a pixel are not supported", reason);
    return true;
}

// Direct colours without masks: 16 bits are 5-5-5, 32 bits are BGRX, or BGRA when any fourth byte is set.
void defaultMasks(const std::uint8_t* pixels, std::size_t stride, const Header& h, Header* out) {
    if (h.bits == 16) {
        out->red.set(0x7C00);
        out->green.set(0x03E0);
        out->blue.set(0x001F);
        return;
    }
    // These serve 24 bits too: blue, green and red bytes read as a little-endian number put red in
    // bits 16 to 23.
    out->red.set(0x00FF0000);
    out->green.set(0x0000FF00);
    out->blue.set(0x000000FF);
    if (h.bits != 32) return;
    // NOTE: most writers leave the fourth byte 0 in BI_RGB; some store alpha there. All zero means opaque.
    for (long long y = 0; y < h.height; ++y)
        for (long long x = 0; x < h.width; ++x)
            if (pixels[std::size_t(y) * stride + std::size_t(x) * 4 + 3] != 0) {
                // One nonzero byte anywhere turns alpha on for the whole image. Otherwise the
                // channel stays absent and decodes as 255.
                out->alpha.set(0xFF000000u);
                return;
            }
}

}  // namespace

bool decodeBmp(const std::uint8_t* bytes, std::size_t size, const ImageLimits& limits, DecodedImage* out,
               std::string* reason) {
    if (size < kFileHeaderBytes + 4 || bytes[0] != 'B' || bytes[1] != 'M')
        return refuse(kFormat, "not a bitmap", reason);
    Header h;
    if (!readHeader(bytes, size, &h, reason) || !checkEncoding(h, reason)) return false;
    // Must come before the arithmetic below: it guarantees positive sides, so the unsigned casts
    // hold and stride is not zero when it divides.
    if (!image::checkImageSize(kFormat, h.width, h.height, limits, reason)) return false;

    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, 16 bytes.
    const std::size_t stride = (std::size_t(h.width) * h.bits + 31) / 32 * 4;
    const std::size_t pixelOffset = readLe32(bytes + 10);
    // Dividing the remaining bytes by the stride avoids a product of stride and height that could
    // overflow. The last row must have its padding too.
    if (pixelOffset > size || (size - pixelOffset) / stride < std::size_t(h.height))
        return refuse(kFormat, "file is truncated in its pixels", reason);
    const std::uint8_t* pixels = bytes + pixelOffset;

    // The palette lies between the headers and the pixels; an index past its entries is refused.
    std::uint8_t palette[256][4] = {};
    std::size_t paletteSize = 0;
    if (h.bits <= 8) {
        const std::size_t full = std::size_t(1) << h.bits;
        const std::size_t declared = h.paletteUsed == 0 || h.paletteUsed > full ? full : h.paletteUsed;
        // Counts the entries that fit before the pixels, which also keeps the palette reads inside
        // the file. With pixels at 1078 and a 4-byte palette at 54, 1024 / 4 = 256 fit.
        const std::size_t room =
            pixelOffset > h.paletteOffset ? (pixelOffset - h.paletteOffset) / h.paletteEntryBytes : 0;
        paletteSize = declared < room ? declared : room;
        for (std::size_t i = 0; i < paletteSize; ++i) {
            const std::uint8_t* entry = bytes + h.paletteOffset + i * h.paletteEntryBytes;
            // Entries are stored blue, green, red; a fourth byte, where there is one, is ignored
            // and the colour made opaque.
            palette[i][0] = entry[2];
            palette[i][1] = entry[1];
            palette[i][2] = entry[0];
            palette[i][3] = 255;
        }
    } else if (!h.masks) {
        // The same header is read and written here, which works because only its channels change,
        // not the sides or the depth.
        defaultMasks(pixels, stride, h, &h);
    }

    // Allocated after the length check, so a short file that claims a huge image is refused before
    // it costs memory.
    image::allocatePixels(static_cast<int>(h.width), static_cast<int>(h.height), out);
    for (long long row = 0; row < h.height; ++row) {
        const std::uint8_t* src = pixels + std::size_t(row) * stride;
        // In a bottom-up image of 3 rows, stored row 0 lands in output row 2.
        const long long y = h.topDown ? row : h.height - 1 - row;
        std::uint8_t* dst = out->rgba.data() + std::size_t(y) * std::size_t(h.width) * 4;
        for (long long x = 0; x < h.width; ++x, dst += 4) {
            if (h.bits <= 8) {
                const std::size_t bit = std::size_t(x) * h.bits;
                // The leftmost pixel sits in a byte's high bits. At 4 bits, x = 3 starts at bit
                // 12: byte 1, shifted by 8 - 4 - 4 = 0, the low half.
                const unsigned index = (src[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
                if (index >= paletteSize) {
                    *out = DecodedImage();
                    return refuse(kFormat, "a pixel's colour index is past its palette", reason);
                }
                for (int c = 0; c < 4; ++c) dst[c] = palette[index][c];
                continue;
            }
            std::uint32_t value = 0;
            if (h.bits == 16) value = readLe16(src + x * 2);
            else if (h.bits == 24) value = readLe16(src + x * 3) | std::uint32_t(src[x * 3 + 2]) << 16;
            else value = readLe32(src + x * 4);
            dst[0] = h.red.from(value, 0);
            dst[1] = h.green.from(value, 0);
            dst[2] = h.blue.from(value, 0);
            dst[3] = h.alpha.from(value, 255);
        }
    }
    return true;
}

}  // namespace platform
