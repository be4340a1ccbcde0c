// Writing captured frames as PNG files.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// rgba: width * height * 4 bytes, top row first. The file holds the red, green and blue channels. Written whole
// or not at all (writeWholeFile): a failed write leaves no partial picture.
bool writePngFile(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string* reason);

}  // namespace platform
