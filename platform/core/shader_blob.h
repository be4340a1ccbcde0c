// Container checks on compiled shader files, done before any driver sees them.
//
// A shader file is outside input: a malformed blob must be refused here, with a reason for the log, and
// never reach a driver. These checks are structural (sizes, magic, stage); a backend may add its API's own
// validator on top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class ShaderStage { Vertex, Pixel };
enum class ShaderFormat { None, Spirv, Dxbc };

const char* shaderStageName(ShaderStage stage);  // "vertex", "pixel"

// SPIR-V: whole words, magic, a well-formed instruction stream and entry points of the given stage only.
bool checkSpirvBlob(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, std::string* reason);
// DXBC: magic, size, chunk table, checksum and the shader program's type.
bool checkDxbcBlob(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, std::string* reason);

bool checkShaderBlob(ShaderFormat format, ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                     std::string* reason);

}  // namespace platform
