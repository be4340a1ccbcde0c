/*
 * Shared steps of the image decoders: they word a refusal, check a claimed size against the
 * limits, and make the zero-filled RGBA buffer. The size check comes before the allocation, which
 * relies on it.
 */
#include "decoder_support.h"

#include <cstdint>
#include <limits>

namespace platform::image {

// Returns false so that a caller can refuse in one return statement; a null reason drops the text.
bool refuse(const char* format, const std::string& why, std::string* reason) {
    if (reason) *reason = std::string(format) + ": " + why;
    return false;
}

bool checkImageSize(const char* format, long long width, long long height, const ImageLimits& limits,
                    std::string* reason) {
    if (width <= 0 || height <= 0) {
        return refuse(format, "image of " + std::to_string(width) + "x" + std::to_string(height) + " has no pixels",
                      reason);
    }
    const std::string size =
        "image of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is too large";
    if (limits.maxSide > 0 && (width > limits.maxSide || height > limits.maxSide))
        return refuse(format, size + " (at most " + std::to_string(limits.maxSide) + " a side)", reason);
    // Both sides fit in 32 bits in every format read here, so the product cannot overflow.
    const long long pixels = width * height;
    if (limits.maxPixels > 0 && pixels > limits.maxPixels)
        return refuse(format, size + " (at most " + std::to_string(limits.maxPixels) + " pixels)", reason);
    // Applies even when both limits are off (0 or less): sides must fit an int, and four bytes a
    // pixel must fit size_t.
    if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max() ||
        static_cast<unsigned long long>(pixels) > std::numeric_limits<std::size_t>::max() / 4)
        return refuse(format, size, reason);
    return true;
}

void allocatePixels(int width, int height, DecodedImage* out) {
    out->width = width;
    out->height = height;
    // Widened before multiplying, as 50000 x 50000 already exceeds a 32-bit int.
    out->rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
}

}  // namespace platform::image
