/*
 * Sorts shader files by format and hands each to the check written for it. checkShaderBlob turns
 * away an empty file, then dispatches on the format; the SPIR-V, DXBC and GLSL ES checks do the
 * detailed work and fill in the reason. foreignShaderFormat gives a refusal a more useful reason
 * by recognising the opening bytes of the formats that were not expected.
 */
#include "shader_blob.h"

#include <cstring>

namespace platform {

const char* shaderStageName(ShaderStage stage) {
    return stage == ShaderStage::Vertex ? "vertex" : "pixel";
}

std::string foreignShaderFormat(ShaderFormat expected, const std::uint8_t* bytes, std::size_t size) {
    static const std::uint8_t kSpirvMagic[4] = {0x03, 0x02, 0x23, 0x07};  // 0x07230203, little-endian
    // The length test comes first so that memcmp does not read past a short file: two bytes match
    // no four-byte magic.
    auto startsWith = [&](const void* prefix, std::size_t length) {
        return size >= length && std::memcmp(bytes, prefix, length) == 0;
    };
    if (expected != ShaderFormat::Spirv && startsWith(kSpirvMagic, 4)) return "a SPIR-V file (the Linux build's shaders)";
    if (expected != ShaderFormat::Dxbc && startsWith("DXBC", 4)) return "a DXBC file (the Windows build's shaders)";
    if (expected != ShaderFormat::GlslEs && startsWith(kGlslHeaderPrefix.data(), kGlslHeaderPrefix.size()))
        return "a GLSL ES file (the browser build's shaders)";
    return "";
}

bool checkShaderBlob(ShaderFormat format, ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                     std::string* reason) {
    if (size == 0 && format != ShaderFormat::None) {
        *reason = "empty file";
        return false;
    }
    switch (format) {
        case ShaderFormat::Spirv: return checkSpirvBlob(stage, bytes, size, reason);
        case ShaderFormat::Dxbc: return checkDxbcBlob(stage, bytes, size, reason);
        case ShaderFormat::GlslEs: return checkGlslBlob(stage, bytes, size, reason);
        case ShaderFormat::None: break;
    }
    *reason = "no graphics device takes shaders";
    return false;
}

}  // namespace platform
