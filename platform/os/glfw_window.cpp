// The X11 window through GLFW, plus the per-display instance claim through Xlib.
//
// The claim is the ownership of an X selection named after the program, taken on a connection of our own
// before any window exists: the X server drops it when the process dies, it is per display (a copy on
// another display is allowed), and it touches no file.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

// NOTE: glfw3native.h would pull in the XRandR headers for two declarations; these match GLFW 3.3's.
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

#include <cstring>

#include "os_backend.h"

namespace platform {
namespace {

constexpr const char* kInstanceSelection = "_POINT_LIGHTS_INSTANCE";
constexpr int kKeyStates = 512;  // X keycodes are 8..255; GLFW passes them as scan codes
constexpr int kX11KeycodeOffset = 8;

std::string lastGlfwError;

void recordGlfwError(int code, const char* description) {
    lastGlfwError = std::string(description ? description : "unknown error") + " (GLFW error " +
                    std::to_string(code) + ")";
}

class GlfwOs final : public OsBackend {
public:
    ~GlfwOs() override {
        if (window_) glfwDestroyWindow(window_);
        if (cursor_) glfwDestroyCursor(cursor_);
        if (glfwStarted_) glfwTerminate();
        if (claimDisplay_) {
            if (claimWindow_) XDestroyWindow(claimDisplay_, claimWindow_);
            XCloseDisplay(claimDisplay_);  // gives the selection up
        }
    }

    bool claimInstance(std::string* reason) override {
        claimDisplay_ = XOpenDisplay(nullptr);
        if (!claimDisplay_) {
            *reason = "cannot open the X display";
            return false;
        }
        const Atom selection = XInternAtom(claimDisplay_, kInstanceSelection, False);
        claimWindow_ = XCreateWindow(claimDisplay_, DefaultRootWindow(claimDisplay_), 0, 0, 1, 1, 0, 0, InputOnly,
                                     CopyFromParent, 0, nullptr);
        // NOTE: checked and taken under a server grab, so two copies starting together cannot both win.
        XGrabServer(claimDisplay_);
        const bool taken = XGetSelectionOwner(claimDisplay_, selection) != None;
        if (!taken) XSetSelectionOwner(claimDisplay_, selection, claimWindow_, CurrentTime);
        XUngrabServer(claimDisplay_);
        const bool ours = !taken && XGetSelectionOwner(claimDisplay_, selection) == claimWindow_;
        XSync(claimDisplay_, False);
        if (!ours) {
            *reason = "a copy is already running on this display";
            return false;
        }
        return true;
    }

    bool createWindow(const WindowRequest& request, std::string* reason) override {
        if (desktopIs24BitsPerPixel()) {
            *reason = "the desktop runs at 24 bits per pixel";
            return false;
        }
        glfwSetErrorCallback(recordGlfwError);
        if (!glfwInit()) {
            *reason = "cannot start GLFW: " + lastGlfwError;
            return false;
        }
        glfwStarted_ = true;
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        if (!monitor) {
            *reason = "no monitor";
            return false;
        }
        const GLFWvidmode* mode = glfwGetVideoMode(monitor);
        if (mode && mode->refreshRate > 0) refreshRateHz_ = mode->refreshRate;

        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(request.width, request.height, request.title, nullptr, nullptr);
        if (!window_) {
            *reason = "cannot create the window: " + lastGlfwError;
            return false;
        }
        cursor_ = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
        if (!cursor_) {
            *reason = "cannot create the arrow cursor: " + lastGlfwError;
            return false;
        }
        glfwSetCursor(window_, cursor_);

        int monitorX = 0, monitorY = 0;
        glfwGetMonitorPos(monitor, &monitorX, &monitorY);
        if (mode)
            glfwSetWindowPos(window_, monitorX + (mode->width - request.width) / 2,
                             monitorY + (mode->height - request.height) / 2);

        // Until a device draws, the window shows its background: black, like a cleared frame.
        Display* display = glfwGetX11Display();
        const Window xWindow = glfwGetX11Window(window_);
        XSetWindowBackground(display, xWindow, BlackPixel(display, DefaultScreen(display)));

        glfwSetWindowUserPointer(window_, this);
        glfwSetKeyCallback(window_, [](GLFWwindow* w, int, int scancode, int action, int) {
            auto* self = static_cast<GlfwOs*>(glfwGetWindowUserPointer(w));
            if (scancode >= 0 && scancode < kKeyStates && action != GLFW_REPEAT)
                self->keys_[scancode] = action == GLFW_PRESS;
        });
        glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int focused) {
            auto* self = static_cast<GlfwOs*>(glfwGetWindowUserPointer(w));
            self->focused_ = focused == GLFW_TRUE;
            // NOTE: X sends no key releases to an unfocused window: forget what was held.
            if (!self->focused_) std::memset(self->keys_, 0, sizeof self->keys_);
        });
        glfwSetWindowIconifyCallback(window_, [](GLFWwindow* w, int iconified) {
            static_cast<GlfwOs*>(glfwGetWindowUserPointer(w))->iconified_ = iconified == GLFW_TRUE;
        });

        glfwShowWindow(window_);
        focused_ = glfwGetWindowAttrib(window_, GLFW_FOCUSED) == GLFW_TRUE;
        glfwPollEvents();

        int width = 0, height = 0;
        glfwGetFramebufferSize(window_, &width, &height);
        width_ = width > 0 ? width : request.width;
        height_ = height > 0 ? height : request.height;
        return true;
    }

    NativeWindow nativeWindow() const override {
        NativeWindow native;
        if (window_) {
            native.display = glfwGetX11Display();
            native.window = static_cast<std::uintptr_t>(glfwGetX11Window(window_));
        }
        native.width = width_;
        native.height = height_;
        return native;
    }

    double refreshRateHz() const override { return refreshRateHz_; }

    bool pumpMessages() override {
        if (!window_) return false;
        glfwPollEvents();
        waitWhileInactive();
        return !glfwWindowShouldClose(window_);
    }

    bool isKeyHeld(int scanCode) override {
        if (!window_) return false;
        glfwPollEvents();
        waitWhileInactive();
        const int keycode = scanCode + kX11KeycodeOffset;
        return keycode >= 0 && keycode < kKeyStates && keys_[keycode];
    }

private:
    void waitWhileInactive() {
        while ((iconified_ || !focused_) && !glfwWindowShouldClose(window_)) glfwWaitEvents();
    }

    // Packed 24-bit pixels: the pixmap format of the default depth stores 24 bits per pixel.
    bool desktopIs24BitsPerPixel() const {
        if (!claimDisplay_) return false;
        const int depth = DefaultDepth(claimDisplay_, DefaultScreen(claimDisplay_));
        int count = 0;
        XPixmapFormatValues* formats = XListPixmapFormats(claimDisplay_, &count);
        bool packed24 = false;
        for (int i = 0; formats && i < count; ++i)
            if (formats[i].depth == depth) packed24 = formats[i].bits_per_pixel == 24;
        if (formats) XFree(formats);
        return packed24;
    }

    Display* claimDisplay_ = nullptr;
    Window claimWindow_ = 0;
    bool glfwStarted_ = false;
    GLFWwindow* window_ = nullptr;
    GLFWcursor* cursor_ = nullptr;
    double refreshRateHz_ = 60.0;
    int width_ = 0;
    int height_ = 0;
    bool focused_ = false;
    bool iconified_ = false;
    bool keys_[kKeyStates] = {};
};

}  // namespace

std::unique_ptr<OsBackend> createWindowOsBackend() { return std::make_unique<GlfwOs>(); }

}  // namespace platform
