// The shader program of a DXBC blob (the SHDR or SHEX chunk): a version token, a length token, then
// instructions in the Direct3D 10/11 tokenized program format. Each instruction is an opcode token (its low
// 11 bits the opcode, bits 24 to 30 its length in tokens, bit 31 an extended opcode token after it, and so
// on), then operands: an operand token (component count, selection, type, index dimension, each index's
// representation, bit 31 an extended operand token) followed by its immediate values and indices, where an
// index may itself be an operand (relative addressing). A runtime's translator trusts all of it: a register
// past a declaration, an unknown opcode or an operand that runs past its instruction makes it read and write
// past its own tables. So every token is accounted for here, and every register a program names is one it
// declared, within the platform's limits.
#include "dxbc_program.h"

#include <vector>

namespace platform {
namespace {

enum : std::uint32_t {
    kOpCustomData = 0x35,
    kOpDclResource = 0x58,
    kOpDclConstantBuffer = 0x59,
    kOpDclSampler = 0x5A,
    kOpDclIndexRange = 0x5B,
    kOpDclGsOutputTopology = 0x5C,
    kOpDclGsInputPrimitive = 0x5D,
    kOpDclMaxOutputVertexCount = 0x5E,
    kOpDclInput = 0x5F,
    kOpDclInputSgv = 0x60,
    kOpDclInputSiv = 0x61,
    kOpDclInputPs = 0x62,
    kOpDclInputPsSgv = 0x63,
    kOpDclInputPsSiv = 0x64,
    kOpDclOutput = 0x65,
    kOpDclOutputSgv = 0x66,
    kOpDclOutputSiv = 0x67,
    kOpDclTemps = 0x68,
    kOpDclIndexableTemp = 0x69,
    kOpDclGlobalFlags = 0x6A,
    kOpCountShaderModel4 = 0x6F,  // 4.0 and 4.1
    kOpDclStream = 0x84,
    kOpDclResourceRaw = 0x96,
    kOpDclResourceStructured = 0x97,
    kOpCountShaderModel5 = 0xDB,
};

enum : std::uint32_t {
    kOperandTemp = 0,
    kOperandInput = 1,
    kOperandOutput = 2,
    kOperandIndexableTemp = 3,
    kOperandImmediate32 = 4,
    kOperandImmediate64 = 5,
    kOperandSampler = 6,
    kOperandResource = 7,
    kOperandConstantBuffer = 8,
    kOperandImmediateConstantBuffer = 9,
    kOperandTypeCountShaderModel4 = 16,
    kOperandTypeCountShaderModel5 = 41,
};

// The platform's limits, which are Direct3D 11's: the register files a runtime sizes its tables by.
constexpr std::uint32_t kMaxTemps = 4096;
// This and the slot limits below are counts, not highest numbers: 32 admits registers 0 to 31.
constexpr std::uint32_t kMaxInputOutputRegisters = 32;
constexpr std::uint32_t kMaxResourceSlots = 128;
constexpr std::uint32_t kMaxSamplerSlots = 16;
constexpr std::uint32_t kMaxConstantBufferSlots = 14;
constexpr std::uint32_t kMaxConstantBufferVectors = 4096;
constexpr std::uint32_t kMaxIndexableTemps = 4096;
// Each nested relative index is another call of readOperand, so this bounds the recursion.
constexpr int kMaxRelativeDepth = 4;

// One index of an operand. It may have an immediate part, a relative part or both; value holds the
// immediate part and stays 0 when there is none.
struct OperandIndex {
    bool immediate = false;  // false: relative only
    std::uint64_t value = 0;
};

// A decoded operand. Only the first `dimension` entries of index are filled, and none for an
// immediate operand, because readOperand returns before its index loop.
struct Operand {
    std::uint32_t type = 0;
    std::uint32_t dimension = 0;
    OperandIndex index[3];
};

// What the program declares, filled by pass 1 and read by pass 2. It is not reset between the
// passes, so it is complete before the first use is checked.
struct Declarations {
    std::uint32_t temps = 0;
    std::vector<std::uint32_t> indexableTemps;     // x# -> its register count (0: not declared)
    std::uint32_t constantBufferSize[kMaxConstantBufferSlots] = {};  // in vectors; 0: not declared
    std::uint32_t immediateConstantVectors = 0;
};

// Leading zeros are dropped but the last digit is kept: 0x6A gives "0x6a", 0x105 keeps its inner
// zero, and 0 gives "0x0".
std::string hex(std::uint32_t value) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "0x";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const std::uint32_t digit = (value >> shift) & 0xF;
        if (digit || started || shift == 0) text += kDigits[digit], started = true;
    }
    return text;
}

bool isDeclaration(std::uint32_t opcode) {
    return (opcode >= kOpDclResource && opcode <= kOpDclGlobalFlags) ||
           (opcode >= kOpDclStream && opcode <= kOpDclResourceStructured) || opcode == 0xCE;
}

// Runs the same walk twice over one program. walk() cuts the tokens into instructions,
// instruction() cuts each of those into operands, and readOperand() recurses into relative
// indices. The first problem stores its reason and returns false, which each caller passes
// straight up. An object serves one program only, since the declarations gather in decl_.
class ProgramWalk {
public:
    ProgramWalk(const std::uint32_t* tokens, std::size_t count, std::uint32_t major, std::string* reason)
        : tokens_(tokens), count_(count), major_(major), reason_(reason) {}

    // Pass 1 takes the structure and the declarations; pass 2 the registers the instructions use.
    bool run() { return walk(false) && walk(true); }

private:
    // Returns false every time, so a check can report and leave in one statement. `at` counts
    // tokens from the program's start, the version token included.
    bool fail(std::size_t at, const std::string& what) {
        *reason_ = "malformed DXBC program: " + what + " (token " + std::to_string(at) + ")";
        return false;
    }

    bool walk(bool checkUses) {
        // Kept in a member as well, because readOperand must know the pass for the relative
        // registers it meets and does not take it as a parameter.
        checkingUses_ = checkUses;
        // The version and length tokens come first, so the instructions begin at token 2.
        for (std::size_t at = 2; at < count_;) {
            const std::uint32_t token = tokens_[at];
            const std::uint32_t opcode = token & 0x7FF;
            // For example, 0x05000036 splits into opcode 0x36 and a length of 5 tokens, the opcode
            // token itself included.
            std::size_t length = (token >> 24) & 0x7F;
            // A data block can outgrow the 7-bit length field, so its length is a whole token of
            // its own, the second of the block.
            if (opcode == kOpCustomData) {
                if (at + 1 >= count_) return fail(at, "a data block without its length");
                length = tokens_[at + 1];
            }
            // A length of 0 has to be refused because the loop would never advance. `at` is below
            // count_ here, so the subtraction cannot wrap, and the end handed to instruction()
            // never lies past the program.
            if (length == 0 || length > count_ - at)
                return fail(at, "an instruction of " + std::to_string(length) + " tokens past the program's end");
            // The ceiling depends on the major version alone, so 4.0 and 4.1 share one.
            if (opcode >= (major_ >= 5 ? kOpCountShaderModel5 : kOpCountShaderModel4))
                return fail(at, "opcode " + hex(opcode) + ", unknown to shader model " + std::to_string(major_));
            if (!instruction(opcode, at, at + length, checkUses)) return false;
            at += length;
        }
        return true;
    }

    bool instruction(std::uint32_t opcode, std::size_t at, std::size_t end, bool checkUses) {
        if (opcode == kOpCustomData) {
            // Bits 11 on: the block's class; 3 is the immediate constant buffer, in vectors of four tokens.
            if (!checkUses && tokens_[at] >> 11 == 3) decl_.immediateConstantVectors += (end - at - 2) / 4;
            return true;
        }
        std::size_t next = at + 1;
        // The test in the body runs before the loop's step reads tokens_[next++], so each extended
        // token is known to be inside the instruction before it is fetched. Afterwards next stands
        // on the first operand.
        for (std::uint32_t token = tokens_[at]; token >> 31; token = tokens_[next++])
            if (next >= end) return fail(at, "an extended opcode token past the instruction's end");
        // Pass 1 has already checked the declarations in full, so pass 2 steps over them.
        if (isDeclaration(opcode)) return checkUses || declaration(opcode, at, next, end);
        // The operands have to fill the instruction exactly: readOperand never moves next past
        // end, and a leftover token is taken as the start of one more operand, which must then be
        // valid too.
        while (next < end) {
            Operand operand;
            if (!readOperand(&next, end, 0, &operand)) return false;
            if (checkUses && !checkUse(operand, at)) return false;
        }
        return true;
    }

    // A declaration: its operand (most have one) and the plain tokens after it.
    bool declaration(std::uint32_t opcode, std::size_t at, std::size_t next, std::size_t end) {
        // How many operands the declaration has, 0 or 1, and how many plain tokens follow. The two
        // must account for the whole instruction, which is tested once the operand has been read.
        std::size_t operands = 1, plain = 0;
        switch (opcode) {
            case kOpDclTemps: operands = 0; plain = 1; break;
            case kOpDclIndexableTemp: operands = 0; plain = 3; break;
            case kOpDclGlobalFlags:
            case kOpDclGsOutputTopology:
            case kOpDclGsInputPrimitive: operands = 0; break;
            case kOpDclMaxOutputVertexCount:
            case 0xCE: operands = 0; plain = 1; break;  // dcl_gs_instance_count
            case kOpDclResource:
            case kOpDclIndexRange:
            case kOpDclInputSgv:
            case kOpDclInputSiv:
            case kOpDclInputPsSgv:
            case kOpDclInputPsSiv:
            case kOpDclOutputSgv:
            case kOpDclOutputSiv:
            case kOpDclResourceStructured: plain = 1; break;
            case kOpDclConstantBuffer:
            case kOpDclSampler:
            case kOpDclInput:
            case kOpDclInputPs:
            case kOpDclOutput:
            case kOpDclStream:
            case kOpDclResourceRaw: break;
            default:
                *reason_ = "the DXBC program declares " + hex(opcode) +
                           " (tessellation, compute or class linkage), which the platform does not provide";
                return false;
        }
        Operand operand;
        if (operands && !readOperand(&next, end, 0, &operand)) return false;
        // An exact match also guarantees that the values read below exist. A temps declaration at
        // token 10 has next at 11 and one plain token, so its end must be 12.
        if (next + plain != end) return fail(at, "a declaration of " + hex(opcode) + " with a wrong length");
        const std::uint32_t* values = tokens_ + next;
        switch (opcode) {
            case kOpDclTemps:
                // The value is a count, so 4096 itself is allowed and gives r0 to r4095.
                if (values[0] > kMaxTemps) return fail(at, std::to_string(values[0]) + " temporary registers");
                decl_.temps = values[0];
                return true;
            case kOpDclIndexableTemp:
                // The values are the array's number, its register count and the components of each
                // register. Bounding the number here also bounds the resize below.
                if (values[0] >= kMaxIndexableTemps || values[1] == 0 || values[1] > kMaxTemps || values[2] == 0 ||
                    values[2] > 4)
                    return fail(at, "an indexable temporary array out of range");
                // Arrays may be declared in any order and with gaps; the resize fills a gap with
                // 0, which later reads as not declared.
                if (decl_.indexableTemps.size() <= values[0]) decl_.indexableTemps.resize(values[0] + 1);
                decl_.indexableTemps[values[0]] = values[1];
                return true;
            case kOpDclConstantBuffer:
                // In a declaration the second index is the buffer's size, not an element: cb1[4]
                // declares four vectors, after which uses of cb1[0] to cb1[3] pass and cb1[4]
                // fails.
                if (operand.type != kOperandConstantBuffer || operand.dimension != 2 || !operand.index[0].immediate ||
                    !operand.index[1].immediate || operand.index[0].value >= kMaxConstantBufferSlots ||
                    operand.index[1].value == 0 || operand.index[1].value > kMaxConstantBufferVectors)
                    return fail(at, "a constant buffer declared out of range");
                decl_.constantBufferSize[operand.index[0].value] = static_cast<std::uint32_t>(operand.index[1].value);
                return true;
            default:
                return operands == 0 || checkDeclared(operand, at);
        }
    }

    // The slot or register a declaration names, within the platform's limits.
    bool checkDeclared(const Operand& operand, std::size_t at) {
        if (operand.dimension == 0) return true;  // a system value without a register (oDepth and the like)
        // The register is the last index. A geometry shader's input declared as v[3][1] has the
        // vertex count first and register 1 last.
        const OperandIndex& last = operand.index[operand.dimension - 1];
        if (!last.immediate) return fail(at, "a declaration with a relative register");
        return checkRange(operand.type, last.value, at);
    }

    // Holds an index to the fixed size of its register file. Types the switch does not list pass;
    // temporaries and constants are held to their declarations in checkUse instead.
    bool checkRange(std::uint32_t type, std::uint64_t index, std::size_t at) {
        std::uint32_t limit = 0;
        const char* what = nullptr;
        switch (type) {
            case kOperandInput: limit = kMaxInputOutputRegisters; what = "input register"; break;
            case kOperandOutput: limit = kMaxInputOutputRegisters; what = "output register"; break;
            case kOperandResource: limit = kMaxResourceSlots; what = "resource slot"; break;
            case kOperandSampler: limit = kMaxSamplerSlots; what = "sampler slot"; break;
            default: return true;
        }
        if (index < limit) return true;
        return fail(at, std::string(what) + " " + std::to_string(index) + " (at most " + std::to_string(limit - 1) + ")");
    }

    // Checks one register use against decl_, so pass 1 must have finished. Of a relative index
    // only the immediate part, if there is one, can be compared, since the register's content is
    // known only when the shader runs.
    bool checkUse(const Operand& operand, std::size_t at) {
        const OperandIndex* index = operand.index;
        switch (operand.type) {
            case kOperandTemp:
                // Plain temporaries take no relative index; the indexable arrays are there for
                // that. With 3 temporaries declared, r2 passes and r3 fails.
                if (operand.dimension != 1 || !index[0].immediate || index[0].value >= decl_.temps)
                    return fail(at, "temporary register " + std::to_string(index[0].value) + " past the " +
                                        std::to_string(decl_.temps) + " declared");
                return true;
            case kOperandIndexableTemp:
                // The order of the tests matters: the array's number is compared with the vector's
                // size before it is used to look into the vector.
                if (operand.dimension != 2 || index[0].value >= decl_.indexableTemps.size() ||
                    !decl_.indexableTemps[index[0].value] ||
                    (index[1].immediate && index[1].value >= decl_.indexableTemps[index[0].value]))
                    return fail(at, "an indexable temporary register that was not declared");
                return true;
            case kOperandConstantBuffer:
                // As above, the slot is bounded before it indexes the fixed array of sizes, where
                // 0 means not declared.
                if (operand.dimension != 2 || index[0].value >= kMaxConstantBufferSlots ||
                    !decl_.constantBufferSize[index[0].value] ||
                    (index[1].immediate && index[1].value >= decl_.constantBufferSize[index[0].value]))
                    return fail(at, "constant buffer element cb" + std::to_string(index[0].value) + "[" +
                                        std::to_string(index[1].value) + "] past its declaration");
                return true;
            case kOperandImmediateConstantBuffer:
                if (operand.dimension != 1 || (index[0].immediate && index[0].value >= decl_.immediateConstantVectors))
                    return fail(at, "an immediate constant past the program's table");
                return true;
            default:
                // Without an index there is no register to check, and dimension - 1 below would
                // wrap.
                if (operand.dimension == 0) return true;
                return checkRange(operand.type, index[operand.dimension - 1].value, at);
        }
    }

    // Decodes the operand at *next and leaves *next on the token after it. *next never exceeds
    // end, which keeps each end - *next below from wrapping. After a failure *next and *out may be
    // partly updated, so the caller must not use them.
    bool readOperand(std::size_t* next, std::size_t end, int depth, Operand* out) {
        const std::size_t at = *next;
        if (at >= end) return fail(at, "an operand past the instruction's end");
        const std::uint32_t token = tokens_[(*next)++];
        const std::uint32_t components = token & 3;
        // The codes 0 and 1 are literal counts and 2 stands for four components; 3, the
        // N-component form, is refused.
        if (components == 3) return fail(at, "an operand of N components");
        // For four components, bits 2 and 3 choose a mask, a swizzle or a single component, which
        // leaves the value 3 without a meaning.
        if (components == 2 && ((token >> 2) & 3) == 3) return fail(at, "an operand's unknown component selection");
        out->type = (token >> 12) & 0xFF;
        if (out->type >= (major_ >= 5 ? kOperandTypeCountShaderModel5 : kOperandTypeCountShaderModel4))
            return fail(at, "operand type " + std::to_string(out->type) + ", unknown to shader model " +
                                std::to_string(major_));
        out->dimension = (token >> 20) & 3;
        // Two bits cannot exceed 3, the size of Operand's index array, so the index loop stays
        // inside it.
        if (out->dimension == 3 && major_ < 5) return fail(at, "a three-dimensional operand index");
        // Bit 31 of each token announces another, so the chain is followed until a token has it
        // clear.
        for (std::uint32_t extended = token; extended >> 31;) {
            if (*next >= end) return fail(at, "an extended operand token past the instruction's end");
            extended = tokens_[(*next)++];
            if ((extended & 0x3F) > 2) return fail(at, "an unknown extended operand token");
        }
        // The values themselves are not examined, only stepped over: a 32-bit immediate has one
        // token for one component and four for four.
        if (out->type == kOperandImmediate32 || out->type == kOperandImmediate64) {
            if (components == 0) return fail(at, "an immediate without components");
            const std::size_t values = (components == 2 ? 4 : 1) * (out->type == kOperandImmediate64 ? 2 : 1);
            if (values > end - *next) return fail(at, "an immediate past the instruction's end");
            *next += values;
            return true;
        }
        for (std::uint32_t i = 0; i < out->dimension; ++i) {
            // Each index has three bits, from bit 22 up, so the second index uses bits 25 to 27. 0
            // and 1 are an immediate of 32 or 64 bits, 2 is a register alone, and 3 and 4 are an
            // immediate of 32 or 64 bits plus a register.
            const std::uint32_t representation = (token >> (22 + 3 * i)) & 7;
            if (representation > 4) return fail(at, "an operand index of unknown representation");
            OperandIndex& index = out->index[i];
            if (representation != 2) {  // an immediate part, 32 or 64 bits
                const std::size_t words = representation == 1 || representation == 4 ? 2 : 1;
                if (words > end - *next) return fail(at, "an operand index past the instruction's end");
                index.immediate = true;
                // The high half of a 64-bit index comes first: the tokens 1 and 0 give
                // 0x100000000, not 1.
                index.value = words == 2 ? (std::uint64_t(tokens_[*next]) << 32 | tokens_[*next + 1]) : tokens_[*next];
                *next += words;
            }
            if (representation >= 2) {  // a relative part: a register operand
                // The outermost operand has depth 0, so four registers may be nested inside it, at
                // depths 1 to 4; a relative index in the fourth is refused.
                if (depth >= kMaxRelativeDepth) return fail(at, "relative addressing nested too deep");
                Operand relative;
                if (!readOperand(next, end, depth + 1, &relative)) return false;
                // The caller receives only the outer operand, so the inner register has to be
                // checked here. In cb0[r1.x + 2] this checks r1, while the caller later checks cb0
                // and the 2.
                if (checkingUses_ && !checkUse(relative, at)) return false;
            }
        }
        return true;
    }

    const std::uint32_t* tokens_;
    std::size_t count_;
    std::uint32_t major_;
    std::string* reason_;
    Declarations decl_;
    bool checkingUses_ = false;
};

}  // namespace

// Takes the shader model from the low byte of the version token, the major number in its high four
// bits: 0x41 is 4.1 and 0x50 is 5.0. The version is settled before the walk because the walk picks
// its opcode and operand limits by the major number.
bool checkDxbcProgram(const std::uint32_t* tokens, std::size_t count, std::string* reason) {
    const std::uint32_t version = tokens[0];
    const std::uint32_t major = (version >> 4) & 0xF, minor = version & 0xF;
    if (!((major == 4 && minor <= 1) || (major == 5 && minor == 0))) {
        *reason = "the DXBC program is of shader model " + std::to_string(major) + "." + std::to_string(minor) +
                  "; the platform takes 4.0, 4.1 and 5.0";
        return false;
    }
    return ProgramWalk(tokens, count, major, reason).run();
}

}  // namespace platform
