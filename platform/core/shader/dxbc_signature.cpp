/*
 * Reads the elements of one side of a stage's interface and tells whether a vertex and a pixel
 * shader fit together. readDxbcSignature checks each offset against the chunk and copies names and
 * numbers out, so its result does not depend on the blob afterwards. checkDxbcPair then works on
 * two such results alone, matching them by semantic and comparing registers and component masks.
 */
#include "dxbc_signature.h"

#include <cstring>

#include "../mqo/ascii_case.h"
#include "dxbc_chunks.h"

namespace platform {
namespace {

// D3D_NAME values the rasterizer makes for the pixel stage: no vertex output feeds them.
constexpr std::uint32_t kIsFrontFace = 9;
constexpr std::uint32_t kSampleIndex = 10;
constexpr std::uint32_t kPrimitiveId = 7;
constexpr std::uint32_t kCoverage = 23;
constexpr std::size_t kElementBytes = 24;   // name offset, index, system value, type, register, masks

// Semantics are compared without regard to ASCII case, as HLSL treats them, so "TEXCOORD" matches
// "TexCoord".
bool sameSemantic(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (mqo::asciiLower(a[i]) != mqo::asciiLower(b[i])) return false;
    return true;
}

std::string describe(const DxbcSignatureElement& e) {
    return e.semantic + std::to_string(e.semanticIndex) + " (register " + std::to_string(e.reg) + ")";
}

}  // namespace

bool readDxbcSignature(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, DxbcSignature* out,
                       std::string* reason) {
    // Cleared first, because a missing chunk returns success and must then leave an empty list.
    out->elements.clear();
    const char* wanted = stage == ShaderStage::Vertex ? "OSGN" : "ISGN";
    DxbcChunk chunk;
    switch (findDxbcChunk(bytes, size, wanted, &chunk, reason)) {
        case DxbcChunkSearch::Malformed: return false;
        case DxbcChunkSearch::Absent: return true;  // the stage has no interface there
        case DxbcChunkSearch::Found: break;
    }
    const std::uint32_t chunkSize = chunk.size;
    const std::uint8_t* data = chunk.data;
    // The two leading words must be present before chunkSize - 8 is computed below, or the
    // unsigned subtraction would wrap.
    if (chunkSize < 8) {
        *reason = std::string("malformed DXBC: the ") + wanted + " chunk does not fit";
        return false;
    }
    const std::uint32_t count = dxbcWord(data);
    // A chunk of 56 bytes has room for (56 - 8) / 24 = 2 elements; dividing keeps a huge count
    // from wrapping a product.
    if (count > (chunkSize - 8) / kElementBytes) {
        *reason = std::string("malformed DXBC: the ") + wanted + " chunk's elements do not fit";
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data + 8 + kElementBytes * i;
        DxbcSignatureElement element;
        const std::uint32_t nameAt = dxbcWord(e);
        if (nameAt >= chunkSize) {
            *reason = std::string("malformed DXBC: a ") + wanted + " name lies outside its chunk";
            return false;
        }
        // Name offsets count from the start of the chunk's data. The search is limited to the
        // bytes left in the chunk, so a name without a terminator is refused instead of being read
        // past the end.
        const void* end = std::memchr(data + nameAt, '\0', chunkSize - nameAt);
        if (!end) {
            *reason = std::string("malformed DXBC: a ") + wanted + " name does not end";
            return false;
        }
        element.semantic.assign(reinterpret_cast<const char*>(data + nameAt),
                                static_cast<const std::uint8_t*>(end) - (data + nameAt));
        element.semanticIndex = dxbcWord(e + 4);
        element.systemValue = dxbcWord(e + 8);
        element.reg = dxbcWord(e + 16);
        element.mask = e[20];
        element.used = e[21];
        out->elements.push_back(std::move(element));
    }
    return true;
}

bool checkDxbcPair(const DxbcSignature& vertexOutputs, const DxbcSignature& pixelInputs, std::string* reason) {
    for (const DxbcSignatureElement& input : pixelInputs.elements) {
        const std::uint32_t sv = input.systemValue;
        // An input whose components are never read asks nothing of the vertex shader, so it needs
        // no match.
        if (input.used == 0 || sv == kIsFrontFace || sv == kSampleIndex || sv == kPrimitiveId || sv == kCoverage)
            continue;
        const DxbcSignatureElement* match = nullptr;
        for (const DxbcSignatureElement& output : vertexOutputs.elements)
            if (output.semanticIndex == input.semanticIndex && sameSemantic(output.semantic, input.semantic))
                match = &output;
        if (!match) {
            *reason = "the pixel shader reads " + describe(input) + ", which the vertex shader does not write";
            return false;
        }
        // The pixel shader may read fewer components than are written but not more: used 0x7
        // against mask 0x3 leaves 0x4 and fails. The registers must agree too, even when the
        // semantics match.
        if (match->reg != input.reg || (input.used & ~match->mask) != 0) {
            *reason = "the pixel shader reads " + describe(input) + " where the vertex shader writes " +
                      describe(*match) + " with other components";
            return false;
        }
    }
    return true;
}

}  // namespace platform
