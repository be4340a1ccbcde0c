// The interface between a DXBC pair's stages: the vertex stage's output signature (OSGN) and the pixel
// stage's input signature (ISGN), and whether the pixel stage finds every input it reads among the vertex
// stage's outputs. Direct3D links the stages by register and takes a mismatched pair without a word; the
// pixel stage then reads whatever the rasterizer left there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shader_blob.h"

namespace platform {

struct DxbcSignatureElement {
    std::string semantic;  // as written; matched without regard to case
    std::uint32_t semanticIndex = 0;
    std::uint32_t systemValue = 0;  // D3D_NAME: 0 for a plain semantic
    std::uint32_t reg = 0;
    std::uint8_t mask = 0;  // the components the register holds
    std::uint8_t used = 0;  // input: read by the stage; output: not written (as the compiler records it)
};

struct DxbcSignature {
    std::vector<DxbcSignatureElement> elements;
};

// The signature that faces the other stage: a vertex shader's outputs, a pixel shader's inputs. The blob has
// passed checkDxbcBlob; false with a reason when the chunk is malformed.
bool readDxbcSignature(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, DxbcSignature* out,
                       std::string* reason);

// Every input the pixel stage reads comes from an output of the vertex stage in the same register with the
// components it reads, or is one the rasterizer makes (front face, primitive id, sample index, coverage).
bool checkDxbcPair(const DxbcSignature& vertexOutputs, const DxbcSignature& pixelInputs, std::string* reason);

}  // namespace platform
