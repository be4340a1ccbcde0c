// For builds without a graphics API: every run takes the fallback path.
#include "gpu_device.h"

namespace platform {

std::unique_ptr<GpuDevice> createNativeGpuDevice() { return nullptr; }

}  // namespace platform
