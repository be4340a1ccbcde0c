// The smallest SPIR-V word streams the structural checks accept: header, capability, memory model, entry point.
#pragma once

#include <cstdint>
#include <vector>

constexpr std::uint32_t kSpirvVertex = 0;
constexpr std::uint32_t kSpirvFragment = 4;

inline std::vector<std::uint32_t> spirvWithEntryPoint(std::uint32_t executionModel) {
    return {
        0x07230203, 0x00010000, 0, 2, 0,  // magic, version 1.0, generator, bound, schema
        (2u << 16) | 17, 1,               // OpCapability Shader
        (3u << 16) | 14, 0, 1,            // OpMemoryModel Logical GLSL450
        (5u << 16) | 15, executionModel, 1, 0x6E69616D, 0,  // OpEntryPoint <model> %1 "main"
    };
}

// One instruction: its opcode and operand words, the word count put in front.
inline std::vector<std::uint32_t> spirvOp(std::uint32_t opcode, std::vector<std::uint32_t> operands = {}) {
    operands.insert(operands.begin(), static_cast<std::uint32_t>(operands.size() + 1) << 16 | opcode);
    return operands;
}

// A header (bound `bound`) followed by the instructions.
inline std::vector<std::uint32_t> spirvModule(std::uint32_t bound,
                                              const std::vector<std::vector<std::uint32_t>>& instructions) {
    std::vector<std::uint32_t> words = {0x07230203, 0x00010000, 0, bound, 0};
    for (const auto& instruction : instructions) words.insert(words.end(), instruction.begin(), instruction.end());
    return words;
}
