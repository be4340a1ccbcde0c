/*
 * Accepts a blob as a SPIR-V shader of one stage by ruling out foreign formats, walking the bytes
 * with readSpirvModule and comparing every entry point's execution model with the wanted one.
 */
#include "shader_blob.h"
#include "spirv_module.h"

namespace platform {

bool checkSpirvBlob(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, std::string* reason) {
    const std::string foreign = foreignShaderFormat(ShaderFormat::Spirv, bytes, size);
    if (!foreign.empty()) {
        *reason = "not SPIR-V: " + foreign;
        return false;
    }
    SpirvModule module;
    if (!readSpirvModule(bytes, size, &module, reason)) return false;
    // An empty list would slip through the loop below, which refuses only on a mismatch.
    if (module.executionModels.empty()) {
        *reason = "SPIR-V without an entry point";
        return false;
    }
    const std::uint32_t wanted = stage == ShaderStage::Vertex ? kSpirvExecutionModelVertex
                                                              : kSpirvExecutionModelFragment;
    for (std::uint32_t model : module.executionModels)
        if (model != wanted) {
            *reason = std::string("wrong stage: the file holds no ") + shaderStageName(stage) + " shader";
            return false;
        }
    return true;
}

}  // namespace platform
