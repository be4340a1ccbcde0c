// One walk over a SPIR-V module: what the core's container check and the Vulkan device's interface check
// both read, so that the word stream is taken apart in one place.
//
// The walk is structural: it refuses a stream whose instructions run past its end or are too short for their
// operands, and otherwise records what it finds without judging it. Numbers (opcodes, storage classes,
// decorations, execution models) are those of the SPIR-V format's own tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

enum : std::uint32_t {
    kSpirvExecutionModelVertex = 0,
    kSpirvExecutionModelFragment = 4,
};
enum : std::uint32_t {
    kSpirvStorageUniformConstant = 0,
    kSpirvStorageInput = 1,
    kSpirvStorageUniform = 2,
    kSpirvStorageOutput = 3,
    kSpirvStoragePrivate = 6,
    kSpirvStorageFunction = 7,
    kSpirvStoragePushConstant = 9,
    kSpirvStorageStorageBuffer = 12,
};

// What a variable points at, as far as the checks care.
enum class SpirvResource { Other, UniformBlock, BufferBlock, Image, Sampler, SampledImage };
enum class SpirvComponent { Other, Float, SignedInt, UnsignedInt };

// The shape of an Input or Output variable: scalars and vectors take one location, a matrix one per column,
// an array its length times its element's. `known` is false for structs and anything the walk cannot size.
struct SpirvIoShape {
    bool known = false;
    SpirvComponent component = SpirvComponent::Other;
    std::uint32_t width = 0;       // bits per component
    std::uint32_t components = 0;  // per location
    std::uint32_t locations = 0;
};

struct SpirvVariable {
    std::uint32_t id = 0;
    std::uint32_t storage = 0;
    bool builtIn = false;
    bool inInterface = false;   // listed by the first entry point
    std::int64_t location = -1;  // -1: not decorated
    std::int64_t binding = -1;
    std::int64_t set = -1;
    SpirvResource resource = SpirvResource::Other;
    SpirvIoShape shape;  // Input and Output variables
    std::uint32_t pointee = 0;  // the type the variable holds
};

// A type or constant, as sizing arrays needs it: the opcode, the result type (constants only) and the words
// after the result id.
struct SpirvDefinition {
    std::uint32_t opcode = 0;
    std::uint32_t type = 0;
    std::vector<std::uint32_t> operands;
    std::int64_t specId = -1;  // a specialisation constant's SpecId
};

struct SpirvModule {
    std::vector<std::uint32_t> executionModels;  // one per entry point, in order
    std::string entryPoint;                      // the first entry point's name
    std::vector<std::uint32_t> capabilities;
    std::vector<std::string> extensions;
    std::vector<std::string> instructionSets;  // OpExtInstImport names
    std::vector<SpirvVariable> variables;
    std::vector<std::uint32_t> specIds;  // the SpecId of each specialisation constant the module declares
    std::unordered_map<std::uint32_t, SpirvDefinition> definitions;  // types and constants by result id
    // Results of GLSL.std.450's transcendental functions (sin to atanh, pow, exp, log), in scalars: each is a
    // long polynomial once a software driver compiles it.
    std::uint64_t transcendentalScalars = 0;
    // How often each id is stored to a variable (OpStore, or a variable's initialiser): copies of an array constant.
    std::unordered_map<std::uint32_t, std::uint32_t> storedValues;
};

// The value a pipeline gives one specialisation constant.
struct SpirvSpecValue {
    std::uint32_t specId;
    std::uint32_t value;
};

// The module's arrays once specialised: specialisation constants that `values` names take those values, the
// others their defaults, and OpSpecConstantOp is folded. Element counts are of scalars (a vec4 is four).
struct SpirvArraySizes {
    std::uint64_t constantElements = 0;  // in array constants (OpConstantComposite, OpConstantNull) and their copies
    std::uint64_t variableElements = 0;  // in Private and Function variables that hold arrays
};

// false with a reason when an array's length is below 1 or cannot be evaluated (an operation the fold does
// not know, a division by zero).
bool sizeSpirvArrays(const SpirvModule& module, const std::vector<SpirvSpecValue>& values, SpirvArraySizes* out,
                     std::string* reason);

// false with a reason ("not SPIR-V: ...", "malformed SPIR-V: ...") when the stream cannot be walked.
bool readSpirvModule(const std::uint8_t* bytes, std::size_t size, SpirvModule* out, std::string* reason);

// A varying's shape as the log names it: "float32 x4".
std::string spirvShapeText(const SpirvIoShape& shape);

}  // namespace platform
