/*
 * Checks a SPIR-V blob in place, without building a module from it. After the foreign-format, size
 * and magic tests it steps over the instruction stream by each instruction's own length and looks
 * inside OpEntryPoint only. The blob passes when the steps end exactly at its last word and it has
 * at least one entry point, all of the wanted stage.
 */
#include <cstring>

#include "shader_blob.h"

namespace platform {
namespace {

constexpr std::uint32_t kSpirvMagic = 0x07230203;
constexpr std::uint32_t kOpEntryPoint = 15;
constexpr std::uint32_t kExecutionModelVertex = 0;
constexpr std::uint32_t kExecutionModelFragment = 4;
constexpr std::size_t kHeaderWords = 5;

// Copies the word out because `bytes` need not be aligned for 32-bit reads. The caller keeps
// `index` within the blob.
std::uint32_t wordAt(const std::uint8_t* bytes, std::size_t index) {
    std::uint32_t word;
    std::memcpy(&word, bytes + index * 4, 4);
    return word;
}

}  // namespace

bool checkSpirvBlob(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, std::string* reason) {
    const std::string foreign = foreignShaderFormat(ShaderFormat::Spirv, bytes, size);
    if (!foreign.empty()) {
        *reason = "not SPIR-V: " + foreign;
        return false;
    }
    if (size < kHeaderWords * 4 || size % 4 != 0) {
        *reason = "not SPIR-V: size " + std::to_string(size) + " is not a whole number of words past the header";
        return false;
    }
    // NOTE: SPIR-V written on a big-endian host would carry the magic byte-swapped; nothing we load does.
    if (wordAt(bytes, 0) != kSpirvMagic) {
        *reason = "not SPIR-V: bad magic number";
        return false;
    }
    const std::size_t wordCount = size / 4;
    const std::uint32_t wanted = stage == ShaderStage::Vertex ? kExecutionModelVertex : kExecutionModelFragment;
    int entryPoints = 0;
    for (std::size_t at = kHeaderWords; at < wordCount;) {
        const std::uint32_t word = wordAt(bytes, at);
        const std::uint32_t length = word >> 16;
        const std::uint32_t opcode = word & 0xFFFF;
        // A zero length would never advance the loop, and a length beyond the remaining words
        // would carry `at` past the end.
        if (length == 0 || length > wordCount - at) {
            *reason = "malformed SPIR-V: instruction at word " + std::to_string(at) + " runs past the end";
            return false;
        }
        if (opcode == kOpEntryPoint) {
            // Opcode word, execution model, function id and at least one word of name make 4.
            if (length < 4) {
                *reason = "malformed SPIR-V: short OpEntryPoint";
                return false;
            }
            if (wordAt(bytes, at + 1) != wanted) {
                *reason = std::string("wrong stage: the file holds no ") + shaderStageName(stage) + " shader";
                return false;
            }
            ++entryPoints;
        }
        at += length;
    }
    if (entryPoints == 0) {
        *reason = "SPIR-V without an entry point";
        return false;
    }
    return true;
}

}  // namespace platform
