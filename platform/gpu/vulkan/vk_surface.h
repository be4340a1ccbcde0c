// The window's Vulkan surface, made from the X11 display and window the system layer hands over.
#pragma once

#include <cstdint>
#include <string>

#include "vk_context.h"

namespace platform::vk {

bool createWindowSurface(VkInstance instance, void* display, std::uintptr_t window, VkSurfaceKHR* out,
                         std::string* reason);

}  // namespace platform::vk
