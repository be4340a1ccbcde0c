// Decodes each file named on the command line with the system's PNG and JPEG decoder and prints one line
// for it, for tests/system_images/image_cases.py to check:
//   NAME ok WIDTH HEIGHT HEX-OF-RGBA      or      NAME refused REASON
// Run under Wine (the WIC decoder) and in the page (the browser's). Exit 0 when every file got its line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/image/image_decode.h"

namespace {

platform::ImageFormat formatOf(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0x89 && bytes[1] == 'P') return platform::ImageFormat::Png;
    if (bytes.size() >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8) return platform::ImageFormat::Jpeg;
    return platform::ImageFormat::Unknown;
}

bool readWhole(const char* path, std::vector<std::uint8_t>* bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::uint8_t block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes->insert(bytes->end(), block, block + got);
    const bool whole = !std::ferror(file);
    std::fclose(file);
    return whole;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    // The platform's bounds for one texture, and a side of 16384.
    const platform::ImageLimits limits{64LL * 1024 * 1024, 16384};
    int unread = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::uint8_t> bytes;
        if (!readWhole(argv[i], &bytes)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            ++unread;
            continue;
        }
        platform::DecodedImage image;
        std::string reason;
        const std::string name = baseName(argv[i]);
        if (!platform::decodeSystemImage(formatOf(bytes), bytes.data(), bytes.size(), limits, &image, &reason)) {
            std::printf("%s refused %s\n", name.c_str(), reason.c_str());
            continue;
        }
        std::printf("%s ok %d %d ", name.c_str(), image.width, image.height);
        for (std::uint8_t byte : image.rgba) std::printf("%02x", byte);
        std::printf("\n");
    }
    std::fflush(stdout);
    // NOTE: in the page, returning from a main that waited for the browser does not end the program: exit does.
    std::exit(unread == 0 ? 0 : 1);
}
