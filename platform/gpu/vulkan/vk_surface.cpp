// NOTE: kept apart because Xlib's headers define macros (None, Bool, Status...) that clash with other code.
#include "vk_surface.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <vulkan/vulkan_xcb.h>
#include <vulkan/vulkan_xlib.h>

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace platform::vk {
namespace {

constexpr const char* kXlibSurface = "VK_KHR_xlib_surface";
constexpr const char* kXcbSurface = "VK_KHR_xcb_surface";

bool instanceOffers(const std::vector<VkExtensionProperties>& offered, const char* name) {
    for (const VkExtensionProperties& extension : offered)
        if (std::strcmp(extension.extensionName, name) == 0) return true;
    return false;
}

bool createXlibSurface(VkInstance instance, Display* display, Window window, VkSurfaceKHR* out, VkResult* result) {
    auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(vkGetInstanceProcAddr(instance, "vkCreateXlibSurfaceKHR"));
    if (!create) return false;
    VkXlibSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = display;
    info.window = window;
    *result = create(instance, &info, nullptr, out);
    return true;
}

bool createXcbSurface(VkInstance instance, Display* display, Window window, VkSurfaceKHR* out, VkResult* result) {
    auto create = reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(vkGetInstanceProcAddr(instance, "vkCreateXcbSurfaceKHR"));
    if (!create) return false;
    VkXcbSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR;
    info.connection = XGetXCBConnection(display);  // the Display's own: no second connection to the server
    info.window = static_cast<xcb_window_t>(window);
    *result = create(instance, &info, nullptr, out);
    return true;
}

// NOTE: a layer loaded into the process ahead of the loader (LD_PRELOAD, as the sanitizer test runs do)
// exports a vkEnumerateInstanceExtensionProperties of its own, which answers for the layer alone, and the
// loader's own entry points lead to it too. The list then cannot say what the driver offers.
bool listIsTheLoaders() {
    Dl_info info{};
    const auto enumerate = &vkEnumerateInstanceExtensionProperties;
    return dladdr(reinterpret_cast<void*>(enumerate), &info) != 0 && info.dli_fname &&
           std::strstr(info.dli_fname, "libvulkan") != nullptr;
}

}  // namespace

const char* windowSurfaceExtension() {
    // Xlib's surface, which every X11 driver here but SwiftShader offers, when the list cannot tell.
    if (!listIsTheLoaders()) return kXlibSurface;
    std::uint32_t count = 0;
    if (vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr) != VK_SUCCESS) return nullptr;
    std::vector<VkExtensionProperties> offered(count);
    if (vkEnumerateInstanceExtensionProperties(nullptr, &count, offered.data()) < VK_SUCCESS) return nullptr;
    offered.resize(count);
    if (instanceOffers(offered, kXlibSurface)) return kXlibSurface;
    if (instanceOffers(offered, kXcbSurface)) return kXcbSurface;
    return nullptr;
}

bool createWindowSurface(VkInstance instance, void* display, std::uintptr_t window, VkSurfaceKHR* out,
                         std::string* reason) {
    *out = VK_NULL_HANDLE;
    const char* extension = windowSurfaceExtension();
    if (!extension) return true;
    Display* dpy = static_cast<Display*>(display);
    const Window xWindow = static_cast<Window>(window);
    VkResult result = VK_SUCCESS;
    const bool found = std::strcmp(extension, kXlibSurface) == 0 ? createXlibSurface(instance, dpy, xWindow, out, &result)
                                                                  : createXcbSurface(instance, dpy, xWindow, out, &result);
    if (!found) {
        *reason = std::string("the Vulkan driver cannot draw to X11 windows (no ") + extension + " entry point)";
        return false;
    }
    if (result != VK_SUCCESS) {
        *out = VK_NULL_HANDLE;
        *reason = "cannot create the window surface: " + resultName(result);
        return false;
    }
    return true;
}

}  // namespace platform::vk
