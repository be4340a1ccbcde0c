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
