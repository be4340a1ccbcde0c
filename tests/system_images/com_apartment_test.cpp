// The WIC decoder on a thread in each of COM's states: not initialised, in a single-threaded apartment (its
// own initialisation then only counts up), in the multithreaded one (its initialisation is refused). Each
// time the picture decodes and the thread is left as it was found. Prints "  ok: ..." or "  FAILED: ..."
// per check, for tests/windows/wine_tests.sh; exit 1 when any failed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "core/image/image_decode.h"

namespace {

// 2 x 1 RGBA8: (10, 20, 30, 40), (50, 60, 70, 80).
const std::uint8_t kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00,
    0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xe0, 0x12, 0x91, 0xd3, 0x30, 0xb2, 0x71, 0x0b, 0x00, 0x00,
    0x04, 0xb9, 0x01, 0x69, 0x7e, 0x72, 0xc9, 0x29, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42,
    0x60, 0x82};
const std::uint8_t kPixels[] = {10, 20, 30, 40, 50, 60, 70, 80};

int failures = 0;

void check(bool passed, const std::string& what) {
    std::printf("  %s: %s\n", passed ? "ok" : "FAILED", what.c_str());
    if (!passed) ++failures;
}

void checkDecodes(const char* state) {
    platform::DecodedImage image;
    std::string reason;
    const bool decoded = platform::decodeSystemImage(platform::ImageFormat::Png, kPng, sizeof kPng,
                                                     platform::ImageLimits{1 << 20, 0}, &image, &reason);
    const bool right = decoded && image.width == 2 && image.height == 1 &&
                       image.rgba == std::vector<std::uint8_t>(kPixels, kPixels + sizeof kPixels);
    check(right, std::string("decodes on a thread ") + state + (decoded ? "" : ": " + reason));
}

// True when the thread holds no COM initialisation: a multithreaded one then starts afresh.
bool comUninitialised() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(result)) CoUninitialize();
    return result == S_OK;
}

}  // namespace

int main() {
    checkDecodes("without COM");
    check(comUninitialised(), "without COM: COM is not left initialised");

    check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_OK, "the test enters a single-threaded apartment");
    checkDecodes("in a single-threaded apartment");
    check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_FALSE,
          "in a single-threaded apartment: still in it afterwards");
    CoUninitialize();
    CoUninitialize();
    check(comUninitialised(), "in a single-threaded apartment: the decoder's initialisations balanced");

    check(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK, "the test enters the multithreaded apartment");
    checkDecodes("in the multithreaded apartment");
    check(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_FALSE,
          "in the multithreaded apartment: still in it afterwards");
    CoUninitialize();
    CoUninitialize();
    check(comUninitialised(), "in the multithreaded apartment: left as found");
    return failures == 0 ? 0 : 1;
}
