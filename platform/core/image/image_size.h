// The pixel size an image's header gives, read without decoding, so that a caller with a budget across many
// images (a model's textures) can tell "this one is too large" from "they would be too many together".
// The decoders check the size again themselves; this is for the caller's message and budget only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image_decode.h"

namespace platform {

// False when the header cannot be read (the decoder then gives the reason).
bool readImageSize(const std::uint8_t* bytes, std::size_t size, long long* width, long long* height);

}  // namespace platform
