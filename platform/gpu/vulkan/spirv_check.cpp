/*
 * Decides whether a SPIR-V shader fits the Vulkan backend before a pipeline is built from it. The
 * SPIRV-Tools validator runs first, then readSpirvModule parses the words, and the checks compare
 * the parsed capabilities, imports, specialisation constants and variables with what the platform
 * provides. Validation comes first so that the later steps read a well-formed module. The first
 * mismatch ends the check with false and a reason, most of them worded to follow the shader's name
 * as a subject.
 */
#include "spirv_check.h"

#include <spirv-tools/libspirv.hpp>

#include <cstring>

#include "core/shader/spirv_module.h"
#include "vk_pipeline.h"

namespace platform::vk {
namespace {

// Matrix, Shader, ClipDistance, CullDistance, ImageQuery, DerivativeControl: all core Vulkan 1.1.
constexpr std::uint32_t kAllowedCapabilities[] = {0, 1, 32, 33, 50, 51};
// The message in checkVertexInput spells this range out as "0 to 3", so the two must change
// together.
constexpr std::uint32_t kVertexInputLocations = 4;

bool validate(const std::uint8_t* bytes, std::size_t size, std::string* reason) {
    // The copy gives the validator properly aligned 32-bit words, which a plain byte pointer does
    // not promise; 1024 bytes become 256 words.
    std::vector<std::uint32_t> words(size / 4);  // the core checked the size is whole words
    std::memcpy(words.data(), bytes, words.size() * 4);
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string first;
    tools.SetMessageConsumer([&](spv_message_level_t level, const char*, const spv_position_t&, const char* text) {
        // Message levels count upwards from the most severe, so this keeps errors and worse and
        // skips warnings. Only the first text is kept, as later ones often follow from it.
        if (first.empty() && level <= SPV_MSG_ERROR) first = text ? text : "";
    });
    if (tools.Validate(words.data(), words.size())) return true;
    *reason = "invalid SPIR-V: " + (first.empty() ? std::string("rejected by the validator") : first);
    return false;
}

// Also serves as the membership test: null means the pipelines do not set that id, and
// checkSpecialisationTypes then leaves the constant alone.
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
        // The sign is tested before the cast, which would turn -1 into 4294967295.
        if (d.specId < 0 || !specialisationName(static_cast<std::uint32_t>(d.specId))) continue;
        auto type = module.definitions.find(d.type);
        // A type id without a definition counts as a misfit. A bool has no width operand and is
        // accepted as it is, because Vulkan specialises it through a 32-bit VkBool32. For int and
        // float the first operand is the width, so a 32-bit float passes and a 64-bit one fails.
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

// Each binding accepts one kind of resource, and a binding the platform does not know falls
// through to false. The Uniform storage class alone does not prove a uniform buffer, because
// SPIR-V also allows BufferBlock storage buffers in it, so the resource kind is tested too.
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

bool checkVertexInput(const SpirvVariable& v, std::string* reason) {
    // The negative test must come first: compared with the unsigned constant, -1 would turn into a
    // huge number. It also catches an input that has no location.
    if (v.location < 0 || v.location >= kVertexInputLocations) {
        *reason = "reads a vertex input at location " + std::to_string(v.location) +
                  "; models provide locations 0 to 3";
        return false;
    }
    // The shape's fields mean something only when it is known, so that is tested first. A type
    // spanning several locations, such as a 4x4 matrix, is refused, as are integers and 64-bit
    // floats. The number of components is not compared.
    if (!v.shape.known || v.shape.locations != 1 || v.shape.component != SpirvComponent::Float ||
        v.shape.width != 32) {
        *reason = "reads the vertex input at location " + std::to_string(v.location) + " as " +
                  (v.shape.known ? spirvShapeText(v.shape) : std::string("an aggregate")) +
                  "; a model vertex holds 32-bit floats there";
        return false;
    }
    return true;
}

}  // namespace

// Whether the result may be used depends on the return value: info is reset only after the
// module-wide checks and may be partly filled when a variable is refused later.
bool checkSpirvShader(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, SpirvShaderInfo* info,
                      std::string* reason) {
    if (!validate(bytes, size, reason)) return false;
    SpirvModule module;
    if (!readSpirvModule(bytes, size, &module, reason)) return false;
    if (module.entryPoint.empty()) {
        *reason = "SPIR-V without an entry point";
        return false;
    }
    // A capability passes only if it is in the list: 50 is found, while Float64, which is 10,
    // matches nothing and is refused.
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
    // GLSL.std.450 is the set that holds the usual GLSL maths functions.
    for (const std::string& set : module.instructionSets)
        if (set != "GLSL.std.450") {
            *reason = "imports the unknown instruction set " + set;
            return false;
        }

    if (!checkSpecialisationTypes(module, reason)) return false;

    *info = SpirvShaderInfo{};
    info->entryPoint = module.entryPoint;
    for (const SpirvVariable& v : module.variables) {
        // This switch looks at every variable, even one the entry point never lists, so a declared
        // push constant block is enough to refuse the shader.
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
                break;
            default:
                break;
        }
        // Up to SPIR-V 1.3, the newest that Vulkan 1.1 takes by itself, an interface lists only
        // inputs and outputs, so resources had to be judged before this test. Built-ins carry no
        // location to check.
        if (!v.inInterface || v.builtIn) continue;
        if (stage == ShaderStage::Vertex && v.storage == kSpirvStorageInput && !checkVertexInput(v, reason))
            return false;
        if (stage == ShaderStage::Pixel && v.storage == kSpirvStorageOutput && v.location != 0) {
            *reason = "writes a colour output at location " + std::to_string(v.location) +
                      "; the draw target has one colour attachment";
            return false;
        }
    }
    return true;
}

}  // namespace platform::vk
