// What the image decoders share: reading the header's integers and refusing with a reason for the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image_decode.h"

namespace platform::image {

inline std::uint32_t readLe16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
inline std::uint32_t readLe32(const std::uint8_t* p) { return readLe16(p) | readLe16(p + 2) << 16; }
inline std::uint32_t readBe16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]); }
inline std::uint32_t readBe32(const std::uint8_t* p) { return readBe16(p) << 16 | readBe16(p + 2); }

// Always false: "<format>: <why>" in *reason.
bool refuse(const char* format, const std::string& why, std::string* reason);

// The size a header gives, checked before any pixel memory is taken: at least one pixel, within the limits
// (a maxPixels or maxSide of 0 sets no bound) and small enough to address as RGBA8.
bool checkImageSize(const char* format, long long width, long long height, const ImageLimits& limits,
                    std::string* reason);

// Sizes out->rgba for width x height, every byte zero until the decoder writes it.
void allocatePixels(int width, int height, DecodedImage* out);

}  // namespace platform::image
