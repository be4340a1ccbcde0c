// The Win32 window: a fixed 640 x 480 client area with caption, system menu and minimise box, centred on the
// primary monitor. Key messages go to the core as down and up edges by scan code. While the window is inactive
// or minimised, pumping blocks until it is active again or the program is quitting.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/os_backend.h"
#include "timer_period.h"

namespace platform {
namespace {

// Also the mark of a running copy: a second copy finds a window of this class and refuses to start.
constexpr wchar_t kWindowClassName[] = L"PointLightsPlatformWindow";
constexpr DWORD kWindowedStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr double kFallbackRefreshHz = 60.0;
constexpr UINT kPlaceAgain = WM_APP + 1;  // posted to itself after a full-screen move from outside

std::wstring widen(const char* utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length) - 1);
    return wide;
}

// "CreateWindowEx failed: <the system's message> (error 8)".
std::string lastErrorText(const char* what) {
    const DWORD error = GetLastError();
    std::string text = std::string(what) + " failed: ";
    wchar_t* message = nullptr;
    const DWORD length =
        error == 0 ? 0
                   : FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length > 0) {
        char utf8[512];
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), utf8,
                                              sizeof utf8 - 1, nullptr, nullptr);
        std::string said(utf8, bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' ||
                                 said.back() == '.'))
            said.pop_back();
        text += said.empty() ? std::string("no reason given") : said;
    } else {
        text += "the system gave no reason";
    }
    if (message) LocalFree(message);
    return text + " (error " + std::to_string(error) + ")";
}

// NOTE: Wine keeps each window's X window id in this property and removes it when the X window is destroyed
// from outside (xdotool windowclose), leaving a window that can never be shown or activated again. Windows
// itself never sets it.
constexpr wchar_t kWineXWindowProperty[] = L"__wine_x11_whole_window";

class Win32Os final : public OsBackend {
public:
    ~Win32Os() override {
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
        if (classRegistered_) UnregisterClassW(kWindowClassName, instance_);
    }

    bool claimInstance(std::string* reason) override {
        if (FindWindowW(kWindowClassName, nullptr)) {
            *reason = "another copy is already running (a Point Lights window exists)";
            return false;
        }
        return true;
    }

    bool createWindow(const WindowRequest& request, std::string* reason) override {
        repaint_ = request.repaint;
        keys_ = request.keys;
        instance_ = GetModuleHandleW(nullptr);
        if (request.windowed) {
            // A 24-bit desktop has no 32-bit format a windowed swap chain could be shown in.
            HDC screen = GetDC(nullptr);
            const int bitsPerPixel = screen ? GetDeviceCaps(screen, BITSPIXEL) : 0;
            if (screen) ReleaseDC(nullptr, screen);
            if (bitsPerPixel == 24) {
                *reason = "the desktop runs at 24 bits per pixel; windowed mode needs 16 or 32";
                return false;
            }
        }

        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Win32Os::windowProcedure;
        windowClass.hInstance = instance_;
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        // Black where nothing is presented: the window of a run on the fallback device stays black.
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = kWindowClassName;
        if (!RegisterClassExW(&windowClass)) {
            *reason = lastErrorText("RegisterClassEx");
            return false;
        }
        classRegistered_ = true;

        // Full screen is a borderless window over the primary monitor; the swap chain stretches the
        // requested size onto it.
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        const DWORD style = request.windowed ? kWindowedStyle : WS_POPUP;
        RECT frame = {0, 0, request.width, request.height};
        if (request.windowed) {
            AdjustWindowRect(&frame, style, FALSE);
        } else {
            frame = {0, 0, screenWidth, screenHeight};
        }
        const int frameWidth = frame.right - frame.left;
        const int frameHeight = frame.bottom - frame.top;
        const int x = request.windowed ? (screenWidth - frameWidth) / 2 : 0;
        const int y = request.windowed ? (screenHeight - frameHeight) / 2 : 0;

        windowed_ = request.windowed;
        const std::wstring title = widen(request.title);
        window_ = CreateWindowExW(0, kWindowClassName, title.c_str(), style, x, y, frameWidth, frameHeight, nullptr,
                                  nullptr, instance_, this);
        if (!window_) {
            const bool noReason = GetLastError() == 0;
            *reason = lastErrorText("CreateWindowEx");
            // NOTE: Wine without an X display fails this way, with no error at all.
            if (noReason)
                *reason += "; under Wine this means it has no X display (check DISPLAY); to run without a window, "
                           "set PLATFORM_HEADLESS=1";
            return false;
        }
        width_ = request.width;
        height_ = request.height;
        ShowWindow(window_, SW_SHOW);
        UpdateWindow(window_);
        SetForegroundWindow(window_);
        active_ = GetForegroundWindow() == window_;
        hadWineXWindow_ = GetPropW(window_, kWineXWindowProperty) != nullptr;
        timerPeriod_ = std::make_unique<FineTimerPeriod>();

        DEVMODEW mode = {};
        mode.dmSize = sizeof mode;
        // 0 and 1 mean "the hardware's default rate".
        if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
            refreshHz_ = mode.dmDisplayFrequency;
        return true;
    }

    NativeWindow nativeWindow() const override {
        NativeWindow native;
        native.display = instance_;
        native.window = reinterpret_cast<std::uintptr_t>(window_);
        native.width = width_;
        native.height = height_;
        return native;
    }

    double refreshRateHz() const override { return refreshHz_; }

    bool pumpMessages() override {
        dispatchPending();
        waitWhilePaused();
        return !quitting();
    }

private:
    bool quitting() {
        if (!destroyed_ && hadWineXWindow_ && window_ && !GetPropW(window_, kWineXWindowProperty))
            destroyed_ = true;  // destroyed from outside, under Wine
        return destroyed_ || quitReceived_;
    }
    bool paused() const { return !active_ || minimised_; }

    static bool clientInMonitorCorner(HWND window) {
        POINT origin = {0, 0};
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        return ClientToScreen(window, &origin) &&
               GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor) &&
               origin.x == monitor.rcMonitor.left && origin.y == monitor.rcMonitor.top;
    }

    void dispatchPending() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) handle(message);
    }

    void handle(const MSG& message) {
        if (message.message == WM_QUIT) {
            quitReceived_ = true;
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    // Sleeps until the next message: no busy wait while paused.
    // NOTE: under Wine an X window destroyed from outside sends no message at all, so there the wait wakes
    // twice a second to look; on Windows it waits for messages only.
    void waitWhilePaused() {
        const DWORD timeout = hadWineXWindow_ ? 500 : INFINITE;
        while (paused() && !quitting()) {
            const DWORD woke = MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woke == WAIT_FAILED) {
                quitReceived_ = true;  // a broken queue: the run cannot go on
                return;
            }
            dispatchPending();
        }
    }

    LRESULT onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_ACTIVATE:
                active_ = LOWORD(wParam) != WA_INACTIVE;
                minimised_ = HIWORD(wParam) != 0;
                if (!active_ && keys_) keys_->releaseAll();  // an inactive window gets no key releases
                break;  // the default handling gives the window the keyboard focus
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
            case WM_KEYUP:
            case WM_SYSKEYUP: {
                // Bits 16-23 the scan code, bit 24 an 0xE0-prefixed key, bit 31 a release.
                const bool extended = (lParam & (1 << 24)) != 0;
                const int scanCode = static_cast<int>((lParam >> 16) & 0x7F) | (extended ? 0x80 : 0);
                if (keys_ && (message == WM_KEYUP || message == WM_SYSKEYUP)) keys_->keyUp(scanCode);
                else if (keys_) keys_->keyDown(scanCode);
                break;
            }
            case WM_WINDOWPOSCHANGING: {
                // Where the window was before a move from outside, should that move be taken back.
                const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
                if (!placing_ && !(position->flags & SWP_NOMOVE)) GetWindowRect(window, &placeBefore_);
                break;
            }
            case WM_WINDOWPOSCHANGED: {
                // NOTE: under Wine a window manager's full screen or maximise reaches the program only as a
                // move that puts the client area in the monitor's corner (the size hints hold the size), and
                // the X window's state is left set. Placing the window back where it was, outside the X event
                // that moved it, makes Wine state that the window is neither, and the window manager puts it
                // back there too. No drag of the caption puts the client area in that corner.
                const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
                if (windowed_ && !placing_ && !(position->flags & SWP_NOMOVE) && !IsIconic(window) &&
                    clientInMonitorCorner(window))
                    PostMessageW(window, kPlaceAgain, 0, 0);
                break;
            }
            case kPlaceAgain:
                if (!windowed_ || IsIconic(window)) return 0;
                placing_ = true;
                SetWindowPos(window, nullptr, placeBefore_.left, placeBefore_.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                placing_ = false;
                return 0;
            case WM_SIZE:
                if (wParam == SIZE_MINIMIZED) minimised_ = true;
                else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) minimised_ = false;
                break;
            case WM_PAINT:
                // A paused run paints its last frame again where another window uncovered it; a running one
                // draws the whole window at its next frame.
                if (paused() && repaint_) {
                    ValidateRect(window, nullptr);
                    repaint_();
                    return 0;
                }
                break;
            case WM_DESTROY:
                destroyed_ = true;
                window_ = nullptr;
                return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            auto* self = static_cast<Win32Os*>(create->lpCreateParams);
            self->window_ = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Win32Os*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self) return DefWindowProcW(window, message, wParam, lParam);
        return self->onMessage(window, message, wParam, lParam);
    }

    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    bool classRegistered_ = false;
    std::unique_ptr<FineTimerPeriod> timerPeriod_;
    int width_ = 0;
    int height_ = 0;
    double refreshHz_ = kFallbackRefreshHz;
    bool active_ = false;
    bool minimised_ = false;
    bool destroyed_ = false;
    bool quitReceived_ = false;
    bool hadWineXWindow_ = false;
    std::function<void()> repaint_;
    KeyState* keys_ = nullptr;
    bool windowed_ = false;
    bool placing_ = false;  // inside its own placement, whose move needs no other
    RECT placeBefore_ = {};
};

}  // namespace

std::unique_ptr<OsBackend> createWindowOsBackend() { return std::make_unique<Win32Os>(); }

// A Windows GUI program gets its requests to end as window messages (WM_CLOSE, WM_QUIT): nothing more to watch.
void watchStopRequests() {}
void unwatchStopRequests() {}
const char* stopRequested() { return nullptr; }
int stopRequestDescriptor() { return -1; }

}  // namespace platform
