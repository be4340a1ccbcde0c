// The X11 window through GLFW, plus the per-display instance claim through Xlib.
//
// The claim is the ownership of an X selection named after the program, taken on a connection of our own
// before any window exists: the X server drops it when the process dies, it is per display (a copy on
// another display is allowed), and it touches no file. The same connection watches the window's structure:
// GLFW drops a DestroyNotify, and a window destroyed from outside must end the run like the close box.
//
// Xlib's error handlers are process-wide: ours ignore the errors that a destroyed window leaves behind (the
// device and GLFW still name it until they are gone) and hand a lost connection to the core, which ends
// the process; any other error goes to the handler that was there before.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

// NOTE: glfw3native.h would pull in the XRandR headers for two declarations; these match GLFW 3.3's.
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

#include <cstring>
#include <memory>

#include "core/os_backend.h"
#include "frame_heap.h"
#include "glfw_window_icon.h"
#include "x11_shared_images.h"

namespace platform {
namespace {

constexpr const char* kInstanceSelection = "_POINT_LIGHTS_INSTANCE";
constexpr int kX11KeycodeOffset = 8;

std::string lastGlfwError;
class GlfwOs;
GlfwOs* liveWindow = nullptr;  // the one window of the process, for Xlib's process-wide error handlers
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIoErrorHandler = nullptr;

void recordGlfwError(int code, const char* description) {
    lastGlfwError = std::string(description ? description : "unknown error") + " (GLFW error " +
                    std::to_string(code) + ")";
}

class GlfwOs final : public OsBackend {
public:
    ~GlfwOs() override {
        sharedImages_.reset();  // the device closed them; their connection names the window
        if (window_) glfwDestroyWindow(window_);
        if (cursor_) glfwDestroyCursor(cursor_);
        if (glfwStarted_) glfwTerminate();
        if (claimDisplay_) {
            if (claimWindow_) XDestroyWindow(claimDisplay_, claimWindow_);
            XCloseDisplay(claimDisplay_);  // gives the selection up
        }
        // NOTE: only now: the closes above still meet the errors of a window destroyed from outside.
        if (liveWindow == this) {
            XSetErrorHandler(previousErrorHandler);
            XSetIOErrorHandler(previousIoErrorHandler);
            liveWindow = nullptr;
        }
    }

    bool claimInstance(std::string* reason) override {
        claimDisplay_ = XOpenDisplay(nullptr);
        if (!claimDisplay_) {
            const char* name = XDisplayName(nullptr);
            *reason = name && *name ? std::string("cannot open the X display \"") + name + "\""
                                    : std::string("no X display (DISPLAY is not set)");
            *reason += "; to run without a window, set PLATFORM_HEADLESS=1";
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
        displayLost_ = request.displayLost;
        windowKilled_ = request.windowKilled;
        repaint_ = request.repaint;
        keys_ = request.keys;
        if (desktopIs24BitsPerPixel()) {
            *reason = "the desktop runs at 24 bits per pixel";
            return false;
        }
        // NOTE: below depth 24 the surface offers only formats of fewer bits, which the device does not draw in.
        const int depth = claimDisplay_ ? DefaultDepth(claimDisplay_, DefaultScreen(claimDisplay_)) : 24;
        if (depth < 24) {
            *reason = "the display runs at " + std::to_string(depth) +
                      " bits per pixel; the window needs 8 bits each of red, green and blue (depth 24)";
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
        hintWindowClass();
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
        setWindowIcon(window_);

        int monitorX = 0, monitorY = 0;
        glfwGetMonitorPos(monitor, &monitorX, &monitorY);
        if (mode)
            glfwSetWindowPos(window_, monitorX + (mode->width - request.width) / 2,
                             monitorY + (mode->height - request.height) / 2);

        // Until a device draws, the window shows its background: black, like a cleared frame.
        Display* display = glfwGetX11Display();
        const Window xWindow = glfwGetX11Window(window_);
        XSetWindowBackground(display, xWindow, BlackPixel(display, DefaultScreen(display)));
        xWindow_ = xWindow;
        XSelectInput(claimDisplay_, xWindow, StructureNotifyMask | PropertyChangeMask);
        declareFixedSize(xWindow);
        XFlush(claimDisplay_);
        // NOTE: after GLFW's own set-up: GLFW 3.3 resets the error handler to Xlib's default after each
        // request it checks, and it checks none once the window exists.
        liveWindow = this;
        previousErrorHandler = XSetErrorHandler(onXError);
        previousIoErrorHandler = XSetIOErrorHandler(onXIoError);

        glfwSetWindowUserPointer(window_, this);
        glfwSetKeyCallback(window_, [](GLFWwindow* w, int, int scancode, int action, int) {
            auto* self = static_cast<GlfwOs*>(glfwGetWindowUserPointer(w));
            if (!self->keys_ || action == GLFW_REPEAT) return;
            // GLFW's scan code on X11 is the X keycode, which is the set-1 scan code plus 8 for the main keys.
            const int scanCode = scancode - kX11KeycodeOffset;
            if (action == GLFW_PRESS) self->keys_->keyDown(scanCode);
            else self->keys_->keyUp(scanCode);
        });
        glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int focused) {
            auto* self = static_cast<GlfwOs*>(glfwGetWindowUserPointer(w));
            self->focused_ = focused == GLFW_TRUE;
            // NOTE: X sends no key releases to an unfocused window.
            if (!self->focused_ && self->keys_) self->keys_->releaseAll();
        });
        // Expose: only a paused run needs it; a running one draws the whole window at its next frame.
        glfwSetWindowRefreshCallback(window_, [](GLFWwindow* w) {
            static_cast<GlfwOs*>(glfwGetWindowUserPointer(w))->exposed_ = true;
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
        // Opened by a device that draws in host memory, on a connection of their own.
        sharedImages_ = std::make_unique<X11SharedImages>(glfwGetX11Display(), glfwGetX11Window(window_),
                                                          static_cast<std::uint32_t>(width_),
                                                          static_cast<std::uint32_t>(height_));
        return true;
    }

    NativeWindow nativeWindow() const override {
        NativeWindow native;
        if (window_) {
            native.display = glfwGetX11Display();
            native.window = static_cast<std::uintptr_t>(glfwGetX11Window(window_));
            native.sharedImages = sharedImages_.get();
        }
        native.width = width_;
        native.height = height_;
        return native;
    }

    double refreshRateHz() const override { return refreshRateHz_; }

    bool pumpMessages() override {
        if (!window_) return false;
        pollEvents();
        waitWhileInactive();
        return !closing();
    }

private:
    bool closing() const { return destroyed_ || stopRequested() || glfwWindowShouldClose(window_); }

    void pollEvents() {
        readWatchEvents();
        if (!destroyed_) glfwPollEvents();
    }

    // What the claim connection hears about the window: only its destruction matters.
    void readWatchEvents() {
        while (!destroyed_ && XPending(claimDisplay_) > 0) {
            XEvent event;
            XNextEvent(claimDisplay_, &event);
            if (event.type == DestroyNotify && event.xdestroywindow.window == xWindow_) destroyed_ = true;
            if (event.type == PropertyNotify && event.xproperty.atom == netWmState_) refuseFullScreen();
        }
    }

    // The window's size is fixed: no resize, maximise or full screen. The Motif hints say so to window managers
    // that read them; the size hints GLFW sets (minimum = maximum) say it for resizing.
    void declareFixedSize(Window window) {
        constexpr long kFunctionsFlag = 1, kMove = 4, kMinimise = 8, kClose = 32;
        long hints[5] = {kFunctionsFlag, kMove | kMinimise | kClose, 0, 0, 0};
        const Atom motifHints = XInternAtom(claimDisplay_, "_MOTIF_WM_HINTS", False);
        XChangeProperty(claimDisplay_, window, motifHints, motifHints, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(hints), 5);
        netWmState_ = XInternAtom(claimDisplay_, "_NET_WM_STATE", False);
        fullScreenState_ = XInternAtom(claimDisplay_, "_NET_WM_STATE_FULLSCREEN", False);
        maximisedStates_[0] = XInternAtom(claimDisplay_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        maximisedStates_[1] = XInternAtom(claimDisplay_, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    }

    // NOTE: some window managers (openbox) grant full screen to any normal window whatever its hints say; the
    // window then takes its state back, as a client may (EWMH _NET_WM_STATE, action "remove").
    void refuseFullScreen() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(claimDisplay_, xWindow_, netWmState_, 0, 64, False, XA_ATOM, &type, &format, &count,
                               &after, &data) != Success)
            return;
        Atom refused[3] = {None, None, None};
        int refusedCount = 0;
        const auto* states = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; data && type == XA_ATOM && format == 32 && i < count; ++i)
            if ((states[i] == fullScreenState_ || states[i] == maximisedStates_[0] ||
                 states[i] == maximisedStates_[1]) && refusedCount < 3)
                refused[refusedCount++] = states[i];
        if (data) XFree(data);
        for (int i = 0; i < refusedCount; i += 2) {
            XEvent request{};
            request.xclient.type = ClientMessage;
            request.xclient.window = xWindow_;
            request.xclient.message_type = netWmState_;
            request.xclient.format = 32;
            request.xclient.data.l[0] = 0;  // remove
            request.xclient.data.l[1] = static_cast<long>(refused[i]);
            request.xclient.data.l[2] = static_cast<long>(i + 1 < refusedCount ? refused[i + 1] : None);
            request.xclient.data.l[3] = 1;  // from a normal application
            XSendEvent(claimDisplay_, DefaultRootWindow(claimDisplay_), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &request);
        }
        if (refusedCount > 0) XFlush(claimDisplay_);
    }

    // Sleeps until either connection has an event or a stop request arrives: no busy wait while paused.
    void waitForEvents() {
        Display* display = glfwGetX11Display();
        if (XPending(display) > 0 || XPending(claimDisplay_) > 0) return;
        pollfd watched[3] = {{ConnectionNumber(display), POLLIN, 0}, {ConnectionNumber(claimDisplay_), POLLIN, 0},
                             {stopRequestDescriptor(), POLLIN, 0}};
        poll(watched, watched[2].fd >= 0 ? 3 : 2, -1);
    }

    void waitWhileInactive() {
        while ((iconified_ || !focused_) && !closing()) {
            if (exposed_ && repaint_) repaint_();
            exposed_ = false;
            waitForEvents();
            pollEvents();
        }
        exposed_ = false;
    }

    static int onXError(Display* display, XErrorEvent* error) {
        GlfwOs* self = liveWindow;
        const bool aboutGoneWindow = error->error_code == BadWindow || error->error_code == BadDrawable;
        if (self && aboutGoneWindow && (self->destroyed_ || error->resourceid == self->xWindow_)) {
            self->destroyed_ = true;
            return 0;
        }
        return previousErrorHandler ? previousErrorHandler(display, error) : 0;
    }

    // NOTE: Xlib ends the process if this returns; the core's handlers log and end it themselves. A connection
    // lost while the claim's own connection still reaches the server was closed from outside (xkill kills the
    // window's client): the window's end, not the display's.
    static int onXIoError(Display* display) {
        GlfwOs* self = liveWindow;
        if (self && display != self->claimDisplay_ && self->windowKilled_ && self->serverStillAnswers())
            self->windowKilled_("its connection to the X server was closed from outside (a kill)");
        if (self && self->displayLost_)
            self->displayLost_(std::string("the connection to the X display \"") + DisplayString(display) +
                               "\" was closed");
        return previousIoErrorHandler ? previousIoErrorHandler(display) : 0;
    }

    // Whether the X server still answers the claim's connection. A server that is gone has closed its end:
    // the peek sees that without writing to it; otherwise a round trip, during which a server that has just
    // gone ends the process through this same handler, as a lost display.
    bool serverStillAnswers() const {
        char byte;
        if (::recv(ConnectionNumber(claimDisplay_), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return false;
        XSync(claimDisplay_, False);
        return true;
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

    FrameHeapRetention heapRetention_;
    Display* claimDisplay_ = nullptr;
    Window claimWindow_ = 0;
    bool glfwStarted_ = false;
    GLFWwindow* window_ = nullptr;
    std::unique_ptr<X11SharedImages> sharedImages_;
    GLFWcursor* cursor_ = nullptr;
    double refreshRateHz_ = 60.0;
    int width_ = 0;
    int height_ = 0;
    bool focused_ = false;
    bool iconified_ = false;
    KeyState* keys_ = nullptr;
    Window xWindow_ = 0;
    bool destroyed_ = false;  // destroyed from outside (not by us)
    std::function<void(const std::string&)> displayLost_;
    std::function<void(const std::string&)> windowKilled_;
    std::function<void()> repaint_;
    bool exposed_ = false;
    Atom netWmState_ = None;
    Atom fullScreenState_ = None;
    Atom maximisedStates_[2] = {None, None};  // part of the window was uncovered since the last repaint
};

}  // namespace

std::unique_ptr<OsBackend> createWindowOsBackend() { return std::make_unique<GlfwOs>(); }

}  // namespace platform
