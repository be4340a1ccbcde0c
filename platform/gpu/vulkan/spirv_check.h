// The Vulkan backend's checks on a SPIR-V shader, on top of the core's (container, interface, compile budget),
// before the driver sees it: the SPIRV-Tools validator for Vulkan 1.1, then the shader's bindings against what
// the backend binds (see vk_pipeline.h): set 0, the scene and draw bindings uniform buffers, the texture
// binding a sampled image, the sampler binding a sampler; vertex inputs at locations 0 to 3, read as floats
// (the model vertex's formats); one colour output; the pipeline's specialisation constants as 32-bit scalars;
// no push constants, storage buffers or capabilities the device is not asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/shader/shader_blob.h"

namespace platform::vk {

struct SpirvShaderInfo {
    std::string entryPoint;  // the first entry point's name, as the pipeline must name it
};

bool checkSpirvShader(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, SpirvShaderInfo* info,
                      std::string* reason);

}  // namespace platform::vk
