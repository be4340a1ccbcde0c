// The system layer: window, keyboard and the display's refresh rate, one implementation per system.
//
// What it does: refuses a second copy on the same display, opens the window the core asks for, pumps its
// events, reports each key's raw down and up edges to the core's KeyState, and waits inside pumpMessages()
// while the window is inactive or minimised; where the system gets its turn only while the program yields (the
// page), it gives it between frames (yieldBetweenFrames). What it does not: logging, deciding the pace, any
// rule about keys (held or tapped is the core's) or anything of the graphics device; it hands the device a
// NativeWindow and nothing else.
//
// Call order: claimInstance, createWindow, then pumpMessages any number of times, then destruction
// (which closes the window and releases the instance claim). Single-threaded. From createWindow until its
// destruction the backend holds the system's finest sleep granularity (1 ms timers on Windows), which the
// core's frame pacer sleeps by.
//
// Linking: the OS layer (library platform_os) links against the core only; it never names the device.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "key_state.h"
#include "native_window.h"

namespace platform {

struct WindowRequest {
    int width = 640;
    int height = 480;
    bool windowed = true;
    const char* title = "";
    // Called when the connection to the display is gone for good; the backend cannot go on after it, so the
    // handler ends the process (it does not return).
    std::function<void(const std::string& reason)> displayLost;
    // Called when the window's own connection to the display was closed from outside while the display stays
    // (a window manager's kill, xkill): the window is gone as if destroyed, but the backend cannot go on
    // either, so the handler ends the process (it does not return).
    std::function<void(const std::string& reason)> windowKilled;
    // Called while the run is paused, when the window needs its picture again (another window uncovered it).
    std::function<void()> repaint;
    // Where key edges go, as they are pumped: keyDown/keyUp by scan code (KeyState's numbering), releaseAll
    // when the window loses the keyboard. Outlives the backend.
    KeyState* keys = nullptr;
};

class OsBackend {
public:
    virtual ~OsBackend() = default;

    // Refuses when a copy of the program already runs on this display. Touches no file: a copy in the same
    // folder is the core's to find (it holds its log).
    virtual bool claimInstance(std::string* reason) = 0;
    virtual bool createWindow(const WindowRequest& request, std::string* reason) = 0;
    virtual NativeWindow nativeWindow() const = 0;
    virtual double refreshRateHz() const = 0;

    // Handles what arrived (key edges included); false once the window was closed or a quit arrived. Blocks
    // while the window is inactive or minimised.
    virtual bool pumpMessages() = 0;
};

// Requests from outside the program to end the run: SIGTERM, SIGINT and SIGHUP on POSIX, none on Windows.
// Watched from watchStopRequests() until unwatchStopRequests(); once one has arrived, a second one of the
// same kind takes its default action, so a run that does not end can still be stopped.
void watchStopRequests();
void unwatchStopRequests();
const char* stopRequested();  // the request's name ("SIGTERM"), or null while there is none
int stopRequestDescriptor();  // readable once a request has arrived, for a backend's wait; -1 where none

// The process environment in UTF-8 (wide on Windows, so that any folder name survives): one variable's value,
// null when it is not set, and the names of all that are.
const char* environmentValue(const char* name);
std::vector<std::string> environmentNames();

// Between two frames, after the present whether it was shown or not: gives the system its turn where it only
// gets one while the program yields (the page: its events, drawing and compositing), and publishes the count
// of presented frames there. `waitForDisplay`: wait for the display's next refresh where the system offers
// that wait (the page's animation frame). Returns whether it waited, so that the core's pacer adds no wait of
// its own; the desktop systems do nothing and return false.
bool yieldBetweenFrames(long long framesPresented, bool waitForDisplay);

// What the system found before the program started, one line each for the log (the page: data files it could
// not fetch, and why); none on the desktop systems.
std::vector<std::string> startNotes();

// A window of the system's own (GLFW on Linux, Win32 on Windows); null when this build has none.
std::unique_ptr<OsBackend> createWindowOsBackend();
// No window at all: every pump succeeds, no key ever goes down, 60 Hz.
std::unique_ptr<OsBackend> createHeadlessOsBackend();

}  // namespace platform
