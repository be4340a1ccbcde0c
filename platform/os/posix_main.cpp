// Outside Windows the process starts here and hands over to the program's WinMain. --version and --help are
// answered here, before the platform starts; any other argument is left to the program, which ignores it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <point_lights/platform.h>
#include <point_lights/version.h>

namespace {

constexpr const char kUsage[] =
    "Usage: %s [--help | --version]\n"
    "\n"
    "Runs in a window until Escape or the close box, reading shaders and models from the working folder and\n"
    "writing Log.txt there (Point Lights %s).\n"
    "\n"
    "Diagnostic variables (read once at start-up, each noted in Log.txt):\n"
    "  PLATFORM_HEADLESS=1            no window; frames are drawn to an offscreen image\n"
    "  PLATFORM_MAX_FRAMES=N          close after N presented frames\n"
    "  PLATFORM_CAPTURE_DIR=DIR       with PLATFORM_CAPTURE_FRAMES=1,60,...: those frames written as\n"
    "                                 DIR/frame-000060.png\n"
    "  PLATFORM_NO_VSYNC=1            present without waiting for the vertical blank\n"
    "  PLATFORM_VULKAN_SWAPCHAIN=1    present a software Vulkan device through the swapchain\n"
    "  PLATFORM_VULKAN_VALIDATION=1   run with the Vulkan validation layer\n";

}  // namespace

// NOTE: exit() rather than return: in the browser build the loop yields to the page, main's first return
// happens then, and the value of its real return would be lost.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Point Lights %s\n", POINT_LIGHTS_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf(kUsage, argv[0], POINT_LIGHTS_VERSION);
            return 0;
        }
    }
    std::exit(WinMain(nullptr, nullptr, nullptr, 0));
}
