#include "png_file.h"

#include <vector>

#include <stb_image_write.h>

namespace platform {

bool writePngFile(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string* reason) {
    // The back buffer's alpha is 0 wherever it was only cleared; written as is, a viewer would show the
    // frame as transparent. The picture is the colour channels.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t pixel = 0, count = rgb.size() / 3; pixel < count; ++pixel)
        for (int channel = 0; channel < 3; ++channel) rgb[pixel * 3 + channel] = rgba[pixel * 4 + channel];
    if (stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) == 0) {
        *reason = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace platform
