// The Vulkan backend's checks on a SPIR-V shader, on top of the core's container checks, before the driver
// sees it: the SPIRV-Tools validator for Vulkan 1.1, then the shader's interface against what the backend
// binds (see vk_pipeline.h): set 0 bindings 0 and 1 uniform buffers, 2 a sampled image, 3 a sampler; vertex
// inputs at locations 0 to 3; one colour output; no push constants, storage buffers or capabilities the device
// is not asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "../../core/shader_blob.h"

namespace platform::vk {

// On success `entryPoint` is the name of the (first) entry point, as the pipeline must name it.
bool checkSpirvShader(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, std::string* entryPoint,
                      std::string* reason);

}  // namespace platform::vk
