#include "shader_blob.h"

namespace platform {

// Placeholder until the Direct3D 11 backend lands: refuses every DXBC blob.
bool checkDxbcBlob(ShaderStage, const std::uint8_t*, std::size_t, std::string* reason) {
    *reason = "DXBC checks are not built";
    return false;
}

}  // namespace platform
