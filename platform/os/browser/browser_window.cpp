// The browser page as the window: a 640x480 canvas, the caption as the page title, keys from the page's
// keyboard events, and the page's visibility and unloading for "inactive" and "closed".
//
// NOTE: events are delivered only while the program yields to the browser, which the frame loop does between
// frames (page_frame_yield.cpp: it awaits the next animation frame) and here while the page is hidden.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

#include "core/os_backend.h"

namespace platform {
namespace {

constexpr const char* kCanvas = "#canvas";

// KeyboardEvent.code to keyboard scan codes (set 1, as DirectInput numbers them; 0xE0-prefixed keys as
// 0x80 + code).
struct KeyName {
    const char* code;
    int scanCode;
};
const KeyName kKeys[] = {
    {"Escape", 0x01}, {"Digit1", 0x02}, {"Digit2", 0x03}, {"Digit3", 0x04}, {"Digit4", 0x05}, {"Digit5", 0x06},
    {"Digit6", 0x07}, {"Digit7", 0x08}, {"Digit8", 0x09}, {"Digit9", 0x0A}, {"Digit0", 0x0B}, {"Minus", 0x0C},
    {"Equal", 0x0D}, {"Backspace", 0x0E}, {"Tab", 0x0F}, {"KeyQ", 0x10}, {"KeyW", 0x11}, {"KeyE", 0x12},
    {"KeyR", 0x13}, {"KeyT", 0x14}, {"KeyY", 0x15}, {"KeyU", 0x16}, {"KeyI", 0x17}, {"KeyO", 0x18},
    {"KeyP", 0x19}, {"BracketLeft", 0x1A}, {"BracketRight", 0x1B}, {"Enter", 0x1C}, {"ControlLeft", 0x1D},
    {"KeyA", 0x1E}, {"KeyS", 0x1F}, {"KeyD", 0x20}, {"KeyF", 0x21}, {"KeyG", 0x22}, {"KeyH", 0x23},
    {"KeyJ", 0x24}, {"KeyK", 0x25}, {"KeyL", 0x26}, {"Semicolon", 0x27}, {"Quote", 0x28}, {"Backquote", 0x29},
    {"ShiftLeft", 0x2A}, {"Backslash", 0x2B}, {"KeyZ", 0x2C}, {"KeyX", 0x2D}, {"KeyC", 0x2E}, {"KeyV", 0x2F},
    {"KeyB", 0x30}, {"KeyN", 0x31}, {"KeyM", 0x32}, {"Comma", 0x33}, {"Period", 0x34}, {"Slash", 0x35},
    {"ShiftRight", 0x36}, {"NumpadMultiply", 0x37}, {"AltLeft", 0x38}, {"Space", 0x39}, {"CapsLock", 0x3A},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F}, {"F6", 0x40}, {"F7", 0x41},
    {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44}, {"NumLock", 0x45}, {"ScrollLock", 0x46}, {"Numpad7", 0x47},
    {"Numpad8", 0x48}, {"Numpad9", 0x49}, {"NumpadSubtract", 0x4A}, {"Numpad4", 0x4B}, {"Numpad5", 0x4C},
    {"Numpad6", 0x4D}, {"NumpadAdd", 0x4E}, {"Numpad1", 0x4F}, {"Numpad2", 0x50}, {"Numpad3", 0x51},
    {"Numpad0", 0x52}, {"NumpadDecimal", 0x53}, {"F11", 0x57}, {"F12", 0x58}, {"NumpadEnter", 0x9C},
    {"ControlRight", 0x9D}, {"NumpadDivide", 0xB5}, {"AltRight", 0xB8}, {"Home", 0xC7}, {"ArrowUp", 0xC8},
    {"PageUp", 0xC9}, {"ArrowLeft", 0xCB}, {"ArrowRight", 0xCD}, {"End", 0xCF}, {"ArrowDown", 0xD0},
    {"PageDown", 0xD1}, {"Insert", 0xD2}, {"Delete", 0xD3},
};

int scanCodeOf(const char* code) {
    for (const KeyName& key : kKeys)
        if (std::strcmp(key.code, code) == 0) return key.scanCode;
    return 0;
}

// Resolves once the page is visible again, or is being left (pagehide), when the loop should see the close.
EM_ASYNC_JS(void, waitUntilPageVisible, (), {
    await new Promise((resolve) => {
        const done = (event) => {
            if (document.hidden && !(event && event.type === "pagehide")) return;
            document.removeEventListener("visibilitychange", done);
            window.removeEventListener("pagehide", done);
            resolve();
        };
        document.addEventListener("visibilitychange", done);
        window.addEventListener("pagehide", done);
        done(null);
    });
});

class BrowserOs final : public OsBackend {
public:
    ~BrowserOs() override {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, nullptr);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, nullptr);
        emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, nullptr);
        emscripten_set_beforeunload_callback(nullptr, nullptr);
    }

    bool claimInstance(std::string*) override { return true; }  // each page is a program of its own

    bool createWindow(const WindowRequest& request, std::string* reason) override {
        if (emscripten_set_canvas_element_size(kCanvas, request.width, request.height) != EMSCRIPTEN_RESULT_SUCCESS) {
            *reason = "the page has no canvas element with the id \"canvas\"";
            return false;
        }
        emscripten_set_window_title(request.title);
        width_ = request.width;
        height_ = request.height;
        keys_ = request.keys;
        if (!keys_) {
            *reason = "no key state to report to";
            return false;
        }
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, onKey);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, onKey);
        // NOTE: a page that loses the focus gets no key releases: forget what was held, as on the desktop.
        emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false,
                                     [](int, const EmscriptenFocusEvent*, void* self) {
                                         static_cast<BrowserOs*>(self)->keys_->releaseAll();
                                         return EM_FALSE;
                                     });
        emscripten_set_beforeunload_callback(this, [](int, const void*, void* self) -> const char* {
            static_cast<BrowserOs*>(self)->closed_ = true;
            return nullptr;  // no "leave this page?" prompt
        });
        return true;
    }

    NativeWindow nativeWindow() const override {
        NativeWindow native;
        native.window = reinterpret_cast<std::uintptr_t>(kCanvas);  // the canvas's CSS selector
        native.width = width_;
        native.height = height_;
        return native;
    }

    // The browser does not say; animation frames come at the display's rate, most often 60 Hz.
    double refreshRateHz() const override { return 60.0; }

    bool pumpMessages() override {
        waitWhileHidden();
        return !closed_;
    }

private:
    static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* event, void* self) {
        const int scanCode = scanCodeOf(event->code);
        if (scanCode == 0 || event->repeat) return EM_FALSE;
        KeyState* keys = static_cast<BrowserOs*>(self)->keys_;
        if (type == EMSCRIPTEN_EVENT_KEYDOWN) keys->keyDown(scanCode);
        else keys->keyUp(scanCode);
        return EM_FALSE;  // the page keeps its own keys (reload, developer tools)
    }

    void waitWhileHidden() {
        EmscriptenVisibilityChangeEvent visibility;
        while (!closed_ && emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS &&
               visibility.hidden)
            waitUntilPageVisible();
    }

    int width_ = 0;
    int height_ = 0;
    bool closed_ = false;
    KeyState* keys_ = nullptr;
};

}  // namespace

std::unique_ptr<OsBackend> createWindowOsBackend() { return std::make_unique<BrowserOs>(); }

}  // namespace platform
