// Writes mutants of a DXBC shader for the Wine tests: each flips one bit of the shader program (the SHDR or
// SHEX chunk) and carries a valid checksum, so that only the program checks stand between it and the
// runtime's translator. Prints, one line per mutant, its file name and whether the platform's check refuses it.
// Usage: dxbc_mutants SHADER.pso pixel|vertex OUT_DIR COUNT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/shader/shader_blob.h"

namespace {

std::uint32_t u32At(const std::vector<std::uint8_t>& blob, std::size_t at) {
    return blob[at] | blob[at + 1] << 8 | blob[at + 2] << 16 | static_cast<std::uint32_t>(blob[at + 3]) << 24;
}

// The program chunk's data: [begin, end) in the blob.
bool findProgram(const std::vector<std::uint8_t>& blob, std::size_t* begin, std::size_t* end) {
    const std::uint32_t chunks = u32At(blob, 28);
    for (std::uint32_t i = 0; i < chunks; ++i) {
        const std::size_t offset = u32At(blob, 32 + 4 * i);
        if (std::memcmp(&blob[offset], "SHDR", 4) == 0 || std::memcmp(&blob[offset], "SHEX", 4) == 0) {
            *begin = offset + 8;
            *end = *begin + u32At(blob, offset + 4);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: dxbc_mutants SHADER.pso pixel|vertex OUT_DIR COUNT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto stage = std::strcmp(argv[2], "vertex") == 0 ? platform::ShaderStage::Vertex : platform::ShaderStage::Pixel;
    std::string reason;
    std::size_t begin = 0, end = 0;
    if (!platform::checkDxbcBlob(stage, original.data(), original.size(), &reason) ||
        !findProgram(original, &begin, &end)) {
        std::fprintf(stderr, "dxbc_mutants: %s is not a DXBC shader the platform takes: %s\n", argv[1], reason.c_str());
        return 1;
    }
    std::mt19937 random(22);  // the same mutants on every run
    const int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
        std::vector<std::uint8_t> mutant = original;
        const std::size_t bit = std::uniform_int_distribution<std::size_t>(0, (end - begin) * 8 - 1)(random);
        mutant[begin + bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        platform::writeDxbcChecksum(mutant.data(), mutant.size());
        char name[32];
        std::snprintf(name, sizeof name, "mutant-%02d.pso", i);
        std::ofstream(std::string(argv[3]) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(mutant.data()), static_cast<std::streamsize>(mutant.size()));
        reason.clear();
        const bool accepted = platform::checkDxbcBlob(stage, mutant.data(), mutant.size(), &reason);
        std::printf("%s bit %zu: %s\n", name, bit, accepted ? "accepted" : ("refused: " + reason).c_str());
    }
    return 0;
}
