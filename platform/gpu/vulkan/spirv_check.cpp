#include "spirv_check.h"

#include <spirv-tools/libspirv.hpp>

#include <cstring>

#include "vk_pipeline.h"

namespace platform::vk {
namespace {

// Matrix, Shader, ClipDistance, CullDistance, ImageQuery, DerivativeControl: all core Vulkan 1.1.
constexpr std::uint32_t kAllowedCapabilities[] = {0, 1, 32, 33, 50, 51};
constexpr std::uint32_t kVertexInputLocations = 4;
// The opcodes the draw block's shape is read from (the SPIR-V format's numbers).
constexpr std::uint32_t kOpTypeArray = 28, kOpTypeStruct = 30, kOpConstant = 43;

// What lavapipe (LLVM 15) compiles in a few seconds, in scalars (a vec4 is four); the driver's compile at the
// first draw grows faster than linearly with them and holds the run meanwhile. Measured to the first frame
// (bench/shader/compile_cost.sh): a pixel shader that reads one element of a constant float array (glslang
// copies it once) of 250 / 500 / 1000 entries 0.4 to 0.9 / 3.3 / 11.6 s; of vec4, 64 / 100 / 250 / 500 entries
// 0.4 / 0.8 / 23 / 73 s; 16 dynamic reads (16 copies) of 64 / 256 floats 1.3 / 7 to 13 s. A private or
// function float array written in a loop, 1000 / 4096 / 65536 entries: 0.6 / 1.3 to 1.9 / 32 s and 2 GB.
// Constants count once more for each copy.
constexpr std::uint64_t kMaxConstantArrayElements = 512;
constexpr std::uint64_t kMaxVariableArrayElements = 4096;
// Transcendental calls (sin, pow, exp, ...), which lavapipe expands into polynomials, in scalars. By the same
// script: a chain of 100 / 128 / 200 / 256 / 400 / 1500 vec4 sines 0.8 to 1.4 / 2.6 / 1.8 / 3.3 / 4.0 / over 10 s
// (the machine's load varies); the same chain of multiply-adds, 8000 long and 0.8 MB, 4.8 to 5.8 s, which the
// file size bounds. The demo's pixel shader makes 6 such calls, the full one 12.
constexpr std::uint64_t kMaxTranscendentalScalars = 512;

bool validate(const std::uint8_t* bytes, std::size_t size, std::string* reason) {
    std::vector<std::uint32_t> words(size / 4);  // the core checked the size is whole words
    std::memcpy(words.data(), bytes, words.size() * 4);
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string first;
    tools.SetMessageConsumer([&](spv_message_level_t level, const char*, const spv_position_t&, const char* text) {
        if (first.empty() && level <= SPV_MSG_ERROR) first = text ? text : "";
    });
    if (tools.Validate(words.data(), words.size())) return true;
    *reason = "invalid SPIR-V: " + (first.empty() ? std::string("rejected by the validator") : first);
    return false;
}

const char* componentName(SpirvComponent component) {
    switch (component) {
        case SpirvComponent::Float: return "float";
        case SpirvComponent::SignedInt: return "int";
        case SpirvComponent::UnsignedInt: return "uint";
        case SpirvComponent::Other: break;
    }
    return "unknown";
}

std::string shapeText(const SpirvIoShape& shape) {
    return std::string(componentName(shape.component)) + std::to_string(shape.width) + " x" +
           std::to_string(shape.components);
}

const char* specialisationName(std::uint32_t specId) {
    switch (specId) {
        case SHADER_SPEC_TEXTURED_ID: return "the mesh's texturing";
        case SHADER_SPEC_WHOLE_LIGHTS_ID: return "the draw's whole light count";
        case SHADER_SPEC_LISTED_LIGHTS_ID: return "the draw's listed light count";
        default: return nullptr;
    }
}

// The specialisation constants the pipelines set: 32-bit scalars, as the pipeline's map entries are.
bool checkSpecialisationTypes(const SpirvModule& module, std::string* reason) {
    for (const auto& [id, d] : module.definitions) {
        if (d.specId < 0 || !specialisationName(static_cast<std::uint32_t>(d.specId))) continue;
        auto type = module.definitions.find(d.type);
        const bool fits = type != module.definitions.end() &&
                          (type->second.opcode == 20 ||  // OpTypeBool
                           ((type->second.opcode == 21 || type->second.opcode == 22) &&  // OpTypeInt, OpTypeFloat
                            !type->second.operands.empty() && type->second.operands[0] == 32));
        if (!fits) {
            *reason = "declares specialisation constant " + std::to_string(d.specId) + " (" +
                      specialisationName(static_cast<std::uint32_t>(d.specId)) +
                      ") as other than a 32-bit scalar, which the pipeline gives it";
            return false;
        }
    }
    return true;
}

std::string variantText(const PipelineVariant& variant) {
    return std::string(variant.textured ? "a textured" : "an untextured") + " mesh" +
           (variant.wholeLights < 0 ? std::string(" without light counts")
                                    : " with light counts " + std::to_string(variant.wholeLights) + " and " +
                                          std::to_string(variant.listedLights));
}

// The module as each pipeline specialises it: array lengths at least 1, and no more array elements than the
// driver compiles in a few seconds.
bool checkSpecialisedArrays(const SpirvModule& module, std::string* reason) {
    bool specialised = false;
    for (std::uint32_t id : module.specIds) specialised |= specialisationName(id) != nullptr;
    const std::vector<PipelineVariant> unspecialised{PipelineVariant{}};
    for (const PipelineVariant& variant : specialised ? specialisedVariants() : unspecialised) {
        SpirvArraySizes sizes;
        if (!sizeSpirvArrays(module, specialisationValues(variant), &sizes, reason)) {
            if (specialised) *reason += " (specialised for " + variantText(variant) + ")";
            return false;
        }
        if (sizes.constantElements > kMaxConstantArrayElements) {
            *reason = "the shader's constant arrays hold " + std::to_string(sizes.constantElements) +
                      " elements, more than the " + std::to_string(kMaxConstantArrayElements) +
                      " this platform compiles";
            return false;
        }
        if (sizes.variableElements > kMaxVariableArrayElements) {
            *reason = "the shader's private and function arrays hold " + std::to_string(sizes.variableElements) +
                      " elements, more than the " + std::to_string(kMaxVariableArrayElements) +
                      " this platform compiles";
            return false;
        }
    }
    return true;
}

bool checkResource(const SpirvVariable& v, std::string* reason) {
    const bool buffer = v.storage == kSpirvStorageUniform && v.resource == SpirvResource::UniformBlock;
    const bool fits = v.set == 0 && ((v.binding == kSceneBinding || v.binding == kDrawBinding) ? buffer
                                     : v.binding == kTextureBinding ? v.resource == SpirvResource::Image
                                     : v.binding == kSamplerBinding ? v.resource == SpirvResource::Sampler
                                                                    : false);
    if (fits) return true;
    *reason = "uses a resource at set " + std::to_string(v.set) + " binding " + std::to_string(v.binding) +
              " that the platform does not bind there";
    return false;
}

// How many draws' constants the draw block holds: N for a block whose one member is an array of N entries
// (shader_constants.h with SHADER_INSTANCED), else 1.
std::uint32_t drawBlockEntries(const SpirvModule& module, const SpirvVariable& block) {
    const auto find = [&](std::uint32_t id) -> const SpirvDefinition* {
        const auto found = module.definitions.find(id);
        return found == module.definitions.end() ? nullptr : &found->second;
    };
    const SpirvDefinition* members = find(block.pointee);
    if (!members || members->opcode != kOpTypeStruct || members->operands.size() != 1) return 1;
    const SpirvDefinition* array = find(members->operands[0]);
    if (!array || array->opcode != kOpTypeArray || array->operands.size() != 2) return 1;
    const SpirvDefinition* length = find(array->operands[1]);
    if (!length || length->opcode != kOpConstant || length->operands.size() != 1) return 1;
    return length->operands[0] > 1 ? length->operands[0] : 1;
}

bool checkVertexInput(const SpirvVariable& v, std::string* reason) {
    if (v.location < 0 || v.location >= kVertexInputLocations) {
        *reason = "reads a vertex input at location " + std::to_string(v.location) +
                  "; models provide locations 0 to 3";
        return false;
    }
    if (!v.shape.known || v.shape.locations != 1 || v.shape.component != SpirvComponent::Float ||
        v.shape.width != 32) {
        *reason = "reads the vertex input at location " + std::to_string(v.location) + " as " +
                  (v.shape.known ? shapeText(v.shape) : std::string("an aggregate")) +
                  "; a model vertex holds 32-bit floats there";
        return false;
    }
    return true;
}

}  // namespace

bool checkSpirvShader(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, SpirvShaderInfo* info,
                      std::string* reason) {
    if (!validate(bytes, size, reason)) return false;
    SpirvModule module;
    if (!readSpirvModule(bytes, size, &module, reason)) return false;
    if (module.entryPoint.empty()) {
        *reason = "SPIR-V without an entry point";
        return false;
    }
    for (std::uint32_t capability : module.capabilities) {
        bool allowed = false;
        for (std::uint32_t known : kAllowedCapabilities) allowed |= capability == known;
        if (!allowed) {
            *reason = "needs SPIR-V capability " + std::to_string(capability) + ", which the device does not enable";
            return false;
        }
    }
    if (!module.extensions.empty()) {
        *reason = "needs the SPIR-V extension " + module.extensions.front();
        return false;
    }
    for (const std::string& set : module.instructionSets)
        if (set != "GLSL.std.450") {
            *reason = "imports the unknown instruction set " + set;
            return false;
        }

    if (module.transcendentalScalars > kMaxTranscendentalScalars) {
        *reason = "the shader makes " + std::to_string(module.transcendentalScalars) +
                  " transcendental function calls (sin, pow, exp and the like, per component), more than the " +
                  std::to_string(kMaxTranscendentalScalars) + " this platform compiles";
        return false;
    }
    if (!checkSpecialisationTypes(module, reason) || !checkSpecialisedArrays(module, reason)) return false;

    *info = SpirvShaderInfo{};
    info->entryPoint = module.entryPoint;
    for (std::uint32_t id : module.specIds)
        info->takesLightCounts |= id == SHADER_SPEC_WHOLE_LIGHTS_ID || id == SHADER_SPEC_LISTED_LIGHTS_ID;
    // The stage's own side of the pair: what a vertex shader writes, what a pixel shader reads.
    const std::uint32_t varyingStorage = stage == ShaderStage::Vertex ? kSpirvStorageOutput : kSpirvStorageInput;
    for (const SpirvVariable& v : module.variables) {
        switch (v.storage) {
            case kSpirvStoragePushConstant:
                *reason = "uses push constants, which the platform does not provide";
                return false;
            case kSpirvStorageStorageBuffer:
                *reason = "uses a storage buffer, which the platform does not provide";
                return false;
            case kSpirvStorageUniform:
            case kSpirvStorageUniformConstant:
                if (!checkResource(v, reason)) return false;
                if (v.binding == kDrawBinding) info->drawBlockEntries = drawBlockEntries(module, v);
                break;
            default:
                break;
        }
        if (!v.inInterface || v.builtIn) continue;
        if (stage == ShaderStage::Vertex && v.storage == kSpirvStorageInput && !checkVertexInput(v, reason))
            return false;
        if (stage == ShaderStage::Pixel && v.storage == kSpirvStorageOutput && v.location != 0) {
            *reason = "writes a colour output at location " + std::to_string(v.location) +
                      "; the draw target has one colour attachment";
            return false;
        }
        if (v.storage == varyingStorage) {
            if (!v.shape.known || v.location < 0) {
                *reason = std::string(stage == ShaderStage::Vertex ? "writes" : "reads") +
                          " a varying the platform cannot match between the stages (a struct, or no location)";
                return false;
            }
            for (std::uint32_t i = 0; i < v.shape.locations; ++i)
                info->varyings.push_back({static_cast<std::uint32_t>(v.location) + i, v.shape});
        }
    }
    return true;
}

bool checkSpirvPair(const SpirvShaderInfo& vertex, const SpirvShaderInfo& pixel, std::string* reason) {
    for (const StageVarying& read : pixel.varyings) {
        const StageVarying* written = nullptr;
        for (const StageVarying& candidate : vertex.varyings)
            if (candidate.location == read.location) written = &candidate;
        if (!written) {
            *reason = "the pixel shader reads location " + std::to_string(read.location) +
                      ", which the vertex shader does not write";
            return false;
        }
        if (written->shape.component != read.shape.component || written->shape.width != read.shape.width ||
            written->shape.components < read.shape.components) {
            *reason = "the pixel shader reads location " + std::to_string(read.location) + " as " +
                      shapeText(read.shape) + ", but the vertex shader writes " + shapeText(written->shape);
            return false;
        }
    }
    return true;
}

}  // namespace platform::vk
