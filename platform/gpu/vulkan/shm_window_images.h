// Images shown in an X11 window through the MIT shared-memory extension, on a display connection of their
// own: the device writes a finished frame into a segment, put() hands it to the X server without a copy
// over the socket, and the server's completion event says when the segment may be written again.
//
// For a software device, whose frames are in host memory anyway: Mesa's X11 swapchain sends the whole image
// through the socket when the server offers no DRI3 (Xvfb, most remote and virtual displays).
// Open fails (with a reason) when the server has no MIT-SHM or the window's visual is not 32-bit BGRX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::vk {

class ShmWindowImages {
public:
    static constexpr std::uint32_t kMaxImages = 3;

    ShmWindowImages() = default;
    ShmWindowImages(const ShmWindowImages&) = delete;
    ShmWindowImages& operator=(const ShmWindowImages&) = delete;
    ~ShmWindowImages() { close(); }

    // `display` names the window's server (its connection is not used); `count` <= kMaxImages.
    bool open(void* display, std::uintptr_t window, std::uint32_t width, std::uint32_t height,
              std::uint32_t count, std::string* reason);
    void close();

    // Page-aligned, rowBytes() * height bytes, B, G, R, X per pixel.
    void* pixels(std::uint32_t index) const { return segments_[index].address; }
    std::size_t bytes() const { return bytes_; }  // a whole number of pages
    std::size_t rowBytes() const { return static_cast<std::size_t>(width_) * 4; }

    // Waits until the server has finished reading image `index` (normally long done). false: the connection broke.
    bool waitIdle(std::uint32_t index);
    // Queues image `index` for the window and returns without waiting. false: the connection broke.
    bool put(std::uint32_t index);

private:
    struct Segment {
        int id = -1;
        void* address = nullptr;
        void* image = nullptr;  // XImage
        bool attached = false;
        bool busy = false;      // put, completion not yet seen
    };
    bool drainEvents(bool block);

    void* connection_ = nullptr;  // Display
    std::uintptr_t window_ = 0;
    void* gc_ = nullptr;
    int completionEvent_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::size_t bytes_ = 0;
    std::uint32_t count_ = 0;
    Segment segments_[kMaxImages];
};

}  // namespace platform::vk
