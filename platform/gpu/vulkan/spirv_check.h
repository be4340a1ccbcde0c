// The Vulkan backend's checks on a SPIR-V shader, on top of the core's container checks, before the driver
// sees it: the SPIRV-Tools validator for Vulkan 1.1, then the shader's interface against what the backend
// binds (see vk_pipeline.h): set 0, the scene and draw bindings uniform buffers, the texture binding a
// sampled image, the sampler binding a sampler; vertex inputs at locations 0 to 3, read as floats (the model
// vertex's formats); one colour output; no push constants, storage buffers or capabilities the device is
// not asked for. Then the module as every pipeline specialises it (specialisedVariants): array lengths at
// least 1, and no more array elements than the driver compiles in a few seconds. A pair is checked once more
// when it is first drawn: everything the pixel shader reads must be written by the vertex shader, at the same
// location and of the same kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/shader/shader_blob.h"
#include "core/shader/spirv_module.h"

namespace platform::vk {

// One user location of a stage's interface: a vertex shader's output, or a pixel shader's input.
struct StageVarying {
    std::uint32_t location;
    SpirvIoShape shape;
};

struct SpirvShaderInfo {
    std::string entryPoint;  // the first entry point's name, as the pipeline must name it
    std::vector<StageVarying> varyings;
    bool takesLightCounts = false;  // declares the specialisation constants of the draw's light counts
    // The draw constants' block: 0 not read, 1 one draw's, N > 1 an array of N draws' read by instance.
    std::uint32_t drawBlockEntries = 0;
};

bool checkSpirvShader(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, SpirvShaderInfo* info,
                      std::string* reason);
// false with a reason when the pixel shader reads what the vertex shader does not write.
bool checkSpirvPair(const SpirvShaderInfo& vertex, const SpirvShaderInfo& pixel, std::string* reason);

}  // namespace platform::vk
