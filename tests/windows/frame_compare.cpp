// Compares captured frames for the Windows tests (scripts/test-windows.sh):
//   frame_compare diff A.png B.png TOLERANCE ALLOWED   at most ALLOWED pixels differ by more than TOLERANCE/255
//                                                      in a channel; prints the largest difference and the count
//   frame_compare black A.png                          every pixel is black
//   frame_compare lit A.png MINIMUM                    at least MINIMUM pixels are not black
// Exit 0 when the condition holds, 1 when not, 2 on bad usage or an unreadable image.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <stb_image.h>

namespace {

struct Image {
    int width = 0;
    int height = 0;
    unsigned char* rgb = nullptr;  // stb's
    ~Image() { stbi_image_free(rgb); }
    long long pixels() const { return static_cast<long long>(width) * height; }
};

bool load(const char* path, Image* image) {
    int channels = 0;
    image->rgb = stbi_load(path, &image->width, &image->height, &channels, 3);
    if (!image->rgb) std::fprintf(stderr, "frame_compare: cannot read %s: %s\n", path, stbi_failure_reason());
    return image->rgb != nullptr;
}

long long litPixels(const Image& image) {
    long long lit = 0;
    for (long long p = 0; p < image.pixels(); ++p)
        if (image.rgb[3 * p] | image.rgb[3 * p + 1] | image.rgb[3 * p + 2]) ++lit;
    return lit;
}

int diff(const char* a, const char* b, int tolerance, long long allowed) {
    Image first, second;
    if (!load(a, &first) || !load(b, &second)) return 2;
    if (first.width != second.width || first.height != second.height) {
        std::printf("size differs: %d x %d against %d x %d\n", first.width, first.height, second.width,
                    second.height);
        return 1;
    }
    int largest = 0;
    long long over = 0;
    long long differing = 0;
    long long firstOver = -1;
    for (long long p = 0; p < first.pixels(); ++p) {
        int pixelLargest = 0;
        for (int c = 0; c < 3; ++c)
            pixelLargest = std::max(pixelLargest, std::abs(first.rgb[3 * p + c] - second.rgb[3 * p + c]));
        largest = std::max(largest, pixelLargest);
        if (pixelLargest > 0) ++differing;
        if (pixelLargest > tolerance) {
            if (firstOver < 0) firstOver = p;
            ++over;
        }
    }
    std::printf("largest channel difference %d/255; %lld of %lld pixels differ, %lld by more than %d/255", largest,
                differing, first.pixels(), over, tolerance);
    if (firstOver >= 0) std::printf(" (first at x %lld, y %lld)", firstOver % first.width, firstOver / first.width);
    std::printf("; %lld and %lld pixels lit\n", litPixels(first), litPixels(second));
    return over <= allowed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "diff" && argc == 6) return diff(argv[2], argv[3], std::atoi(argv[4]), std::atoll(argv[5]));
    if ((mode == "black" && argc == 3) || (mode == "lit" && argc == 4)) {
        Image image;
        if (!load(argv[2], &image)) return 2;
        const long long lit = litPixels(image);
        std::printf("%lld of %lld pixels lit\n", lit, image.pixels());
        return mode == "black" ? (lit == 0 ? 0 : 1) : (lit >= std::atoll(argv[3]) ? 0 : 1);
    }
    std::fprintf(stderr, "usage: frame_compare diff A B TOLERANCE ALLOWED | black A | lit A MINIMUM\n");
    return 2;
}
