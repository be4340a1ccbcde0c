// For builds without a graphics API: every run takes the fallback path.
#include "core/gpu_device.h"

namespace platform {

std::unique_ptr<GpuDevice> createNativeGpuDevice() { return nullptr; }

}  // namespace platform
