// PNG and JPEG: the portable rules decide, then the system's decoder decodes. NOTE: the decoders themselves
// disagree on files the rules now settle first (an arithmetic-coded JPEG: libjpeg-turbo draws it, WIC and the
// browser refuse it; a palette shorter than its indices: each fills the gap its own way).
#include <vector>

#include "image_decode.h"
#include "png_jpeg_header.h"
#include "system_decoder.h"

namespace platform {

bool decodeSystemImage(ImageFormat format, const std::uint8_t* bytes, std::size_t size, const ImageLimits& limits,
                       DecodedImage* out, std::string* reason) {
    *out = DecodedImage();
    PngHeader png;
    int width = 0, height = 0;
    if (!checkSystemImageHeader(format, bytes, size, limits, &png, &width, &height, reason)) return false;
    const std::vector<std::uint8_t> filled =
        format == ImageFormat::Png ? withFullPalette(bytes, size, png) : std::vector<std::uint8_t>{};
    if (!filled.empty()) {
        bytes = filled.data();
        size = filled.size();
    }
    const bool decoded = decodeWithSystemDecoder(format, bytes, size, png, width, height, limits, out, reason);
    if (!decoded) *out = DecodedImage();
    return decoded;
}

}  // namespace platform
