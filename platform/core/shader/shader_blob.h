// Container checks on compiled shader files, done before any driver sees them.
//
// A shader file is outside input: a malformed blob must be refused here, with a reason for the log, and
// never reach a driver. These checks are structural (sizes, magic, stage); a backend may add its API's own
// validator on top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A shader file larger than this is refused before it is read. The demo's pair is 18 KB and big shaders of
// shipped games compile to a few hundred KB. Drivers compile at the first draw: lavapipe took 4 s for a
// 0.9 MB SPIR-V pixel shader, and minutes for a 16 MB one.
constexpr std::size_t kMaxShaderFileBytes = 1u << 20;

enum class ShaderStage { Vertex, Pixel };
enum class ShaderFormat { None, Spirv, Dxbc, GlslEs };

// GLSL ES 3.00 source as the browser build ships it: this one line, naming the stage ("vertex" or "pixel")
// and ending in '\n', then the source from its "#version 300 es" line on.
constexpr std::string_view kGlslHeaderPrefix = "// Point Lights GLSL ES 3.00 ";

const char* shaderStageName(ShaderStage stage);  // "vertex", "pixel"

// SPIR-V: whole words, magic, a well-formed instruction stream and entry points of the given stage only.
bool checkSpirvBlob(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, std::string* reason);
// DXBC: magic, size, chunk table, checksum, the signature and resource chunks' tables, and the shader
// program: its type, and every instruction well-formed, known to its shader model and naming only registers
// it declared, within Direct3D 11's limits.
bool checkDxbcBlob(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, std::string* reason);
// Sets the checksum of a DXBC blob (at least its 32-byte header) to what its contents give: for tools.
void writeDxbcChecksum(std::uint8_t* bytes, std::size_t size);

// GLSL ES: the header line for the given stage, then printable ASCII text that opens with "#version 300 es".
bool checkGlslBlob(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, std::string* reason);
// The GLSL source of a blob that passed checkGlslBlob: everything after the header line.
std::string_view glslSource(const std::uint8_t* bytes, std::size_t size);

// When the blob is plainly a shader of another format than `expected`, what it is ("a SPIR-V file (...)");
// otherwise "".
std::string foreignShaderFormat(ShaderFormat expected, const std::uint8_t* bytes, std::size_t size);

bool checkShaderBlob(ShaderFormat format, ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                     std::string* reason);

}  // namespace platform
