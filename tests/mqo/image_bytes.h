// Image files made in memory for the decoder tests: PNG (through zlib), BMP and TGA, field by field, so that
// a test can state exactly what a crafted or odd file holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace image_test {

std::string be32(std::uint32_t value);
std::string le16(std::uint32_t value);
std::string le32(std::uint32_t value);

// ---- PNG
std::string pngChunk(const std::string& type, const std::string& data);
struct PngSpec {
    std::uint32_t width = 0, height = 0;
    int depth = 8;
    int colourType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    bool interlaced = false;
    std::string chunksBeforeData;  // PLTE, tRNS and the like, as pngChunk gives them
};
// `rows` are the image's rows, top first, as packed samples without the filter byte. Interlaced images are
// split into their seven passes here (whole bytes a pixel only: depth 8 or 16).
std::string png(const PngSpec& shape, const std::vector<std::string>& rows);
// The IDAT data cut to `keep` bytes.
std::string truncatedPng(const PngSpec& shape, const std::vector<std::string>& rows, std::size_t keep);

// ---- BMP: a 14-byte file header, a 40-byte info header, then masks, palette and pixel rows as given
// (rows padded to four bytes by the caller).
std::string bmp(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression,
                const std::string& masks, const std::string& palette, const std::string& pixels);

// ---- TGA: an 18-byte header, no id, then the colour map and the pixel data as given.
struct TgaSpec {
    int imageType = 2;  // 1 mapped, 2 true colour, 3 grey; +8 run-length
    int width = 0, height = 0;
    int bits = 24;
    int descriptor = 0;  // 0x20: top row first; 0x10: right to left
    int mapLength = 0, mapFirst = 0, mapEntryBits = 0;
};
std::string tga(const TgaSpec& shape, const std::string& colourMap, const std::string& pixels);

}  // namespace image_test
