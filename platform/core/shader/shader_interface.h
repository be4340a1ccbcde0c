// One record per shader file, whatever its format (SPIR-V, DXBC, GLSL ES): what the core decides from for
// every device: whether two stages draw together, which pairs take the draw's light counts as constants, and
// what a pipeline's compile costs. Read once at load from a blob that passed checkShaderBlob; a device keeps
// its API's own validation of the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dxbc_signature.h"
#include "shader_blob.h"
#include "spirv_module.h"

namespace platform {

// One user location of the side that faces the other stage: a vertex shader's output, a pixel shader's input.
struct ShaderVarying {
    std::uint32_t location = 0;
    SpirvIoShape shape;
};

// What the driver's compile of the shader's pipelines costs, as far as the format tells: the largest of any
// pipeline it is made for. Counts are of scalars (a vec4 is four).
struct ShaderCost {
    bool known = false;  // SPIR-V only: DXBC arrives compiled, and GLSL ES is not parsed
    std::uint64_t transcendentalScalars = 0;  // sin, pow, exp and the like, per component
    std::uint64_t constantArrayElements = 0;  // in array constants, counting each copy
    std::uint64_t variableArrayElements = 0;  // in private and function arrays
};

struct ShaderInterface {
    ShaderFormat format = ShaderFormat::None;
    ShaderStage stage = ShaderStage::Vertex;
    std::vector<std::uint32_t> specIds;  // the specialisation constants it declares (shader_constants.h's ids)
    // The side facing the other stage, in the format's own terms: SPIR-V locations, a DXBC signature. GLSL ES
    // stages are matched by the WebGL link.
    std::vector<ShaderVarying> varyings;
    DxbcSignature signature;
    ShaderCost cost;
    // The draw constants' block: 0 not read, 1 one draw's, N > 1 an array of N draws' read by instance
    // (shader_constants.h with SHADER_INSTANCED; DXBC: its instance table, dxbc_draw_block.h).
    std::uint32_t drawBlockEntries = 1;
};

// false with a reason when the file's interface cannot be read or holds what no pipeline can be made of (a
// SPIR-V array shorter than one element under some pipeline's constants).
bool readShaderInterface(ShaderFormat format, ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                         ShaderInterface* out, std::string* reason);

// The pair's pipelines are made for the draw's light counts: a stage declares one of their constants.
bool takesLightCounts(const ShaderInterface& vertex, const ShaderInterface& pixel);

// How many draws one draw call of the pair may carry as instances: SHADER_DRAW_INSTANCE_COUNT where every
// stage that reads draw constants reads them by instance, as many as a draw binds; else 1 (a stage that reads
// one draw's would take instance 0's for every instance).
std::uint32_t instancesPerDrawOf(const ShaderInterface& vertex, const ShaderInterface& pixel);

// false with a reason when the pixel stage reads what the vertex stage does not write, at the same place and
// of the same kind.
bool checkShaderPair(const ShaderInterface& vertex, const ShaderInterface& pixel, std::string* reason);

}  // namespace platform
