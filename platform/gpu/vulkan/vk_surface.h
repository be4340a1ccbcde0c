// The window's Vulkan surface, made from the X11 display and window the system layer hands over, through
// whichever X11 surface extension the driver offers: VK_KHR_xlib_surface (lavapipe), else VK_KHR_xcb_surface
// on the display's xcb connection (SwiftShader offers only that one). A driver may offer neither: the window
// is then drawn without a surface, through shared-memory images (vk_shared_image_present.h).
#pragma once

#include <cstdint>
#include <string>

#include "vk_context.h"

namespace platform::vk {

// The X11 surface extension the instance should enable (with VK_KHR_surface), or null when the driver offers
// none.
const char* windowSurfaceExtension();

// Through the extension windowSurfaceExtension() names; true with *out null where it names none.
bool createWindowSurface(VkInstance instance, void* display, std::uintptr_t window, VkSurfaceKHR* out,
                         std::string* reason);

}  // namespace platform::vk
