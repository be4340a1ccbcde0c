// Compares two folders of captured frames (frame-NNNNNN.png), frame by frame, for the on-demand scan of
// range_sphere_scan.sh: prints each frame with a pixel that differs by more than the threshold in a channel,
// the count of such pixels, the largest difference and where it is, then a summary line.
//   frame_diff DIR_A DIR_B FIRST LAST THRESHOLD
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

unsigned char* load(const std::string& dir, int frame, int* width, int* height) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
    int channels = 0;
    return stbi_load((dir + name).c_str(), width, height, &channels, 3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: frame_diff DIR_A DIR_B FIRST LAST THRESHOLD\n");
        return 2;
    }
    const int first = std::atoi(argv[3]), last = std::atoi(argv[4]), threshold = std::atoi(argv[5]);
    int framesOver = 0, missing = 0, worstOverall = 0;
    for (int frame = first; frame <= last; ++frame) {
        int wa = 0, ha = 0, wb = 0, hb = 0;
        unsigned char* a = load(argv[1], frame, &wa, &ha);
        unsigned char* b = load(argv[2], frame, &wb, &hb);
        if (!a || !b || wa != wb || ha != hb) {
            ++missing;
            stbi_image_free(a);
            stbi_image_free(b);
            continue;
        }
        int over = 0, worst = 0, worstAt = 0;
        for (int i = 0; i < wa * ha; ++i) {
            int difference = 0;
            for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(a[i * 3 + c] - b[i * 3 + c]));
            if (difference > threshold) ++over;
            if (difference > worst) {
                worst = difference;
                worstAt = i;
            }
        }
        if (over > 0) {
            ++framesOver;
            const int x = worstAt % wa, y = worstAt / wa;
            std::printf("frame %d: %d pixels over %d/255, the most %d at (%d, %d): %d %d %d against %d %d %d\n",
                        frame, over, threshold, worst, x, y, a[worstAt * 3], a[worstAt * 3 + 1],
                        a[worstAt * 3 + 2], b[worstAt * 3], b[worstAt * 3 + 1], b[worstAt * 3 + 2]);
        }
        worstOverall = std::max(worstOverall, worst);
        stbi_image_free(a);
        stbi_image_free(b);
    }
    std::printf("%d of %d frames with a pixel over %d/255 (the most %d/255); %d frames missing\n", framesOver,
                last - first + 1, threshold, worstOverall, missing);
    return missing > 0 ? 1 : 0;
}
