// The system's PNG and JPEG decoder, one implementation file per system, chosen by CMake:
//   platform/core/image/system_decoder_libs.cpp     (Linux; libpng + libjpeg-turbo)
//   platform/core/image/system_decoder_wic.cpp      (Windows)
//   platform/core/image/system_decoder_browser.cpp  (Emscripten)
// Reached only through decodeSystemImage (image_decode.h), after the portable rules have passed the file:
// `header` is its PNG header (for a PNG), `width` and `height` its size from the header, within the limits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "image_decode.h"
#include "png_jpeg_header.h"

namespace platform {

bool decodeWithSystemDecoder(ImageFormat format, const std::uint8_t* bytes, std::size_t size, const PngHeader& header,
                             int width, int height, const ImageLimits& limits, DecodedImage* out, std::string* reason);

}  // namespace platform
