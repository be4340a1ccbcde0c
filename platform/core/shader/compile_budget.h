// What a software rasteriser's shader compiler gets through in a few seconds. Its compile at the first draw
// grows faster than linearly with these counts and holds the run meanwhile; a GPU driver's does not, so the
// core applies the budget where the device says it rasterises in software (GpuDevice::rasterisesInSoftware).
#pragma once

#include <cstdint>
#include <string>

#include "shader_interface.h"

namespace platform {

// Measured on lavapipe (LLVM 15) to the first frame (bench/shader/compile_cost.sh): a pixel shader that reads
// one element of a constant float array (glslang copies it once) of 250 / 500 / 1000 entries 0.4 to 0.9 / 3.3 /
// 11.6 s; of vec4, 64 / 100 / 250 / 500 entries 0.4 / 0.8 / 23 / 73 s; 16 dynamic reads (16 copies) of 64 / 256
// floats 1.3 / 7 to 13 s. A private or function float array written in a loop, 1000 / 4096 / 65536 entries:
// 0.6 / 1.3 to 1.9 / 32 s and 2 GB. Constants count once more for each copy.
constexpr std::uint64_t kMaxConstantArrayElements = 512;
constexpr std::uint64_t kMaxVariableArrayElements = 4096;
// Transcendental calls, which the rasteriser expands into polynomials. By the same script: a chain of 100 / 128
// / 200 / 256 / 400 / 1500 vec4 sines 0.8 to 1.4 / 2.6 / 1.8 / 3.3 / 4.0 / over 10 s (the machine's load
// varies); the same chain of multiply-adds, 8000 long and 0.8 MB, 4.8 to 5.8 s, which the file size bounds.
// The demo's pixel shader makes 6 such calls, the full one 12.
constexpr std::uint64_t kMaxTranscendentalScalars = 512;

// false with a reason when a cost the format tells is over its budget.
bool checkCompileBudget(const ShaderCost& cost, std::string* reason);

}  // namespace platform
