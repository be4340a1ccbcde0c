/*
 * Walks a PNG's chunks or a JPEG's segments just far enough to learn the size and format facts,
 * without decoding a pixel. checkSystemImageHeader picks the reader by format, then holds the size
 * it found to the limits. withFullPalette relies on the palette position that readPngHeader
 * recorded, so it needs a header successfully read from the same bytes. A reader that fails may
 * leave its header partly filled.
 */
#include "png_jpeg_header.h"

#include <cstring>

#include "decoder_support.h"

namespace platform {
namespace {

using image::readBe16;
using image::readBe32;

bool fail(std::string* reason, const char* text) {
    *reason = text;
    return false;
}

// Once this has passed, a palette image has at most 8 bits per index, which keeps the later shifts
// by bitDepth at 256 entries or fewer.
bool validPngDepth(int colourType, int depth) {
    switch (colourType) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
        default: return false;
    }
}

}  // namespace

bool readPngHeader(const std::uint8_t* bytes, std::size_t size, PngHeader* header, std::string* reason) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, IHDR's length and type, its 13 bytes and CRC.
    if (size < 33 || std::memcmp(bytes, kSignature, 8) != 0) return fail(reason, "PNG: the header is cut short");
    if (readBe32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return fail(reason, "PNG: no image header (IHDR) first");
    const std::uint8_t* ihdr = bytes + 16;
    const std::uint32_t width = readBe32(ihdr);
    const std::uint32_t height = readBe32(ihdr + 4);
    // The upper bound keeps both values within an int, which is how they are stored below.
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return fail(reason, "PNG: the header gives an impossible size");
    header->width = int(width);
    header->height = int(height);
    header->bitDepth = ihdr[8];
    header->colourType = ihdr[9];
    if (!validPngDepth(header->colourType, header->bitDepth))
        return fail(reason, "PNG: the header gives an impossible bit depth and colour type");
    if (ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] > 1)
        return fail(reason, "PNG: the header gives an unknown compression, filter or interlace method");
    header->interlaced = ihdr[12] == 1;

    // The chunks before the image data, for tRNS.
    std::size_t at = 33;
    for (;;) {
        // at starts at 33, which the size check above guarantees, and each step stays within the
        // bytes left, so size - at cannot wrap. The 12 bytes are a chunk's length, type and CRC.
        if (size - at < 12) return fail(reason, "PNG: the file ends before the image data");
        const std::uint32_t length = readBe32(bytes + at);
        const std::uint8_t* type = bytes + at + 4;
        // Compared by subtraction, because adding length to at could overflow a 32-bit size_t.
        // IDAT has to pass this too, as its type is looked at only afterwards.
        if (length > size - at - 12) return fail(reason, "PNG: a chunk runs past the end of the file");
        if (std::memcmp(type, "IDAT", 4) == 0) break;
        if (std::memcmp(type, "PLTE", 4) == 0 && header->colourType == 3) {
            // Three bytes an entry, and no more entries than the depth can index: at 4 bits 16
            // entries, so 48 bytes.
            if (length == 0 || length % 3 != 0 || length / 3 > (1u << header->bitDepth))
                return fail(reason, "PNG: the palette (PLTE) has an impossible length");
            header->paletteEntries = int(length / 3);
            header->paletteChunk = at;
        }
        if (std::memcmp(type, "tRNS", 4) == 0) {
            const std::uint8_t* data = type + 4;
            // paletteEntries is 0 until PLTE has been seen, so a non-empty tRNS ahead of the
            // palette is refused here as well.
            if (header->colourType == 3 && length > std::uint32_t(header->paletteEntries))
                return fail(reason, "PNG: more transparency entries (tRNS) than palette entries");
            if (header->colourType == 0 && length == 2) {
                header->hasColourKey = true;
                header->colourKey[0] = readBe16(data);
            } else if (header->colourType == 2 && length == 6) {
                header->hasColourKey = true;
                for (int c = 0; c < 3; ++c) header->colourKey[c] = readBe16(data + 2 * c);
            }
        }
        at += 12 + std::size_t(length);
    }
    if (header->colourType == 3 && header->paletteEntries == 0)
        return fail(reason, "PNG: a palette image without its palette (PLTE) before the image data");
    return true;
}

namespace {

// The PNG chunk checksum: CRC-32 (ISO 3309), over the chunk's type and data.
std::uint32_t chunkCrc(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        // Lowest bit first: 0 - (crc & 1) is all ones when the bit shifted out is 1 and zero
        // otherwise, so the polynomial is mixed in without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

void appendBe32(std::vector<std::uint8_t>* out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(std::uint8_t(value >> shift));
}

}  // namespace

std::vector<std::uint8_t> withFullPalette(const std::uint8_t* bytes, std::size_t size, const PngHeader& header) {
    // With 4 bits and 10 entries, full is 16 and oldLength 30: the palette grows to 48 bytes, 18
    // of them added zeros, and the file by the same 18.
    const int full = 1 << header.bitDepth;
    if (header.colourType != 3 || header.paletteEntries == 0 || header.paletteEntries >= full) return {};
    const std::size_t at = header.paletteChunk;
    const std::size_t oldLength = std::size_t(header.paletteEntries) * 3;
    std::vector<std::uint8_t> out(bytes, bytes + at);
    out.reserve(size + std::size_t(full) * 3);
    appendBe32(&out, std::uint32_t(full) * 3);
    // The CRC leaves out the length field, so its range starts only after the new length is
    // written.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), bytes + at + 4, bytes + at + 8 + oldLength);  // "PLTE" and the entries
    out.resize(out.size() + (std::size_t(full) * 3 - oldLength), 0);    // black
    appendBe32(&out, chunkCrc(out.data() + typeAt, out.size() - typeAt));
    // Resumes behind the old CRC, which no longer fits the longer palette.
    out.insert(out.end(), bytes + at + 12 + oldLength, bytes + size);
    return out;
}

bool readJpegHeader(const std::uint8_t* bytes, std::size_t size, JpegHeader* header, std::string* reason) {
    if (size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8) return fail(reason, "JPEG: no start of image");
    std::size_t at = 2;
    for (;;) {
        // A marker: 0xff, any number of 0xff fill bytes, its code.
        if (at >= size || bytes[at] != 0xff) return fail(reason, "JPEG: damaged before the frame header");
        while (at < size && bytes[at] == 0xff) ++at;
        if (at >= size) return fail(reason, "JPEG: the file ends before the frame header");
        const std::uint8_t marker = bytes[at++];
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
        // Scan data is not a run of segments with lengths, so the walk cannot go on past 0xda;
        // 0xd9 ends the image.
        if (marker == 0xd9 || marker == 0xda) return fail(reason, "JPEG: no frame header before the image data");
        if (size - at < 2) return fail(reason, "JPEG: the file ends before the frame header");
        const std::size_t length = readBe16(bytes + at);
        // The length counts its own two bytes, so it is at least 2, and adding it to at lands on
        // the next marker.
        if (length < 2 || length > size - at) return fail(reason, "JPEG: a segment runs past the end of the file");
        // 0xc4, 0xc8 and 0xcc lie among the frame codes without being frame headers (0xc4 holds
        // Huffman tables), so they are stepped over.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (!frame) {
            at += length;
            continue;
        }
        if (marker > 0xc2)
            return fail(reason, "JPEG: lossless, hierarchical or arithmetic-coded images are not supported");
        // Length 2 bytes, sample depth 1, height 2, width 2, component count 1: these 8 cover
        // every read up to sof[5].
        if (length < 8) return fail(reason, "JPEG: the frame header is cut short");
        const std::uint8_t* sof = bytes + at + 2;
        if (sof[0] != 8) return fail(reason, "JPEG: only 8-bit samples are supported");
        header->height = readBe16(sof + 1);
        header->width = readBe16(sof + 3);
        header->components = sof[5];
        header->progressive = marker == 0xc2;
        if (header->height == 0)
            return fail(reason, "JPEG: the height is given after the image data (DNL), which is not supported");
        if (header->width == 0) return fail(reason, "JPEG: the frame header gives a width of 0");
        if (header->components == 4) return fail(reason, "JPEG: CMYK images are not supported");
        if (header->components != 1 && header->components != 3)
            return fail(reason, "JPEG: only grey and three-component images are supported");
        // Each component adds 3 bytes, so a grey frame header needs at least 11 and a
        // three-component one 17.
        if (length < 8 + 3 * std::size_t(header->components)) return fail(reason, "JPEG: the frame header is cut short");
        return true;
    }
}

bool checkSystemImageHeader(ImageFormat format, const std::uint8_t* bytes, std::size_t size,
                            const ImageLimits& limits, PngHeader* png, int* width, int* height, std::string* reason) {
    const char* name = imageFormatName(format);
    if (format == ImageFormat::Png) {
        if (!readPngHeader(bytes, size, png, reason)) return false;
        *width = png->width;
        *height = png->height;
    } else if (format == ImageFormat::Jpeg) {
        JpegHeader jpeg;
        if (!readJpegHeader(bytes, size, &jpeg, reason)) return false;
        *width = jpeg.width;
        *height = jpeg.height;
    } else {
        return image::refuse(name, "not decoded by the system's decoder", reason);
    }
    return image::checkImageSize(name, *width, *height, limits, reason);
}

}  // namespace platform
