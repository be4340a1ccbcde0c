// NOTE: kept apart because Xlib's headers define macros (None, Bool, Status...) that clash with other code.
#include "vk_surface.h"

#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

namespace platform::vk {

bool createWindowSurface(VkInstance instance, void* display, std::uintptr_t window, VkSurfaceKHR* out,
                         std::string* reason) {
    auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(vkGetInstanceProcAddr(instance, "vkCreateXlibSurfaceKHR"));
    if (!create) {
        *reason = "the Vulkan driver cannot draw to X11 windows";
        return false;
    }
    VkXlibSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = static_cast<Display*>(display);
    info.window = static_cast<Window>(window);
    const VkResult result = create(instance, &info, nullptr, out);
    if (result != VK_SUCCESS) {
        *out = VK_NULL_HANDLE;
        *reason = "cannot create the window surface: " + resultName(result);
        return false;
    }
    return true;
}

}  // namespace platform::vk
