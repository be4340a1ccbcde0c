/*
 * Takes a SPIR-V binary apart into a SpirvModule in a single pass. readSpirvModule checks size and
 * magic and copies the bytes into words; Walk::run then steps from instruction to instruction and
 * hands each to take(), which files types, constants and names straight into the module but keeps
 * decorations, variables and the first entry point's interface in its own members. finish() joins
 * those by id after the last instruction, so a variable is resolved only once its type and
 * decorations are known. When an instruction is refused, finish() does not run and the module
 * keeps what was filed so far, without variables.
 */
#include "spirv_module.h"

#include <cstring>
#include <unordered_map>

namespace platform {
namespace {

constexpr std::uint32_t kSpirvMagic = 0x07230203;
constexpr std::size_t kHeaderWords = 5;

// Each opcode here has a case in take(); an instruction with another opcode is only length-checked
// and stepped over.
enum : std::uint32_t {
    kOpExtension = 10,
    kOpExtInstImport = 11,
    kOpExtInst = 12,
    kOpEntryPoint = 15,
    kOpCapability = 17,
    kOpTypeBool = 20,
    kOpTypeInt = 21,
    kOpTypeFloat = 22,
    kOpTypeVector = 23,
    kOpTypeMatrix = 24,
    kOpTypeImage = 25,
    kOpTypeSampler = 26,
    kOpTypeSampledImage = 27,
    kOpTypeArray = 28,
    kOpTypeRuntimeArray = 29,
    kOpTypeStruct = 30,
    kOpTypePointer = 32,
    kOpConstantTrue = 41,
    kOpConstantFalse = 42,
    kOpConstant = 43,
    kOpConstantComposite = 44,
    kOpConstantNull = 46,
    kOpSpecConstantTrue = 48,
    kOpSpecConstantFalse = 49,
    kOpSpecConstant = 50,
    kOpSpecConstantComposite = 51,
    kOpSpecConstantOp = 52,
    kOpVariable = 59,
    kOpStore = 62,
    kOpDecorate = 71,
};
enum : std::uint32_t { kDecorationBlock = 2, kDecorationBufferBlock = 3, kDecorationSpecId = 1, kDecorationBuiltIn = 11,
                       kDecorationLocation = 30, kDecorationBinding = 33, kDecorationDescriptorSet = 34 };

// Gives 0 for an operand the instruction did not carry. take() demands only the result id of a
// type declaration, so a vector without its count gets this far and must read as count 0.
std::uint32_t operandOf(const SpirvDefinition& d, std::size_t i) { return i < d.operands.size() ? d.operands[i] : 0; }

// What OpDecorate said about one id, gathered over several instructions; -1 means the decoration
// was not seen or came without its value.
struct Decorations {
    bool block = false;
    bool bufferBlock = false;
    bool builtIn = false;
    std::int64_t location = -1;
    std::int64_t binding = -1;
    std::int64_t set = -1;
    std::int64_t specId = -1;
};

// The instruction's literal string from word `first` on, bounded by the instruction's end.
std::string literalString(const std::vector<std::uint32_t>& words, std::size_t first, std::size_t end) {
    // `first` may equal `end`, as for an import that carries only its result id, and at the end of
    // the stream words[first] would then lie outside the vector.
    if (first >= end) return {};
    const char* text = reinterpret_cast<const char*>(&words[first]);
    return std::string(text, strnlen(text, (end - first) * 4));
}

// Good for one run() only, since its members and the module accumulate. It refers to the caller's
// words and module, which must outlive it.
class Walk {
public:
    Walk(const std::vector<std::uint32_t>& words, SpirvModule* out) : words_(words), out_(out) {}

    bool run(std::string* reason) {
        for (std::size_t at = kHeaderWords; at < words_.size();) {
            // The first word packs the length in words, itself included, above the opcode:
            // 0x0004003B is 4 words of opcode 59, an OpVariable with three operands.
            const std::uint32_t length = words_[at] >> 16;
            const std::uint32_t opcode = words_[at] & 0xFFFF;
            // A length of 0 would keep the loop on the same word forever. Comparing with the words
            // left, not adding to `at`, also keeps the test free of overflow.
            if (length == 0 || length > words_.size() - at) {
                *reason = "malformed SPIR-V: instruction at word " + std::to_string(at) + " runs past the end";
                return false;
            }
            if (!take(opcode, at, at + length, reason)) return false;
            at += length;
        }
        finish();
        return true;
    }

private:
    // `at` is the instruction's first word, `end` one past its last.
    bool take(std::uint32_t opcode, std::size_t at, std::size_t end, std::string* reason) {
        const std::size_t operands = end - at - 1;
        // Must pass before a case reads op[1] up to op[count]; op[0] is the opcode word, so
        // operand n sits at op[n].
        auto needs = [&](std::size_t count, const char* name) {
            if (operands >= count) return true;
            *reason = std::string("malformed SPIR-V: short ") + name;
            return false;
        };
        const std::uint32_t* op = &words_[at];
        switch (opcode) {
            case kOpCapability:
                if (!needs(1, "OpCapability")) return false;
                out_->capabilities.push_back(op[1]);
                break;
            case kOpExtension:
                out_->extensions.push_back(literalString(words_, at + 1, end));
                break;
            case kOpExtInstImport:
                if (!needs(1, "OpExtInstImport")) return false;
                out_->instructionSets.push_back(literalString(words_, at + 2, end));
                if (out_->instructionSets.back() == "GLSL.std.450") glslSets_.push_back(op[1]);
                break;
            case kOpExtInst: {
                if (!needs(4, "OpExtInst")) return false;
                // GLSL.std.450's Sin (13) to Log2 (30), the trigonometric, power and exponential functions.
                bool glsl = false;
                // The set operand is an id, so it means GLSL.std.450 only if an earlier import
                // gave it that name; a module may import the set under several ids.
                for (std::uint32_t set : glslSets_) glsl |= set == op[3];
                if (glsl && op[4] >= 13 && op[4] <= 30) transcendentalTypes_.push_back(op[1]);
                break;
            }
            case kOpEntryPoint: {
                if (!needs(3, "OpEntryPoint")) return false;
                // Every entry point adds its execution model, but the name and interface come from
                // the first alone.
                const bool first = out_->executionModels.empty();
                out_->executionModels.push_back(op[1]);
                if (!first) break;
                out_->entryPoint = literalString(words_, at + 3, end);
                // The name is zero-terminated and padded to whole words: "main" has 4 bytes and
                // takes 4 / 4 + 1 = 2 words, so the interface ids start at at + 5. A name that
                // fills the instruction without a terminator puts this past `end`, and the loop
                // adds nothing.
                const std::size_t interfaceAt = at + 3 + out_->entryPoint.size() / 4 + 1;
                for (std::size_t i = interfaceAt; i < end; ++i) interface_.push_back(words_[i]);
                break;
            }
            case kOpTypeBool:
            case kOpTypeInt:
            case kOpTypeFloat:
            case kOpTypeVector:
            case kOpTypeMatrix:
            case kOpTypeImage:
            case kOpTypeSampler:
            case kOpTypeSampledImage:
            case kOpTypeArray:
            case kOpTypeRuntimeArray:
            case kOpTypeStruct:
            case kOpTypePointer: {
                if (!needs(1, "type declaration")) return false;
                // A type has its result id first, so its operands start at op[2]. A repeated id
                // overwrites the earlier definition.
                SpirvDefinition& d = out_->definitions[op[1]];
                d.opcode = opcode;
                d.operands.assign(op + 2, op + (end - at));
                break;
            }
            case kOpConstantTrue:
            case kOpConstantFalse:
            case kOpConstant:
            case kOpConstantComposite:
            case kOpConstantNull:
            case kOpSpecConstantTrue:
            case kOpSpecConstantFalse:
            case kOpSpecConstant:
            case kOpSpecConstantComposite:
            case kOpSpecConstantOp: {
                // These three carry at least one word after the result id, a value or, for
                // OpSpecConstantOp, the opcode to fold. The others may end at the result id, as
                // OpConstantTrue does.
                const bool literal = opcode == kOpConstant || opcode == kOpSpecConstant || opcode == kOpSpecConstantOp;
                if (!needs(literal ? 3 : 2, "constant")) return false;
                SpirvDefinition& d = out_->definitions[op[2]];
                d.opcode = opcode;
                d.type = op[1];
                d.operands.assign(op + 3, op + (end - at));
                break;
            }
            case kOpVariable:
                if (!needs(3, "OpVariable")) return false;
                variables_.push_back({op[1], op[2], op[3]});
                // The fourth operand is the optional initialiser, which counts as one store of
                // that id.
                if (operands >= 4) ++out_->storedValues[op[4]];
                break;
            case kOpStore:
                if (!needs(2, "OpStore")) return false;
                ++out_->storedValues[op[2]];
                break;
            case kOpDecorate: {
                if (!needs(2, "OpDecorate")) return false;
                Decorations& d = decorations_[op[1]];
                // Decorations such as Block have no third operand. A SpecId without one stays at
                // -1 and is left out of specIds.
                const std::int64_t value = operands >= 3 ? op[3] : -1;
                if (op[2] == kDecorationBlock) d.block = true;
                else if (op[2] == kDecorationBufferBlock) d.bufferBlock = true;
                else if (op[2] == kDecorationBuiltIn) d.builtIn = true;
                else if (op[2] == kDecorationLocation) d.location = value;
                else if (op[2] == kDecorationBinding) d.binding = value;
                else if (op[2] == kDecorationDescriptorSet) d.set = value;
                else if (op[2] == kDecorationSpecId && value >= 0) {
                    out_->specIds.push_back(static_cast<std::uint32_t>(value));
                    d.specId = value;
                }
                break;
            }
            default:
                break;
        }
        return true;
    }

    const SpirvDefinition* find(std::uint32_t id) const {
        auto found = out_->definitions.find(id);
        return found == out_->definitions.end() ? nullptr : &found->second;
    }

    // Looks only at the type itself: an array of images is Other, and so is a struct with neither
    // block decoration. Storage class plays no part, so a Block struct in a storage buffer also
    // comes back as UniformBlock.
    SpirvResource resourceOf(std::uint32_t type) const {
        const SpirvDefinition* d = find(type);
        if (!d) return SpirvResource::Other;
        switch (d->opcode) {
            case kOpTypeImage: return SpirvResource::Image;
            case kOpTypeSampler: return SpirvResource::Sampler;
            case kOpTypeSampledImage: return SpirvResource::SampledImage;
            case kOpTypeStruct: {
                auto decorated = decorations_.find(type);
                if (decorated == decorations_.end()) return SpirvResource::Other;
                if (decorated->second.bufferBlock) return SpirvResource::BufferBlock;
                return decorated->second.block ? SpirvResource::UniformBlock : SpirvResource::Other;
            }
            default: return SpirvResource::Other;
        }
    }

    // Sizes a type from the inside out. For an array of 3 mat4, the float gives width 32, 1
    // component and 1 location; the vector sets components to 4, the matrix sets locations to 4,
    // and the array multiplies them to 12. The depth limit ends the recursion when a malformed
    // module has a type that contains itself; the shape is then unknown.
    SpirvIoShape shapeOf(std::uint32_t type, int depth = 0) const {
        SpirvIoShape shape;
        const SpirvDefinition* d = find(type);
        if (!d || depth > 8) return shape;
        switch (d->opcode) {
            case kOpTypeFloat:
            case kOpTypeInt:
                shape.known = true;
                // Operand 1 of OpTypeInt is its signedness, nonzero for signed.
                shape.component = d->opcode == kOpTypeFloat ? SpirvComponent::Float
                                  : operandOf(*d, 1)       ? SpirvComponent::SignedInt
                                                           : SpirvComponent::UnsignedInt;
                shape.width = operandOf(*d, 0);
                shape.components = 1;
                shape.locations = 1;
                return shape;
            case kOpTypeVector:
            case kOpTypeMatrix: {
                SpirvIoShape element = shapeOf(operandOf(*d, 0), depth + 1);
                const std::uint32_t count = operandOf(*d, 1);
                if (!element.known || count == 0) return shape;
                if (d->opcode == kOpTypeVector) {
                    element.components = count;
                } else {
                    element.locations = count;  // one per column; the column is the vector
                }
                return element;
            }
            case kOpTypeArray: {
                SpirvIoShape element = shapeOf(operandOf(*d, 0), depth + 1);
                const SpirvDefinition* length = find(operandOf(*d, 1));
                const std::uint32_t count = length ? operandOf(*length, 0) : 0;
                // Only a plain OpConstant from 1 to 64 counts as a length. A specialisation
                // constant leaves the shape unknown, because the pipeline may still change its
                // value.
                if (!element.known || !length || length->opcode != kOpConstant || count == 0 || count > 64)
                    return shape;
                element.locations *= count;
                return element;
            }
            default:
                return shape;
        }
    }

    void finish() {
        for (std::uint32_t type : transcendentalTypes_) {
            const SpirvDefinition* d = find(type);
            // A call on a vec3 adds 3, a call on a scalar or on an undeclared type adds 1.
            out_->transcendentalScalars += d && d->opcode == kOpTypeVector ? operandOf(*d, 1) : 1;
        }
        // Valid modules place decorations ahead of the types and constants they target, so the
        // SpecId can be copied to its definition only now. Ids without a definition, such as
        // variables, are passed over.
        for (auto& [id, decorated] : decorations_) {
            auto found = out_->definitions.find(id);
            if (found != out_->definitions.end()) found->second.specId = decorated.specId;
        }
        for (const PendingVariable& pending : variables_) {
            SpirvVariable v;
            v.id = pending.id;
            v.storage = pending.storage;
            auto decorated = decorations_.find(pending.id);
            if (decorated != decorations_.end()) {
                v.builtIn = decorated->second.builtIn;
                v.location = decorated->second.location;
                v.binding = decorated->second.binding;
                v.set = decorated->second.set;
            }
            for (std::uint32_t id : interface_) v.inInterface |= id == pending.id;
            const SpirvDefinition* pointer = find(pending.pointerType);
            // An OpVariable names a pointer type, whose operands are the storage class and then
            // the pointee. Anything but a pointer gives 0, which SPIR-V never uses as an id, so
            // the resource becomes Other.
            const std::uint32_t pointee = pointer && pointer->opcode == kOpTypePointer ? operandOf(*pointer, 1) : 0;
            v.pointee = pointee;
            v.resource = resourceOf(pointee);
            if (v.storage == kSpirvStorageInput || v.storage == kSpirvStorageOutput) v.shape = shapeOf(pointee);
            out_->variables.push_back(v);
        }
    }

    // Field order follows OpVariable's operands, result type before result id, because take()
    // fills it by position.
    struct PendingVariable {
        std::uint32_t pointerType, id, storage;
    };

    const std::vector<std::uint32_t>& words_;
    SpirvModule* out_;
    std::unordered_map<std::uint32_t, Decorations> decorations_;
    std::vector<PendingVariable> variables_;
    // Ids from the first entry point's interface list, matched against variables in finish().
    std::vector<std::uint32_t> interface_;
    std::vector<std::uint32_t> glslSets_;            // ids of the GLSL.std.450 imports
    std::vector<std::uint32_t> transcendentalTypes_;  // the result type of each transcendental call
};

}  // namespace

bool readSpirvModule(const std::uint8_t* bytes, std::size_t size, SpirvModule* out, std::string* reason) {
    *out = SpirvModule{};
    // Comes before any read of `bytes`, so an empty blob is refused without touching the pointer.
    // A bare 20-byte header passes and yields a module with no entry points.
    if (size < kHeaderWords * 4 || size % 4 != 0) {
        *reason = "not SPIR-V: size " + std::to_string(size) + " is not a whole number of words past the header";
        return false;
    }
    std::vector<std::uint32_t> words(size / 4);  // copied for alignment
    std::memcpy(words.data(), bytes, size);
    // NOTE: SPIR-V written on a big-endian host would carry the magic byte-swapped; nothing we load does.
    if (words[0] != kSpirvMagic) {
        *reason = "not SPIR-V: bad magic number";
        return false;
    }
    return Walk(words, out).run(reason);
}

// Locations are not part of the text, so a mat4 and a vec4 of 32-bit floats both read "float32
// x4". An unknown shape reads "unknown0 x0".
std::string spirvShapeText(const SpirvIoShape& shape) {
    const char* component = "unknown";
    switch (shape.component) {
        case SpirvComponent::Float: component = "float"; break;
        case SpirvComponent::SignedInt: component = "int"; break;
        case SpirvComponent::UnsignedInt: component = "uint"; break;
        case SpirvComponent::Other: break;
    }
    return std::string(component) + std::to_string(shape.width) + " x" + std::to_string(shape.components);
}

}  // namespace platform
