// What a system decoder is told about a PNG or JPEG before it sees the file: the size from the header (IHDR,
// SOF), so that the limits hold before any decoder takes memory, and the PNG facts that a system's decoder
// may leave out (the transparent colour of a grey or RGB image).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image_decode.h"

namespace platform {

struct PngHeader {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    bool interlaced = false;
    // tRNS of a grey or RGB image: the one sample value (grey: key[0]) that is fully transparent.
    bool hasColourKey = false;
    std::uint16_t colourKey[3] = {0, 0, 0};
    // A palette image's palette (PLTE): its entries, and where its chunk starts in the file.
    int paletteEntries = 0;
    std::size_t paletteChunk = 0;
};

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;  // 1 grey, 3 YCbCr (or RGB, as the file says)
    bool progressive = false;
};

// false with a reason ("PNG: ...") when the header is damaged, the chunks before the image data run past
// the end of the file, or a palette image has no palette before its data or one of an impossible length.
bool readPngHeader(const std::uint8_t* bytes, std::size_t size, PngHeader* header, std::string* reason);
// false with a reason ("JPEG: ...") when there is no readable frame header before the scan, or the frame is
// of a kind the platform does not take: only baseline, extended and progressive Huffman-coded 8-bit JPEG,
// grey or three components, with its height in the frame header.
bool readJpegHeader(const std::uint8_t* bytes, std::size_t size, JpegHeader* header, std::string* reason);

// What a system decoder checks before it sees a PNG or JPEG: its header read (*png for a PNG), its size
// within the limits. false with a reason for any other format, a damaged header or a size past the limits.
// The decoders differ where a palette image's indices run past its palette (opaque black, the last entry,
// or a refusal): the file with its palette filled up to every index its bit depth can give, with opaque
// black, so that they all see the same picture. Empty when the palette is already full.
std::vector<std::uint8_t> withFullPalette(const std::uint8_t* bytes, std::size_t size, const PngHeader& header);

bool checkSystemImageHeader(ImageFormat format, const std::uint8_t* bytes, std::size_t size,
                            const ImageLimits& limits, PngHeader* png, int* width, int* height, std::string* reason);

}  // namespace platform
