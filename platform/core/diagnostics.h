// Diagnostic settings for tests and benchmarks, read from the environment once at initialisation.
//
// With none set the platform behaves exactly as without them. A malformed value is reported in `notes` (for
// the log) and ignored; it is never fatal.
//   PLATFORM_HEADLESS=1            no window; render to an offscreen image
//   PLATFORM_MAX_FRAMES=N          after N presented frames, message processing reports a close
//   PLATFORM_CAPTURE_DIR=DIR       with PLATFORM_CAPTURE_FRAMES=1,60,...: write those presented frames
//                                  (counted from 1) as DIR/frame-000060.png
//   PLATFORM_NO_VSYNC=1            presenting does not wait (benchmarks)
//   PLATFORM_VULKAN_VALIDATION=1   the graphics API's validation layer; its messages and a closing count go
//                                  to stderr (tests)
//   PLATFORM_VULKAN_SWAPCHAIN=1    a window's frames go through the API's swapchain even where the device
//                                  has another way to the window (tests of that path)
#pragma once

#include <string>
#include <vector>

namespace platform {

struct Diagnostics {
    bool headless = false;
    long long maxFrames = 0;  // 0: no limit
    std::string captureDir;   // empty: no captures
    std::vector<long long> captureFrames;  // ascending, no repeats
    bool noVsync = false;
    bool validation = false;
    bool swapchainOnly = false;
    std::vector<std::string> notes;  // one log line per variable set, and per value ignored

    bool wantsCapture(long long frame) const;
};

using EnvironmentReader = const char* (*)(const char* name);

Diagnostics readDiagnostics(EnvironmentReader getValue);

}  // namespace platform
