// For builds without a window system: only headless runs are possible.
#include "core/os_backend.h"

namespace platform {

std::unique_ptr<OsBackend> createWindowOsBackend() { return nullptr; }

}  // namespace platform
