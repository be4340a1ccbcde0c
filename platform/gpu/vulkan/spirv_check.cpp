#include "spirv_check.h"

#include <spirv-tools/libspirv.hpp>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace platform::vk {
namespace {

// Opcodes, decorations and storage classes, numbered as in the SPIR-V format's own tables.
enum : std::uint32_t {
    kOpExtension = 10,
    kOpExtInstImport = 11,
    kOpEntryPoint = 15,
    kOpCapability = 17,
    kOpTypeImage = 25,
    kOpTypeSampler = 26,
    kOpTypeStruct = 30,
    kOpTypePointer = 32,
    kOpVariable = 59,
    kOpDecorate = 71,
};
enum : std::uint32_t { kDecorationBlock = 2, kDecorationBufferBlock = 3, kDecorationBuiltIn = 11,
                       kDecorationLocation = 30, kDecorationBinding = 33, kDecorationDescriptorSet = 34 };
enum : std::uint32_t { kStorageUniformConstant = 0, kStorageInput = 1, kStorageUniform = 2, kStorageOutput = 3,
                       kStoragePushConstant = 9, kStorageStorageBuffer = 12 };
// Matrix, Shader, ClipDistance, CullDistance, ImageQuery, DerivativeControl: all core Vulkan 1.1.
constexpr std::uint32_t kAllowedCapabilities[] = {0, 1, 32, 33, 50, 51};
constexpr std::uint32_t kVertexInputLocations = 4;

struct Decorations {
    bool block = false;
    bool bufferBlock = false;
    bool builtIn = false;
    std::int64_t location = -1;
    std::int64_t binding = -1;
    std::int64_t set = -1;
};

std::string literalString(const std::uint32_t* words, std::size_t count) {
    const char* text = reinterpret_cast<const char*>(words);
    return std::string(text, strnlen(text, count * 4));
}

bool validate(const std::vector<std::uint32_t>& words, std::string* reason) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string first;
    tools.SetMessageConsumer([&](spv_message_level_t level, const char*, const spv_position_t&, const char* text) {
        if (first.empty() && level <= SPV_MSG_ERROR) first = text ? text : "";
    });
    if (tools.Validate(words.data(), words.size())) return true;
    *reason = "invalid SPIR-V: " + (first.empty() ? std::string("rejected by the validator") : first);
    return false;
}

}  // namespace

bool checkSpirvShader(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, std::string* entryPoint,
                      std::string* reason) {
    // The core checked the size is whole words; copy for alignment.
    std::vector<std::uint32_t> words(size / 4);
    std::memcpy(words.data(), bytes, words.size() * 4);
    if (!validate(words, reason)) return false;

    std::unordered_map<std::uint32_t, Decorations> decorations;
    std::unordered_map<std::uint32_t, std::uint32_t> opcodeOf;      // type id -> its opcode
    std::unordered_map<std::uint32_t, std::uint32_t> pointeeOf;     // pointer type id -> pointee type id
    struct Variable {
        std::uint32_t id, type, storage;
    };
    std::vector<Variable> variables;
    entryPoint->clear();

    // The validator accepted the stream, so every instruction's length is sound.
    for (std::size_t at = 5; at < words.size();) {
        const std::uint32_t length = words[at] >> 16;
        const std::uint32_t opcode = words[at] & 0xFFFF;
        const std::uint32_t* op = &words[at];
        switch (opcode) {
            case kOpCapability: {
                bool allowed = false;
                for (std::uint32_t capability : kAllowedCapabilities) allowed |= capability == op[1];
                if (!allowed) {
                    *reason = "needs SPIR-V capability " + std::to_string(op[1]) + ", which the device does not enable";
                    return false;
                }
                break;
            }
            case kOpExtension:
                *reason = "needs the SPIR-V extension " + literalString(op + 1, length - 1);
                return false;
            case kOpExtInstImport:
                if (literalString(op + 2, length - 2) != "GLSL.std.450") {
                    *reason = "imports the unknown instruction set " + literalString(op + 2, length - 2);
                    return false;
                }
                break;
            case kOpEntryPoint:
                if (entryPoint->empty()) *entryPoint = literalString(op + 3, length - 3);
                break;
            case kOpTypeImage:
            case kOpTypeSampler:
            case kOpTypeStruct:
                opcodeOf[op[1]] = opcode;
                break;
            case kOpTypePointer:
                pointeeOf[op[1]] = op[3];
                break;
            case kOpVariable:
                variables.push_back({op[2], op[1], op[3]});
                break;
            case kOpDecorate: {
                Decorations& d = decorations[op[1]];
                const std::uint32_t value = length > 3 ? op[3] : 0;
                if (op[2] == kDecorationBlock) d.block = true;
                else if (op[2] == kDecorationBufferBlock) d.bufferBlock = true;
                else if (op[2] == kDecorationBuiltIn) d.builtIn = true;
                else if (op[2] == kDecorationLocation) d.location = value;
                else if (op[2] == kDecorationBinding) d.binding = value;
                else if (op[2] == kDecorationDescriptorSet) d.set = value;
                break;
            }
            default:
                break;
        }
        at += length;
    }
    if (entryPoint->empty()) {
        *reason = "SPIR-V without an entry point";
        return false;
    }

    for (const Variable& variable : variables) {
        const Decorations& d = decorations[variable.id];
        const std::uint32_t pointee = pointeeOf[variable.type];
        const std::uint32_t pointeeOpcode = opcodeOf.count(pointee) ? opcodeOf[pointee] : 0;
        switch (variable.storage) {
            case kStoragePushConstant:
                *reason = "uses push constants, which the platform does not provide";
                return false;
            case kStorageStorageBuffer:
                *reason = "uses a storage buffer, which the platform does not provide";
                return false;
            case kStorageUniform:
            case kStorageUniformConstant: {
                const bool buffer = variable.storage == kStorageUniform && pointeeOpcode == kOpTypeStruct &&
                                    decorations[pointee].block && !decorations[pointee].bufferBlock;
                const bool fits = d.set == 0 && ((d.binding == 0 || d.binding == 1) ? buffer
                                                 : d.binding == 2 ? pointeeOpcode == kOpTypeImage
                                                 : d.binding == 3 ? pointeeOpcode == kOpTypeSampler
                                                                  : false);
                if (!fits) {
                    *reason = "uses a resource at set " + std::to_string(d.set) + " binding " +
                              std::to_string(d.binding) + " that the platform does not bind there";
                    return false;
                }
                break;
            }
            case kStorageInput:
                if (stage == ShaderStage::Vertex && !d.builtIn &&
                    (d.location < 0 || d.location >= kVertexInputLocations)) {
                    *reason = "reads a vertex input at location " + std::to_string(d.location) +
                              "; models provide locations 0 to 3";
                    return false;
                }
                break;
            case kStorageOutput:
                if (stage == ShaderStage::Pixel && !d.builtIn && d.location != 0) {
                    *reason = "writes a colour output at location " + std::to_string(d.location) +
                              "; the draw target has one colour attachment";
                    return false;
                }
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace platform::vk
