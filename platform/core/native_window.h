// Where the OS and GPU layers meet: plain values, no system headers. The OS layer fills it in; the device
// draws to what it names; neither layer includes the other's headers.
#pragma once

#include <cstdint>

namespace platform {

struct NativeWindow {
    void* display = nullptr;      // X11 Display*, or the HINSTANCE on Windows; null in the browser and headless
    std::uintptr_t window = 0;    // X11 Window id, the HWND, or in the browser the canvas's CSS selector (a
                                  // const char*); 0 when headless
    int width = 0;                // client area in pixels
    int height = 0;
};

}  // namespace platform
