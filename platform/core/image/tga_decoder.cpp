// Truevision TGA: true colour (15, 16, 24 and 32 bits), grey (8 bits, or 16 with alpha) and colour-mapped
// (8 or 16-bit indices), uncompressed or run-length encoded, with the origin in any corner. Pixels the file
// does not hold are refused, never made up.
#include "decoder_support.h"

namespace platform {
namespace {

using image::readLe16;
using image::refuse;

constexpr const char* kFormat = "TGA";
constexpr std::size_t kHeaderBytes = 18;

enum Kind { kMapped = 1, kTrueColour = 2, kGrey = 3 };

// One colour as the file stores it (little-endian BGR(A), 5-5-5 with an unused top bit, or grey) to RGBA.
void toRgba(const std::uint8_t* p, int kind, int bits, std::uint8_t* rgba) {
    if (kind == kGrey) {
        rgba[0] = rgba[1] = rgba[2] = p[0];
        rgba[3] = bits == 16 ? p[1] : 255;
        return;
    }
    if (bits <= 16) {
        const std::uint32_t v = readLe16(p);
        // Scales 0-31 to 0-255, rounded to the nearest, 15 being half of the divisor: 16 gives
        // 4095 / 31 = 132, and 31 gives 7920 / 31 = 255, so full intensity stays full.
        const auto five = [](std::uint32_t c) { return static_cast<std::uint8_t>((c * 255 + 15) / 31); };
        rgba[0] = five(v >> 10 & 31);
        rgba[1] = five(v >> 5 & 31);
        rgba[2] = five(v & 31);
        rgba[3] = 255;
        return;
    }
    rgba[0] = p[2];
    rgba[1] = p[1];
    rgba[2] = p[0];
    rgba[3] = bits == 32 ? p[3] : 255;
}

struct Header {
    int kind = 0;
    bool rle = false;
    std::size_t mapFirst = 0, mapLength = 0, mapEntryBits = 0;
    long long width = 0, height = 0;
    int bits = 0;
    bool topFirst = false, rightToLeft = false;
};

// Accepts just the depths that the pixel loop can read. This also keeps h.bits from being zero,
// since decodeTga divides by the element size. The depth of map entries matters for mapped images
// alone, as other kinds skip the map unread.
bool checkHeader(const Header& h, int mapType, std::string* reason) {
    switch (h.kind) {
    case kMapped:
        if (mapType != 1) return refuse(kFormat, "colour-mapped image without a colour map", reason);
        if (h.bits != 8 && h.bits != 16) return refuse(kFormat, std::to_string(h.bits) + "-bit colour indices", reason);
        if (h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 && h.mapEntryBits != 32)
            return refuse(kFormat, std::to_string(h.mapEntryBits) + "-bit colour map entries", reason);
        return true;
    case kTrueColour:
        if (h.bits != 15 && h.bits != 16 && h.bits != 24 && h.bits != 32)
            return refuse(kFormat, std::to_string(h.bits) + " bits a pixel are not supported", reason);
        return true;
    case kGrey:
        if (h.bits != 8 && h.bits != 16) return refuse(kFormat, std::to_string(h.bits) + "-bit grey", reason);
        return true;
    default: return refuse(kFormat, "unknown image type", reason);
    }
}

// The pixels in file order, each as its `elementBytes` bytes, from plain or run-length data.
class PixelStream {
public:
    PixelStream(const std::uint8_t* data, std::size_t size, std::size_t elementBytes, bool rle)
        : data_(data), size_(size), element_(elementBytes), rle_(rle) {}

    // Null when the data ends first.
    const std::uint8_t* next() {
        if (!rle_) return take();
        // A packet may run on past the end of a row, since left_ and run_ persist between calls
        // and nothing here knows the width.
        if (left_ == 0) {
            if (pos_ >= size_) return nullptr;
            const std::uint8_t packet = data_[pos_++];
            // The low seven bits hold the count less one, and the top bit marks a run: 0x83 is one
            // stored element given four times, 0x02 is three elements stored one after another.
            left_ = (packet & 0x7F) + 1u;
            run_ = (packet & 0x80) ? take() : nullptr;
            if ((packet & 0x80) && !run_) return nullptr;
        }
        --left_;
        return run_ ? run_ : take();
    }

private:
    const std::uint8_t* take() {
        // pos_ moves on only after a check against size_, so it never exceeds it and this
        // subtraction cannot wrap.
        if (size_ - pos_ < element_) return nullptr;
        const std::uint8_t* p = data_ + pos_;
        pos_ += element_;
        return p;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t element_;
    bool rle_;
    std::size_t pos_ = 0;
    unsigned left_ = 0;
    const std::uint8_t* run_ = nullptr;
};

}  // namespace

bool decodeTga(const std::uint8_t* bytes, std::size_t size, const ImageLimits& limits, DecodedImage* out,
               std::string* reason) {
    if (size < kHeaderBytes) return refuse(kFormat, "file is truncated in its header", reason);
    Header h;
    const int mapType = bytes[1];
    // Bit 3 marks run-length data and the rest is the kind: type 10 becomes kTrueColour with rle
    // set, type 2 the same without it.
    h.kind = bytes[2] & ~8;
    h.rle = (bytes[2] & 8) != 0;
    h.mapFirst = readLe16(bytes + 3);
    h.mapLength = readLe16(bytes + 5);
    h.mapEntryBits = bytes[7];
    h.width = readLe16(bytes + 12);
    h.height = readLe16(bytes + 14);
    h.bits = bytes[16];
    h.rightToLeft = (bytes[17] & 0x10) != 0;
    h.topFirst = (bytes[17] & 0x20) != 0;
    if (mapType > 1) return refuse(kFormat, "unknown colour map type", reason);
    if (!checkHeader(h, mapType, reason)) return false;
    if (!image::checkImageSize(kFormat, h.width, h.height, limits, reason)) return false;

    // An image of another kind may still carry a colour map: it is stepped over.
    const std::size_t mapEntryBytes = mapType == 1 ? (h.mapEntryBits + 7) / 8 : 0;
    // The first header byte is the length of an identification field between the header and the
    // colour map.
    const std::size_t mapOffset = kHeaderBytes + bytes[0];
    const std::size_t pixelOffset = mapOffset + h.mapLength * mapEntryBytes;
    // This must come before each size - pixelOffset below, which could wrap otherwise. It also
    // proves that the whole map is in the file, so the entry reads need no check of their own.
    if (pixelOffset > size) return refuse(kFormat, "file is truncated in its colour map", reason);
    const std::size_t elementBytes = (std::size_t(h.bits) + 7) / 8;
    // Plain data can be measured before any pixels are allocated. Run-length data cannot, so there
    // a shortage shows up as a null from the stream.
    if (!h.rle && (size - pixelOffset) / elementBytes < std::size_t(h.width) * std::size_t(h.height))
        return refuse(kFormat, "file is truncated in its pixels", reason);

    image::allocatePixels(static_cast<int>(h.width), static_cast<int>(h.height), out);
    PixelStream stream(bytes + pixelOffset, size - pixelOffset, elementBytes, h.rle);
    for (long long row = 0; row < h.height; ++row) {
        // Rows come in file order while the output has its top row first: with height 4 and a
        // bottom origin, row 0 lands in y = 3.
        const long long y = h.topFirst ? row : h.height - 1 - row;
        for (long long column = 0; column < h.width; ++column) {
            const long long x = h.rightToLeft ? h.width - 1 - column : column;
            std::uint8_t* dst = out->rgba.data() + (std::size_t(y) * std::size_t(h.width) + std::size_t(x)) * 4;
            const std::uint8_t* p = stream.next();
            if (!p) {
                *out = DecodedImage();
                return refuse(kFormat, "file is truncated in its pixels", reason);
            }
            if (h.kind != kMapped) {
                toRgba(p, h.kind, h.bits, dst);
                continue;
            }
            const std::size_t index = h.bits == 8 ? p[0] : readLe16(p);
            // The first test keeps the subtraction from wrapping. With mapFirst 16 and mapLength
            // 4, indices 16 to 19 pass and 20 is refused, as 20 - 16 is not below 4.
            if (index < h.mapFirst || index - h.mapFirst >= h.mapLength) {
                *out = DecodedImage();
                return refuse(kFormat, "a pixel's colour index is past its colour map", reason);
            }
            // The map's first stored entry belongs to index mapFirst, hence the subtraction.
            // Entries are laid out like true-colour pixels, so that kind is passed instead of
            // h.kind.
            toRgba(bytes + mapOffset + (index - h.mapFirst) * mapEntryBytes, kTrueColour, int(h.mapEntryBits), dst);
        }
    }
    return true;
}

}  // namespace platform
