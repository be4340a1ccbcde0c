// Where the OS and GPU layers meet: plain values and one interface, no system headers. The OS layer fills it in; the device
// draws to what it names; neither layer includes the other's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Images in host memory that the window system shows in the window without sending them through its socket
// (X11's MIT shared memory): for a device whose frames are in host memory anyway (a software rasteriser). The
// OS layer makes them for its window and owns them; the device writes a finished frame into one and puts it.
// Single-threaded; open and close are the device's, during its start and destruction.
class SharedWindowImages {
public:
    static constexpr std::uint32_t kMaxImages = 3;

    virtual ~SharedWindowImages() = default;
    // `count` (at most kMaxImages) images of the window's size; false with a reason when the window system
    // cannot share them (no MIT-SHM, a remote display, another pixel format).
    virtual bool open(std::uint32_t count, std::string* reason) = 0;
    virtual void close() = 0;

    // Page-aligned, rowBytes() * height bytes, B, G, R, X per pixel.
    virtual void* pixels(std::uint32_t index) const = 0;
    virtual std::size_t bytes() const = 0;  // a whole number of pages
    virtual std::size_t rowBytes() const = 0;

    // Waits until the window system has finished reading image `index` (normally long done). false: the
    // connection broke.
    virtual bool waitIdle(std::uint32_t index) = 0;
    // Queues image `index` for the window and returns without waiting. false: the connection broke.
    virtual bool put(std::uint32_t index) = 0;
};

struct NativeWindow {
    void* display = nullptr;      // X11 Display*, or the HINSTANCE on Windows; null in the browser and headless
    std::uintptr_t window = 0;    // X11 Window id, the HWND, or in the browser the canvas's CSS selector (a
                                  // const char*); 0 when headless
    int width = 0;                // client area in pixels
    int height = 0;
    SharedWindowImages* sharedImages = nullptr;  // null: the window system shares none; outlives the device
};

}  // namespace platform
