/*
 * Reduces a shader file of any format to one ShaderInterface record and answers questions about a
 * pair of such records. readShaderInterface clears the record and hands it to the reader for the
 * format: SPIR-V is parsed into a module whose arrays are sized for each pipeline variant, DXBC
 * gives its signature and draw block, and GLSL ES is searched as text. takesLightCounts,
 * instancesPerDrawOf and checkShaderPair then work from two finished records and do not look at
 * the bytes again.
 */
#include "shader_interface.h"

#include "../../../shaders/shader_constants.h"
#include "dxbc_draw_block.h"
#include "../frame/pipeline_table.h"

namespace platform {
namespace {

bool isPipelineConstant(std::uint32_t specId) {
    return specId == SHADER_SPEC_TEXTURED_ID || specId == SHADER_SPEC_WHOLE_LIGHTS_ID ||
           specId == SHADER_SPEC_LISTED_LIGHTS_ID;
}

// A negative light count becomes a large unsigned word: -1 is passed as 0xFFFFFFFF, which a signed
// 32-bit constant reads back as -1.
std::vector<SpirvSpecValue> specialisationValues(const PipelineKey& key) {
    return {{SHADER_SPEC_TEXTURED_ID, key.textured ? 1u : 0u},
            {SHADER_SPEC_WHOLE_LIGHTS_ID, static_cast<std::uint32_t>(key.wholeLights)},
            {SHADER_SPEC_LISTED_LIGHTS_ID, static_cast<std::uint32_t>(key.listedLights)}};
}

std::string variantText(const PipelineKey& key) {
    return std::string(key.textured ? "a textured" : "an untextured") + " mesh" +
           (key.wholeLights < 0 ? std::string(" without light counts")
                                : " with light counts " + std::to_string(key.wholeLights) + " and " +
                                      std::to_string(key.listedLights));
}

// The module's arrays as each pipeline specialises it: every length at least 1, and the most elements of any.
bool sizeArrays(const SpirvModule& module, ShaderCost* cost, std::string* reason) {
    bool specialised = false;
    for (std::uint32_t id : module.specIds) specialised |= isPipelineConstant(id);
    const std::vector<PipelineKey> unspecialised{PipelineKey{}};
    for (const PipelineKey& key : specialised ? pipelineVariants() : unspecialised) {
        SpirvArraySizes sizes;
        if (!sizeSpirvArrays(module, specialisationValues(key), &sizes, reason)) {
            if (specialised) *reason += " (specialised for " + variantText(key) + ")";
            return false;
        }
        // Each maximum is kept on its own, so the two figures may come from different variants:
        // 100 and 5 from one, 40 and 60 from another give 100 and 60.
        cost->constantArrayElements = std::max(cost->constantArrayElements, sizes.constantElements);
        cost->variableArrayElements = std::max(cost->variableArrayElements, sizes.variableElements);
    }
    return true;
}

// How many draws' constants a block holds: N for a block whose one member is an array of N entries, else 1.
std::uint32_t drawBlockEntries(const SpirvModule& module, const SpirvVariable& block) {
    constexpr std::uint32_t kOpTypeArray = 28, kOpTypeStruct = 30, kOpConstant = 43;  // the format's numbers
    const auto find = [&](std::uint32_t id) -> const SpirvDefinition* {
        const auto found = module.definitions.find(id);
        return found == module.definitions.end() ? nullptr : &found->second;
    };
    const SpirvDefinition* members = find(block.pointee);
    // The shape looked for is a struct with a single member of array type; an extra member beside
    // the array makes it one draw's block.
    if (!members || members->opcode != kOpTypeStruct || members->operands.size() != 1) return 1;
    const SpirvDefinition* array = find(members->operands[0]);
    if (!array || array->opcode != kOpTypeArray || array->operands.size() != 2) return 1;
    const SpirvDefinition* length = find(array->operands[1]);
    // Only a plain one-word constant counts: a length set by a specialisation constant has another
    // opcode and gives 1.
    if (!length || length->opcode != kOpConstant || length->operands.size() != 1) return 1;
    return length->operands[0] > 1 ? length->operands[0] : 1;
}

bool readSpirv(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, ShaderInterface* out,
               std::string* reason) {
    SpirvModule module;
    if (!readSpirvModule(bytes, size, &module, reason)) return false;
    out->specIds = module.specIds;
    out->cost.known = true;
    out->cost.transcendentalScalars = module.transcendentalScalars;
    if (!sizeArrays(module, &out->cost, reason)) return false;
    const std::uint32_t facing = stage == ShaderStage::Vertex ? kSpirvStorageOutput : kSpirvStorageInput;
    // The record starts at 1; a SPIR-V module that declares no such uniform block must report 0,
    // or instancesPerDrawOf would take the stage for one that reads a single draw's constants.
    out->drawBlockEntries = 0;
    for (const SpirvVariable& v : module.variables) {
        if (v.storage == kSpirvStorageUniform && v.binding == SHADER_SPIRV_DRAW_BINDING)
            out->drawBlockEntries = drawBlockEntries(module, v);
        if (!v.inInterface || v.builtIn || v.storage != facing) continue;
        if (!v.shape.known || v.location < 0) {
            *reason = std::string(stage == ShaderStage::Vertex ? "writes" : "reads") +
                      " a varying the platform cannot match between the stages (a struct, or no location)";
            return false;
        }
        // A varying that spans several locations is entered once for each: a four-location matrix
        // at location 2 gives entries 2, 3, 4 and 5, so checkShaderPair can compare location by
        // location.
        for (std::uint32_t i = 0; i < v.shape.locations; ++i)
            out->varyings.push_back({static_cast<std::uint32_t>(v.location) + i, v.shape});
    }
    return true;
}

// spirv-cross writes each specialisation constant as a macro of this name and its SpecId.
constexpr std::string_view kGlslConstantPrefix = "SPIRV_CROSS_CONSTANT_ID_";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// How many draws' constants the draw block holds, read from the form spirv-cross writes it in:
//   uniform DrawConstants { TYPE NAME[N]; }
// with any spacing. 0 where the source never names the block (WebGL binds blocks by name: it reads none);
// 1 for any other form, or a second declaration: the stage is drawn one draw at a time.
std::uint32_t glslDrawBlockEntries(std::string_view source) {
    constexpr std::string_view kName = "DrawConstants", kDeclaration = "uniform";
    if (source.find(kName) == std::string_view::npos) return 0;
    std::size_t found = std::string_view::npos;
    for (std::size_t at = source.find(kName); at != std::string_view::npos; at = source.find(kName, at + 1)) {
        std::size_t before = at;
        while (before > 0 && isSpace(source[before - 1])) --before;
        // A declaration is the name preceded by white space and the whole word "uniform"; the
        // character before the keyword is tested so that "myuniform DrawConstants" does not count.
        const bool declared = before >= kDeclaration.size() && before < at &&
                              source.substr(before - kDeclaration.size(), kDeclaration.size()) == kDeclaration &&
                              (before == kDeclaration.size() || !isNameChar(source[before - kDeclaration.size() - 1]));
        const std::size_t end = at + kName.size();
        if (!declared || (end < source.size() && isNameChar(source[end]))) continue;
        if (found != std::string_view::npos) return 1;
        found = end;
    }
    // The name occurs but no declaration was recognised: the block may still be read, so the
    // answer is 1, not 0.
    if (found == std::string_view::npos) return 1;
    std::size_t at = found;
    const auto skipSpace = [&] { while (at < source.size() && isSpace(source[at])) ++at; };
    // take and name both skip leading space and move `at` on, so the calls below must run in the
    // order of the text; && stops at the first piece that does not fit.
    const auto take = [&](char c) {
        skipSpace();
        if (at >= source.size() || source[at] != c) return false;
        ++at;
        return true;
    };
    const auto name = [&] {
        skipSpace();
        const std::size_t first = at;
        while (at < source.size() && isNameChar(source[at])) ++at;
        return at > first;
    };
    // Exactly two names may stand before the bracket: "highp vec4 rows[4]" has three, finds no '['
    // after the second, and gives 1.
    if (!take('{') || !name() || !name() || !take('[')) return 1;
    std::uint64_t length = 0;
    const std::size_t first = at;
    // The loop stops once the value leaves 32 bits, so the 64-bit sum cannot wrap however many
    // digits follow; the range test after it then gives 1.
    for (; at < source.size() && source[at] >= '0' && source[at] <= '9' && length <= 0xFFFFFFFFu; ++at)
        length = length * 10 + static_cast<std::uint64_t>(source[at] - '0');
    if (at == first || length > 0xFFFFFFFFu || !take(']') || !take(';') || !take('}')) return 1;
    return length > 1 ? static_cast<std::uint32_t>(length) : 1;
}

void readGlsl(const std::uint8_t* bytes, std::size_t size, ShaderInterface* out) {
    const std::string_view source = glslSource(bytes, size);
    out->drawBlockEntries = glslDrawBlockEntries(source);
    for (std::size_t at = source.find(kGlslConstantPrefix); at != std::string_view::npos;
         at = source.find(kGlslConstantPrefix, at + 1)) {
        std::uint64_t id = 0;
        std::size_t digit = at + kGlslConstantPrefix.size();
        const std::size_t first = digit;
        for (; digit < source.size() && source[digit] >= '0' && source[digit] <= '9' && id <= 0xFFFFFFFFu; ++digit)
            id = id * 10 + static_cast<std::uint64_t>(source[digit] - '0');
        if (digit == first || id > 0xFFFFFFFFu) continue;
        // spirv-cross names the macro several times for one constant (its default and its use), so
        // each id is recorded once.
        bool seen = false;
        for (std::uint32_t known : out->specIds) seen |= known == id;
        if (!seen) out->specIds.push_back(static_cast<std::uint32_t>(id));
    }
}

}  // namespace

bool readShaderInterface(ShaderFormat format, ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                         ShaderInterface* out, std::string* reason) {
    *out = ShaderInterface{};
    out->format = format;
    out->stage = stage;
    switch (format) {
        case ShaderFormat::Spirv: return readSpirv(stage, bytes, size, out, reason);
        case ShaderFormat::Dxbc:
            out->drawBlockEntries = dxbcDrawBlockEntries(bytes, size);
            return readDxbcSignature(stage, bytes, size, &out->signature, reason);
        case ShaderFormat::GlslEs: readGlsl(bytes, size, out); return true;
        case ShaderFormat::None: break;
    }
    *reason = "no graphics device takes shaders";
    return false;
}

bool takesLightCounts(const ShaderInterface& vertex, const ShaderInterface& pixel) {
    // One stage declaring either count is enough; the textured id alone does not make the pair
    // take light counts.
    for (const ShaderInterface* stage : {&vertex, &pixel})
        for (std::uint32_t id : stage->specIds)
            if (id == SHADER_SPEC_WHOLE_LIGHTS_ID || id == SHADER_SPEC_LISTED_LIGHTS_ID) return true;
    return false;
}

std::uint32_t instancesPerDrawOf(const ShaderInterface& vertex, const ShaderInterface& pixel) {
    // The vertex stage must hold the full array itself: 0 gives 1 here. A pixel stage may hold
    // none, but one with a single draw's block brings the pair back to one draw per call.
    const bool instanced = vertex.drawBlockEntries == SHADER_DRAW_INSTANCE_COUNT &&
                           (pixel.drawBlockEntries == 0 || pixel.drawBlockEntries == SHADER_DRAW_INSTANCE_COUNT);
    return instanced ? SHADER_DRAW_INSTANCE_COUNT : 1;
}

bool checkShaderPair(const ShaderInterface& vertex, const ShaderInterface& pixel, std::string* reason) {
    // The vertex record's format decides for both, so the two records must be of the same format.
    // GLSL ES records carry no varyings and pass the loop below untested.
    if (vertex.format == ShaderFormat::Dxbc) return checkDxbcPair(vertex.signature, pixel.signature, reason);
    for (const ShaderVarying& read : pixel.varyings) {
        const ShaderVarying* written = nullptr;
        for (const ShaderVarying& candidate : vertex.varyings)
            if (candidate.location == read.location) written = &candidate;
        if (!written) {
            *reason = "the pixel shader reads location " + std::to_string(read.location) +
                      ", which the vertex shader does not write";
            return false;
        }
        // Kind and width must agree, while the writer may have components to spare: a vec4 output
        // read as vec3 passes, a vec3 output read as vec4 is refused.
        if (written->shape.component != read.shape.component || written->shape.width != read.shape.width ||
            written->shape.components < read.shape.components) {
            *reason = "the pixel shader reads location " + std::to_string(read.location) + " as " +
                      spirvShapeText(read.shape) + ", but the vertex shader writes " + spirvShapeText(written->shape);
            return false;
        }
    }
    return true;
}

}  // namespace platform
