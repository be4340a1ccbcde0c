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
// Any other name that starts with PLATFORM_ (in any letter case) is noted as an unknown variable, and a
// variable that cannot act in this run (a window's setting without a window, a Vulkan one on another device)
// as having no effect here.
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

// names: those of every variable in the environment, for finding the misspelt ones.
Diagnostics readDiagnostics(EnvironmentReader getValue, const std::vector<std::string>& names = {});

// Notes on the variables that the device this run started with does not read (apiName as GpuDevice gives it).
std::vector<std::string> deviceNotes(const Diagnostics& d, const std::string& apiName);

}  // namespace platform
