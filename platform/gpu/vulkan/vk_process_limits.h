// What the process's resource limits (ulimit -v, ulimit -n) leave a Vulkan driver. Under a limit too low for
// it, the loader fails to load the driver and reports only that it found none, and lavapipe dereferences
// the memory it failed to map: both are told here, before the driver is asked.
#pragma once

#include <vulkan/vulkan.h>

#include <string>

namespace platform::vk {

// When a limit explains why the loader found no driver (its files cannot be opened, or not mapped), that
// cause ("the process is out of file descriptors (ulimit -n is 4)"); otherwise "".
std::string driverLoadLimit();

// false with a reason when the address-space limit is below what the device's driver needs to run.
bool addressSpaceFits(const VkPhysicalDeviceProperties& device, std::string* reason);

}  // namespace platform::vk
