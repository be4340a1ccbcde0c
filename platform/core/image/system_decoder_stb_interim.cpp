// NOTE: interim, for the Windows and browser builds until their own decoders (WIC, the browser's) are in:
// PNG and JPEG through the stb decoder that those builds compile in. Linux uses system_decoder_libs.cpp.
#include <stb_image.h>

#include <algorithm>
#include <climits>

#include "decoder_support.h"

namespace platform {

bool decodeSystemImage(ImageFormat format, const std::uint8_t* bytes, std::size_t size, const ImageLimits& limits,
                       DecodedImage* out, std::string* reason) {
    *out = DecodedImage();
    const char* name = imageFormatName(format);
    if (format != ImageFormat::Png && format != ImageFormat::Jpeg)
        return image::refuse(name, "not decoded by the system's image decoder", reason);
    if (size > INT_MAX) return image::refuse(name, "file is too large", reason);
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels))
        return image::refuse(name, stbi_failure_reason(), reason);
    if (!image::checkImageSize(name, width, height, limits, reason)) return false;
    stbi_uc* rgba = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
    if (!rgba) return image::refuse(name, stbi_failure_reason(), reason);
    image::allocatePixels(width, height, out);
    std::copy(rgba, rgba + out->rgba.size(), out->rgba.begin());
    stbi_image_free(rgba);
    return true;
}

}  // namespace platform
