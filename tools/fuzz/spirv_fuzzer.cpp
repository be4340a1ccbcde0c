// libFuzzer entry: any bytes as a SPIR-V file: the container check, then the module walk and its arrays sized
// under every pipeline's constants.
#include "shader_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzShaderFile(platform::ShaderFormat::Spirv, data, size);
    return 0;
}
