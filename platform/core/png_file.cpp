#include "png_file.h"

#include <vector>

#include <stb_image_write.h>

#include "file_access.h"

namespace platform {
namespace {

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool writePngFile(const std::string& path, int width, int height, const std::uint8_t* rgba, std::string* reason) {
    // The back buffer's alpha is 0 wherever it was only cleared; written as is, a viewer would show the
    // frame as transparent. The picture is the colour channels.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t pixel = 0, count = rgb.size() / 3; pixel < count; ++pixel)
        for (int channel = 0; channel < 3; ++channel) rgb[pixel * 3 + channel] = rgba[pixel * 4 + channel];
    // Encoded in memory first: stb's own file writing would follow a link at the name and report no failed
    // write.
    std::vector<std::uint8_t> png;
    if (stbi_write_png_to_func(appendBytes, &png, width, height, 3, rgb.data(), width * 3) == 0) {
        *reason = "cannot encode " + path;
        return false;
    }
    std::string why;
    if (!writeWholeFile(path, png.data(), png.size(), &why)) {
        *reason = path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace platform
