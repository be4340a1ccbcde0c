/*
 * Sends a compiled shader to the check for its container format and names stages for messages.
 */
#include "shader_blob.h"

namespace platform {

const char* shaderStageName(ShaderStage stage) {
    return stage == ShaderStage::Vertex ? "vertex" : "pixel";
}

bool checkShaderBlob(ShaderFormat format, ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                     std::string* reason) {
    switch (format) {
        case ShaderFormat::Spirv: return checkSpirvBlob(stage, bytes, size, reason);
        case ShaderFormat::Dxbc: return checkDxbcBlob(stage, bytes, size, reason);
        // Leaves the switch for the refusal below, so without a format no blob is accepted.
        case ShaderFormat::None: break;
    }
    *reason = "no graphics device takes shaders";
    return false;
}

}  // namespace platform
