// libFuzzer entry: any bytes go through the texture decoders' dispatch. What the loader relies on: a
// refusal has a reason and no pixels; a decoded image is within the limits and holds exactly its RGBA8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ImageLimits limits;
    limits.maxPixels = 1 << 22;  // 16 MiB of RGBA8: a few decodes a second even at the cap
    limits.maxSide = 16384;
    platform::DecodedImage image;
    std::string reason;
    const bool ok = platform::decodeImage(data, size, limits, &image, &reason);
    if (!ok) {
        if (reason.empty() || !image.rgba.empty()) std::abort();
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 || image.width > limits.maxSide || image.height > limits.maxSide)
        std::abort();
    if (static_cast<long long>(image.width) * image.height > limits.maxPixels) std::abort();
    if (image.rgba.size() != std::size_t(image.width) * image.height * 4) std::abort();
    return 0;
}
