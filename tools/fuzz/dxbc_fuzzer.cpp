// libFuzzer entry: any bytes as a DXBC file, with the header's size and the container's checksum made right
// after mutation, so that the mutations reach the chunk, signature and program walkers behind them rather than
// stopping at the checksum.
#include <vector>

#include "shader_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> blob(data, data + size);
    // The checksum covers the size field and all after it: the size first. A blob shorter than the 32-byte
    // header has neither to fix.
    if (blob.size() >= 32) {
        for (int i = 0; i < 4; ++i) blob[24 + i] = static_cast<std::uint8_t>(blob.size() >> (8 * i));
        platform::writeDxbcChecksum(blob.data(), blob.size());
    }
    fuzzShaderFile(platform::ShaderFormat::Dxbc, blob.data(), blob.size());
    return 0;
}
