// Array lengths and element counts of a SPIR-V module as a pipeline specialises it. A driver trusts a
// validated module, but the validator sees only the specialisation constants' defaults: a length the pipeline
// makes 0 or negative, or an array it makes huge, reaches the driver's compiler unchecked.
#include <algorithm>
#include <unordered_set>

#include "spirv_module.h"

namespace platform {
namespace {

enum : std::uint32_t {
    kOpTypeBool = 20, kOpTypeInt = 21, kOpTypeFloat = 22, kOpTypeVector = 23, kOpTypeMatrix = 24,
    kOpTypeArray = 28, kOpTypeStruct = 30,
    kOpConstantTrue = 41, kOpConstantFalse = 42, kOpConstant = 43, kOpConstantComposite = 44, kOpConstantNull = 46,
    kOpSpecConstantTrue = 48, kOpSpecConstantFalse = 49, kOpSpecConstant = 50, kOpSpecConstantComposite = 51,
    kOpSpecConstantOp = 52,
};

// Far deeper than any compiler writes; a hostile chain must not exhaust the stack.
constexpr int kMaxDepth = 256;
// Counts saturate here, far above any bound a caller sets.
constexpr std::uint64_t kCountCap = std::uint64_t(1) << 48;

// Tests by division before multiplying, so the product cannot wrap: for 2^30 and 2^20 the cap over
// b is 2^28, less than a, and the result is the cap, 2^48. The zero case comes first because b is
// the divisor.
std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > kCountCap / b ? kCountCap : a * b;
}

// Works out lengths and element counts for one module under one set of specialisation values.
// scalars walks a type and asks arrayLength about each array in it; arrayLength asks value, which
// folds constant expressions. The two memos hold answers for these values alone, so another
// pipeline needs a new Sizer. The module, the values and the reason are borrowed and must outlive
// it.
class Sizer {
public:
    Sizer(const SpirvModule& module, const std::vector<SpirvSpecValue>& values, std::string* reason)
        : module_(module), values_(values), reason_(reason) {}

    const SpirvDefinition* find(std::uint32_t id) const {
        auto found = module_.definitions.find(id);
        return found == module_.definitions.end() ? nullptr : &found->second;
    }

    // An integer or boolean constant's value after specialisation, as its type's width and signedness read it.
    bool value(std::uint32_t id, std::int64_t* out, int depth = 0) {
        // Besides saving time, the memo keeps shared operands from multiplying the work: in a
        // chain of 40 additions that each use the one before twice, plain recursion would make
        // about 2^40 calls.
        auto known = valuesMemo_.find(id);
        if (known != valuesMemo_.end()) {
            *out = known->second;
            return true;
        }
        const SpirvDefinition* d = find(id);
        if (!d) return fail("a constant the module does not define");
        // An expression that refers to itself is not in the memo until it finishes, so this limit
        // is also what ends such a cycle.
        if (depth > kMaxDepth) return fail("specialisation constant expressions nested too deep");
        std::uint64_t raw = 0;
        switch (d->opcode) {
            case kOpConstantTrue: raw = 1; break;
            case kOpConstantFalse: raw = 0; break;
            case kOpSpecConstantTrue:
            case kOpSpecConstantFalse: {
                const SpirvSpecValue* given = givenFor(*d);
                raw = given ? given->value != 0 : d->opcode == kOpSpecConstantTrue;
                break;
            }
            case kOpConstant:
            case kOpSpecConstant: {
                // Only a specialisation constant can be overridden; a plain OpConstant keeps its
                // own words. A 64-bit literal has the low word first: words 0 and 1 make 2^32.
                const SpirvSpecValue* given = d->opcode == kOpSpecConstant ? givenFor(*d) : nullptr;
                if (given) raw = given->value;
                else if (!d->operands.empty())
                    raw = d->operands[0] | (d->operands.size() > 1 ? std::uint64_t(d->operands[1]) << 32 : 0);
                break;
            }
            case kOpSpecConstantOp:
                if (!fold(*d, &raw, depth)) return false;
                break;
            default:
                return fail("an array length that is not an integer constant");
        }
        // Done for literals and folded results alike, so operands reach fold already at their
        // type's width: 200 + 100 in an unsigned 8-bit type gives 300, then 44.
        if (!normalise(d->type, &raw)) return false;
        *out = static_cast<std::int64_t>(raw);
        valuesMemo_[id] = *out;
        return true;
    }

    // Scalars in a value of the type (a vec4 is four); lengths checked on the way.
    bool scalars(std::uint32_t type, std::uint64_t* out, int depth = 0) {
        auto known = scalarsMemo_.find(type);
        if (known != scalarsMemo_.end()) {
            *out = known->second;
            return true;
        }
        const SpirvDefinition* d = find(type);
        if (depth > kMaxDepth) return fail("types nested too deep");
        std::uint64_t count = 0;
        if (d) {
            switch (d->opcode) {
                case kOpTypeBool:
                case kOpTypeInt:
                case kOpTypeFloat: count = 1; break;
                case kOpTypeVector:
                // The second operand is a literal count here, not an id as for an array. A 4x4
                // matrix is four columns of a four-component vector: 4 * 4 = 16.
                case kOpTypeMatrix: {
                    std::uint64_t element = 0;
                    if (d->operands.size() < 2 || !scalars(d->operands[0], &element, depth + 1)) return false;
                    count = saturatingProduct(element, d->operands[1]);
                    break;
                }
                case kOpTypeArray: {
                    std::uint64_t element = 0, length = 0;
                    if (d->operands.size() < 2 || !arrayLength(*d, &length) ||
                        !scalars(d->operands[0], &element, depth + 1))
                        return false;
                    count = saturatingProduct(element, length);
                    break;
                }
                case kOpTypeStruct:
                    for (std::uint32_t member : d->operands) {
                        std::uint64_t each = 0;
                        if (!scalars(member, &each, depth + 1)) return false;
                        count = std::min(kCountCap, count + each);
                    }
                    break;
                default: break;  // pointers, images, samplers, runtime arrays: nothing the compiler unrolls
            }
        }
        scalarsMemo_[type] = count;
        *out = count;
        return true;
    }

    // The caller makes sure there are two operands. The second is the id of a constant, whose
    // value may depend on the pipeline. An unsigned 32-bit 0xFFFFFFFF stays 4294967295 and passes;
    // the same bits in a signed type are -1 and are refused.
    bool arrayLength(const SpirvDefinition& array, std::uint64_t* out) {
        std::int64_t length = 0;
        if (!value(array.operands[1], &length)) return false;
        if (length < 1) {
            *reason_ = "an array's length is " + std::to_string(length) + "; an array needs at least 1 element";
            return false;
        }
        *out = static_cast<std::uint64_t>(length);
        return true;
    }

    // Looks through structs only: a pointer or a runtime array does not count as holding an array,
    // and neither does a plain vector or matrix, which sizeSpirvArrays therefore leaves out of its
    // totals.
    bool holdsArray(std::uint32_t type, int depth = 0) const {
        const SpirvDefinition* d = find(type);
        if (!d || depth > kMaxDepth) return false;
        if (d->opcode == kOpTypeArray) return true;
        if (d->opcode != kOpTypeStruct) return false;
        for (std::uint32_t member : d->operands)
            if (holdsArray(member, depth + 1)) return true;
        return false;
    }

private:
    bool fail(const std::string& what) {
        *reason_ = "cannot size the shader's arrays: " + what;
        return false;
    }

    const SpirvSpecValue* givenFor(const SpirvDefinition& d) const {
        for (const SpirvSpecValue& given : values_)
            if (d.specId == given.specId) return &given;
        return nullptr;
    }

    // Truncated to the type's width, sign-extended for a signed integer.
    bool normalise(std::uint32_t type, std::uint64_t* raw) const {
        const SpirvDefinition* t = find(type);
        if (t && t->opcode == kOpTypeBool) {
            *raw = *raw != 0;
            return true;
        }
        if (!t || t->opcode != kOpTypeInt || t->operands.size() < 2) {
            *reason_ = "cannot size the shader's arrays: a length of a type other than an integer";
            return false;
        }
        const std::uint32_t width = t->operands[0];
        // Width 64 is left out since shifting by 64 is undefined, and the value already fills the
        // word. For a signed 8-bit type 0xFB has its top bit set, so the upper bits are filled and
        // it reads as -5.
        if (width > 0 && width < 64) {
            const std::uint64_t mask = (std::uint64_t(1) << width) - 1;
            *raw &= mask;
            if (t->operands[1] && (*raw >> (width - 1)) & 1) *raw |= ~mask;
        }
        return true;
    }

    // OpSpecConstantOp's integer and boolean operations (the ones a Vulkan shader may use on scalars).
    bool fold(const SpirvDefinition& d, std::uint64_t* out, int depth) {
        if (d.operands.empty()) return fail("an empty OpSpecConstantOp");
        const std::uint32_t operation = d.operands[0];
        std::int64_t a[3] = {};
        const std::size_t count = std::min<std::size_t>(d.operands.size() - 1, 3);
        // Operands are evaluated before the operation is chosen, Select's unpicked one included,
        // so one that cannot be folded fails the whole expression. Operands not given stay 0.
        for (std::size_t i = 0; i < count; ++i)
            if (!value(d.operands[1 + i], &a[i], depth + 1)) return false;
        // Add, subtract and multiply use the unsigned copies because unsigned overflow wraps,
        // while signed overflow is undefined in C++; normalise then cuts the result to the type.
        const std::uint64_t ua = static_cast<std::uint64_t>(a[0]), ub = static_cast<std::uint64_t>(a[1]);
        const bool bNonZero = a[1] != 0;
        // Signed division overflows only for the lowest value over -1.
        const bool signedOverflow = a[0] == INT64_MIN && a[1] == -1;
        switch (operation) {
            case 113: case 114: *out = ua; return true;  // UConvert, SConvert: normalise sets the width
            case 126: *out = 0 - ua; return true;         // SNegate
            case 200: *out = ~ua; return true;            // Not
            case 128: *out = ua + ub; return true;        // IAdd
            case 130: *out = ua - ub; return true;        // ISub
            case 132: *out = ua * ub; return true;        // IMul
            case 134:                                     // UDiv
                // A break leaves the switch for the failure at the end; the zero test must come
                // before the division, which would otherwise be undefined.
                if (!bNonZero) break;
                *out = ua / ub;
                return true;
            case 135:  // SDiv
                if (!bNonZero || signedOverflow) break;
                *out = static_cast<std::uint64_t>(a[0] / a[1]);
                return true;
            case 137:  // UMod
                if (!bNonZero) break;
                *out = ua % ub;
                return true;
            case 138: case 139: {  // SRem, SMod (the sign of the divisor)
                if (!bNonZero || signedOverflow) break;
                std::int64_t r = a[0] % a[1];
                // C++ gives the remainder the sign of the dividend, as SRem wants. SMod follows
                // the divisor: -7 over 3 leaves -1, the signs differ, and adding 3 gives 2.
                if (operation == 139 && r != 0 && ((r < 0) != (a[1] < 0))) r += a[1];
                *out = static_cast<std::uint64_t>(r);
                return true;
            }
            case 194: case 195: case 196:  // ShiftRightLogical, ShiftRightArithmetic, ShiftLeftLogical
                // C++ leaves a shift by 64 or more undefined. A negative count is very large as
                // unsigned, so this test catches it too.
                if (ub >= 64) break;
                *out = operation == 194 ? ua >> ub : operation == 195 ? static_cast<std::uint64_t>(a[0] >> ub)
                                                                      : ua << ub;
                return true;
            case 197: *out = ua | ub; return true;  // BitwiseOr
            case 198: *out = ua ^ ub; return true;  // BitwiseXor
            case 199: *out = ua & ub; return true;  // BitwiseAnd
            // Booleans are already 0 or 1 through normalise, so one comparison serves both the
            // logical and the integer form.
            case 164: case 170: *out = ua == ub; return true;  // LogicalEqual, IEqual
            case 165: case 171: *out = ua != ub; return true;  // LogicalNotEqual, INotEqual
            case 166: *out = a[0] || a[1]; return true;        // LogicalOr
            case 167: *out = a[0] && a[1]; return true;        // LogicalAnd
            case 168: *out = !a[0]; return true;               // LogicalNot
            case 169: *out = static_cast<std::uint64_t>(a[0] ? a[1] : a[2]); return true;  // Select
            // The U forms compare the unsigned copies and the S forms the signed values: -1
            // against 1 is greater in the first and less in the second.
            case 172: *out = ua > ub; return true;             // UGreaterThan
            case 173: *out = a[0] > a[1]; return true;         // SGreaterThan
            case 174: *out = ua >= ub; return true;            // UGreaterThanEqual
            case 175: *out = a[0] >= a[1]; return true;        // SGreaterThanEqual
            case 176: *out = ua < ub; return true;             // ULessThan
            case 177: *out = a[0] < a[1]; return true;         // SLessThan
            case 178: *out = ua <= ub; return true;            // ULessThanEqual
            case 179: *out = a[0] <= a[1]; return true;        // SLessThanEqual
            default:
                return fail("OpSpecConstantOp operation " + std::to_string(operation) + ", which the fold does not know");
        }
        return fail("a division or shift by a specialisation constant out of range");
    }

    const SpirvModule& module_;
    const std::vector<SpirvSpecValue>& values_;
    std::string* reason_;
    std::unordered_map<std::uint32_t, std::int64_t> valuesMemo_;
    std::unordered_map<std::uint32_t, std::uint64_t> scalarsMemo_;
};

bool isComposite(std::uint32_t opcode) {
    return opcode == kOpConstantComposite || opcode == kOpSpecConstantComposite;
}

}  // namespace

bool sizeSpirvArrays(const SpirvModule& module, const std::vector<SpirvSpecValue>& values, SpirvArraySizes* out,
                     std::string* reason) {
    *out = SpirvArraySizes{};
    Sizer sizer(module, values, reason);
    std::unordered_set<std::uint32_t> nested;  // constituents of another constant: counted with it
    // Runs over the whole module first: array types no variable uses are checked too, and `nested`
    // must be complete before the counting pass, which may meet a constituent before the composite
    // that holds it.
    for (const auto& [id, d] : module.definitions) {
        std::uint64_t length = 0;
        if (d.opcode == kOpTypeArray && (d.operands.size() < 2 || !sizer.arrayLength(d, &length))) {
            if (d.operands.size() < 2) *reason = "malformed SPIR-V: short OpTypeArray";
            return false;
        }
        if (isComposite(d.opcode)) nested.insert(d.operands.begin(), d.operands.end());
    }
    for (const auto& [id, d] : module.definitions) {
        // A null constant of an array type counts like a composite. A constituent is skipped, or
        // its scalars would be counted twice, once alone and once within its parent.
        if (!(isComposite(d.opcode) || d.opcode == kOpConstantNull) || nested.count(id) || !sizer.holdsArray(d.type))
            continue;
        std::uint64_t count = 0;
        if (!sizer.scalars(d.type, &count)) return false;
        // NOTE: each copy into a variable costs the driver as much as the constant itself (the compiler
        // writes it element by element), and glslang makes one copy per dynamic read.
        auto stored = module.storedValues.find(id);
        // A table of 16 vec4 is 64 scalars; with two recorded stores it has 3 copies and adds 192.
        const std::uint64_t copies = 1 + (stored == module.storedValues.end() ? 0 : stored->second);
        out->constantElements = std::min(kCountCap, out->constantElements + saturatingProduct(count, copies));
    }
    // Two variables of one type each add its full count; variables of other storage, such as
    // uniforms, inputs and outputs, are passed over.
    for (const SpirvVariable& v : module.variables) {
        if ((v.storage != kSpirvStoragePrivate && v.storage != kSpirvStorageFunction) || !sizer.holdsArray(v.pointee))
            continue;
        std::uint64_t count = 0;
        if (!sizer.scalars(v.pointee, &count)) return false;
        out->variableElements = std::min(kCountCap, out->variableElements + count);
    }
    return true;
}

}  // namespace platform
