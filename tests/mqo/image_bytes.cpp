/*
 * Builds PNG, BMP and TGA files as byte strings, field by field. For PNG, rows get filter bytes,
 * are deflated, then wrapped in checksummed chunks; BMP and TGA put a computed header before the
 * caller's bytes. Arguments are not checked against each other, so a header may contradict the
 * data behind it.
 */
#include "image_bytes.h"

#include <zlib.h>

#include <stdexcept>

namespace image_test {
namespace {

int channelsOf(int colourType) {
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// The filtered image data: each row behind a filter byte of 0, per Adam7 pass when interlaced.
std::string imageData(const PngSpec& shape, const std::vector<std::string>& rows) {
    if (!shape.interlaced) {
        std::string raw;
        for (const std::string& row : rows) raw += '\0' + row;
        return raw;
    }
    // Whole bytes only: 16-bit RGBA gives 4 * 2 = 8, while a depth below 8 gives 0 and would copy
    // no samples.
    const std::size_t pixelBytes = std::size_t(channelsOf(shape.colourType)) * (shape.depth / 8);
    // Each pass is first x, first y, x step, y step.
    static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::string raw;
    for (const auto& pass : kPasses) {
        // A pass without pixels must add nothing, not even filter bytes. At width 4 the second
        // pass, starting at x = 4, is skipped; the row loop alone would still write its filter
        // bytes.
        if (std::uint32_t(pass[0]) >= shape.width || std::uint32_t(pass[1]) >= shape.height) continue;
        for (std::uint32_t y = pass[1]; y < shape.height; y += pass[3]) {
            raw += '\0';
            for (std::uint32_t x = pass[0]; x < shape.width; x += pass[2]) raw += rows[y].substr(x * pixelBytes, pixelBytes);
        }
    }
    return raw;
}

// compressBound gives the worst-case size; compress2 overwrites it with the real one, to which the
// buffer is then trimmed.
std::string deflated(const std::string& raw) {
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                  9) != Z_OK)
        throw std::runtime_error("zlib compress2 failed");
    out.resize(size);
    return out;
}

std::string pngAround(const PngSpec& shape, const std::string& idat) {
    const std::string header = be32(shape.width) + be32(shape.height) + char(shape.depth) + char(shape.colourType) +
                               std::string(2, '\0') + char(shape.interlaced ? 1 : 0);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + shape.chunksBeforeData +
           pngChunk("IDAT", idat) + pngChunk("IEND", "");
}

}  // namespace

std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string le16(std::uint32_t v) { return {char(v), char(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(v) + le16(v >> 16); }

// The CRC covers type and data but not the length field, which counts the data alone.
std::string pngChunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

std::string png(const PngSpec& shape, const std::vector<std::string>& rows) {
    return pngAround(shape, deflated(imageData(shape, rows)));
}

// The cut comes before the chunk is built, so IDAT's length and CRC match the shortened data and
// only the zlib stream ends early. A `keep` past the end cuts nothing.
std::string truncatedPng(const PngSpec& shape, const std::vector<std::string>& rows, std::size_t keep) {
    return pngAround(shape, deflated(imageData(shape, rows)).substr(0, keep));
}

std::string bmp(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression,
                const std::string& masks, const std::string& palette, const std::string& pixels) {
    // Pixels start after both headers, masks and palette: a 1024-byte palette without masks gives
    // 1078.
    const std::uint32_t offset = static_cast<std::uint32_t>(14 + 40 + masks.size() + palette.size());
    // A negative height, which marks top-down rows, passes through the cast as two's complement:
    // -2 is stored as 0xFFFFFFFE.
    const std::string info = le32(40) + le32(static_cast<std::uint32_t>(width)) +
                             le32(static_cast<std::uint32_t>(height)) + le16(1) + le16(bits) + le32(compression) +
                             le32(static_cast<std::uint32_t>(pixels.size())) + le32(2835) + le32(2835) +
                             le32(static_cast<std::uint32_t>(palette.size() / 4)) + le32(0);
    return "BM" + le32(offset + static_cast<std::uint32_t>(pixels.size())) + le32(0) + le32(offset) + info + masks +
           palette + pixels;
}

std::string tga(const TgaSpec& shape, const std::string& colourMap, const std::string& pixels) {
    const bool mapped = shape.mapLength > 0;
    // The braces build the string from single chars, since a literal would end at the leading zero
    // byte.
    return std::string{'\0', char(mapped ? 1 : 0), char(shape.imageType)} + le16(shape.mapFirst) +
           le16(shape.mapLength) + char(shape.mapEntryBits) + le16(0) + le16(0) + le16(shape.width) +
           le16(shape.height) + char(shape.bits) + char(shape.descriptor) + colourMap + pixels;
}

}  // namespace image_test
