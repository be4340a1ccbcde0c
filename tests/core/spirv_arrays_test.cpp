// Array lengths and element counts of crafted modules as a pipeline specialises them.
#include <gtest/gtest.h>

#include <cstring>

#include "core/shader/spirv_module.h"
#include "spirv_words.h"

namespace {

using platform::SpirvSpecValue;

// Opcodes and ids of the fragments below.
enum : std::uint32_t {
    // These are the SPIR-V standard's own opcode numbers, so they are fixed, unlike the ids below,
    // which only have to be distinct and under the bound.
    OpDecorate = 71, OpTypeInt = 21, OpTypeFloat = 22, OpTypeVector = 23, OpTypeArray = 28, OpTypePointer = 32,
    OpConstant = 43, OpConstantComposite = 44, OpSpecConstant = 50, OpSpecConstantOp = 52, OpVariable = 59,
    OpStore = 62,
};
// `kBound` must stay last: it comes out as 16, one past `kOuter`, and goes into the module as its
// id bound.
enum : std::uint32_t { kInt = 1, kFloat, kVec4, kCount, kSpec, kArray, kPointer, kVariable, kThousand, kOp, kZero,
                       kValue, kComposite, kArrayOfArrays, kOuter, kBound };
// `kSpecId` is the number a pipeline uses to address the constant, while `kSpec` is the constant's
// id inside the module. The value pairs in the cases below start with the former.
constexpr std::uint32_t kPrivate = 6, kFunction = 7, kSpecId = 1, kDecorationSpecId = 1;

// A module with a light-count specialisation constant (SpecId 1, default 4) and `rest` after the common types.
std::vector<std::uint32_t> moduleWith(const std::vector<std::vector<std::uint32_t>>& rest) {
    // Types come before the constants that use them. `kCount` is an ordinary constant fixed at 3,
    // whereas `kSpec` is 4 only until a pipeline gives SpecId 1 another value.
    std::vector<std::vector<std::uint32_t>> all = {
        spirvOp(OpDecorate, {kSpec, kDecorationSpecId, kSpecId}),
        spirvOp(OpTypeInt, {kInt, 32, 1}),
        spirvOp(OpTypeFloat, {kFloat, 32}),
        spirvOp(OpTypeVector, {kVec4, kFloat, 4}),
        spirvOp(OpConstant, {kInt, kCount, 3}),
        spirvOp(OpSpecConstant, {kInt, kSpec, 4}),
        spirvOp(OpConstant, {kInt, kThousand, 1000}),
        spirvOp(OpConstant, {kInt, kZero, 0}),
        spirvOp(OpConstant, {kFloat, kValue, 0x3F800000}),
    };
    // `rest` follows the common declarations, so it can refer to any of their ids without
    // declaring them again.
    all.insert(all.end(), rest.begin(), rest.end());
    return spirvModule(kBound, all);
}

// `length` is the id of a constant, not a number: passing `kCount` makes an array of 3. The array,
// pointer and variable ids are fixed, so a module can hold the result of one call only.
std::vector<std::vector<std::uint32_t>> variableOf(std::uint32_t elementType, std::uint32_t length,
                                                   std::uint32_t storage) {
    return {spirvOp(OpTypeArray, {kArray, elementType, length}), spirvOp(OpTypePointer, {kPointer, storage, kArray}),
            spirvOp(OpVariable, {kPointer, kVariable, storage})};
}

struct SizeCase {
    const char* what;
    std::vector<std::uint32_t> words;
    std::vector<SpirvSpecValue> values;
    const char* refusalHas;  // null: sized
    // Both counts are in scalars, so an array of 3 vec4 counts as 12. They are compared only in
    // cases that are sized, and refused cases leave them 0.
    std::uint64_t constantElements, variableElements;
};

TEST(SpirvArrays, ArraysAreSizedAsThePipelineSpecialisesThemAndLengthsBelowOneAreRefused) {
    const std::uint32_t kIMul = 132, kSDiv = 135, kCompositeExtract = 81;
    // Builds a vec4 array whose length is an operation on the light count. With 6 lights and a
    // multiplication by 1000 the length is 6000, which makes 24000 scalars.
    auto specialisedBy = [&](std::uint32_t operation, std::uint32_t operand) {
        auto rest = variableOf(kVec4, kOp, kFunction);
        // The operation goes in front because the array type names its result as the length, and
        // an id used there must already be defined.
        rest.insert(rest.begin(), spirvOp(OpSpecConstantOp, {kInt, kOp, operation, kSpec, operand}));
        return moduleWith(rest);
    };
    // The constant array has 3 floats, counted once for its definition and once more for each of
    // the two stores: 3 * 3 = 9. The variable stored to adds its own 3 to the other count.
    auto composite = moduleWith({spirvOp(OpTypeArray, {kArray, kFloat, kCount}),
                                 spirvOp(OpConstantComposite, {kArray, kComposite, kValue, kValue, kValue}),
                                 spirvOp(OpTypePointer, {kPointer, kFunction, kArray}),
                                 spirvOp(OpVariable, {kPointer, kVariable, kFunction}),
                                 spirvOp(OpStore, {kVariable, kComposite}), spirvOp(OpStore, {kVariable, kComposite})});
    // The outer constant holds 3 arrays of 3 floats, 9 scalars in all. Adding the inner constant's
    // 3 again would give 12, so 9 shows that it is counted only as part of the outer one. No
    // variable is declared, hence 0.
    auto nested = moduleWith({spirvOp(OpTypeArray, {kArray, kFloat, kCount}),
                              spirvOp(OpConstantComposite, {kArray, kComposite, kValue, kValue, kValue}),
                              spirvOp(OpTypeArray, {kArrayOfArrays, kArray, kCount}),
                              spirvOp(OpConstantComposite, {kArrayOfArrays, kOuter, kComposite, kComposite, kComposite})});
    // The private-array cases change only the values given: none leaves the default 4, `{1, 6}`
    // replaces it, and `{2, 0}` addresses another SpecId and leaves it at 4. 0xFFFFFFFF is refused
    // as -1 because the constant's type is signed.
    const SizeCase cases[] = {
        {"a function array of 3 vec4", moduleWith(variableOf(kVec4, kCount, kFunction)), {}, nullptr, 0, 12},
        {"a private array sized by its default", moduleWith(variableOf(kFloat, kSpec, kPrivate)), {}, nullptr, 0, 4},
        {"the same given 6 lights", moduleWith(variableOf(kFloat, kSpec, kPrivate)), {{1, 6}}, nullptr, 0, 6},
        {"the same given 0 lights", moduleWith(variableOf(kFloat, kSpec, kPrivate)), {{1, 0}}, "length is 0", 0, 0},
        {"the same unspecialised (-1)", moduleWith(variableOf(kFloat, kSpec, kPrivate)), {{1, 0xFFFFFFFF}},
         "length is -1", 0, 0},
        {"another SpecId's value is not its", moduleWith(variableOf(kFloat, kSpec, kPrivate)), {{2, 0}}, nullptr, 0, 4},
        {"a length folded from the count times 1000", specialisedBy(kIMul, kThousand), {{1, 6}}, nullptr, 0, 24000},
        {"a division by zero", specialisedBy(kSDiv, kZero), {{1, 6}}, "division", 0, 0},
        {"an operation the fold does not know", specialisedBy(kCompositeExtract, kZero), {}, "does not know", 0, 0},
        {"a constant array stored twice counts three times", composite, {}, nullptr, 9, 3},
        {"an array of constant arrays counts once", nested, {}, nullptr, 9, 0},
    };
    for (const SizeCase& c : cases) {
        std::vector<std::uint8_t> bytes(c.words.size() * 4);
        std::memcpy(bytes.data(), c.words.data(), bytes.size());
        platform::SpirvModule module;
        std::string reason;
        // Reading must succeed even for the modules refused later: a bad length depends on the
        // values given, so it is found when sizing and not when reading.
        ASSERT_TRUE(platform::readSpirvModule(bytes.data(), bytes.size(), &module, &reason)) << c.what << ": " << reason;
        platform::SpirvArraySizes sizes;
        const bool sized = platform::sizeSpirvArrays(module, c.values, &sizes, &reason);
        EXPECT_EQ(sized, c.refusalHas == nullptr) << c.what << ": " << reason;
        // After a refusal only the reason is checked, and the loop goes on to the next case
        // without comparing counts.
        if (!sized) {
            EXPECT_NE(reason.find(c.refusalHas), std::string::npos) << c.what << ": " << reason;
            continue;
        }
        EXPECT_EQ(sizes.constantElements, c.constantElements) << c.what;
        EXPECT_EQ(sizes.variableElements, c.variableElements) << c.what;
    }
}

TEST(SpirvArrays, TranscendentalCallsAreCountedPerComponent) {
    enum : std::uint32_t { kGlsl = 20, kOther, kSin = 13, kPow = 26, kSqrt = 31, OpExtInstImport = 11, OpExtInst = 12 };
    // The operands of an extended instruction are result type, result id, set, instruction number
    // and arguments. The set is matched as well as the number, since 13 means sine only in the
    // GLSL set.
    const auto words = moduleWith({
        spirvOp(OpExtInstImport, {kGlsl, 0x4C534C47, 0x6474732E, 0x3035342E, 0}),  // "GLSL.std.450"
        spirvOp(OpExtInstImport, {kOther, 0x0000584F}),                             // "OX"
        spirvOp(OpExtInst, {kFloat, 30, kGlsl, kSin, kValue}),
        spirvOp(OpExtInst, {kFloat, 31, kGlsl, kSin, kValue}),
        spirvOp(OpExtInst, {kVec4, 32, kGlsl, kPow, 40, 40}),
        spirvOp(OpExtInst, {kVec4, 33, kGlsl, kSqrt, 40}),   // a single instruction: not counted
        spirvOp(OpExtInst, {kVec4, 34, kOther, kSin, 40}),   // another set's number 13
    });
    std::vector<std::uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    platform::SpirvModule module;
    std::string reason;
    ASSERT_TRUE(platform::readSpirvModule(bytes.data(), bytes.size(), &module, &reason)) << reason;
    // The two scalar sines give 1 each and the vec4 power gives 4, so 6 in all. Counting the
    // square root or the other set's call would add 4 more for each.
    EXPECT_EQ(module.transcendentalScalars, 2u + 4u);
}

}  // namespace
