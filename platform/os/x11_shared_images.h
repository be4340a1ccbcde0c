// Images shown in an X11 window through the MIT shared-memory extension, on a display connection of their
// own (the window's carries GLFW's events): the device writes a finished frame into a segment, put() hands it
// to the X server without a copy over the socket, and the server's completion event says when the segment may
// be written again.
//
// For a software device, whose frames are in host memory anyway: Mesa's X11 swapchain sends the whole image
// through the socket when the server offers no DRI3 (Xvfb, most remote and virtual displays).
// Open fails (with a reason) when the server has no MIT-SHM or the window's visual is not 32-bit BGRX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/native_window.h"

namespace platform {

class X11SharedImages final : public SharedWindowImages {
public:
    // `display` names the window's server (its connection is not used).
    X11SharedImages(void* display, std::uintptr_t window, std::uint32_t width, std::uint32_t height)
        : display_(display), window_(window), width_(width), height_(height) {}
    X11SharedImages(const X11SharedImages&) = delete;
    X11SharedImages& operator=(const X11SharedImages&) = delete;
    ~X11SharedImages() override { close(); }

    bool open(std::uint32_t count, std::string* reason) override;
    void close() override;

    void* pixels(std::uint32_t index) const override { return segments_[index].address; }
    std::size_t bytes() const override { return bytes_; }
    std::size_t rowBytes() const override { return static_cast<std::size_t>(width_) * 4; }

    bool waitIdle(std::uint32_t index) override;
    bool put(std::uint32_t index) override;

private:
    struct Segment {
        int id = -1;
        void* address = nullptr;
        void* image = nullptr;  // XImage
        bool attached = false;
        bool busy = false;      // put, completion not yet seen
    };
    bool drainEvents(bool block);

    void* display_;               // the window's Display
    void* connection_ = nullptr;  // our own Display
    std::uintptr_t window_;
    void* gc_ = nullptr;
    int completionEvent_ = 0;
    std::uint32_t width_;
    std::uint32_t height_;
    std::size_t bytes_ = 0;
    std::uint32_t count_ = 0;
    Segment segments_[kMaxImages];
};

}  // namespace platform
