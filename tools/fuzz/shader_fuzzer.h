// What both shader container targets check of the core's verdicts: a refusal has a reason, and a file that
// passes the container check is read into one record (or refused with a reason) and paired with itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shader/compile_budget.h"
#include "shader/shader_interface.h"

inline void fuzzShaderFile(platform::ShaderFormat format, const std::uint8_t* bytes, std::size_t size) {
    for (const platform::ShaderStage stage : {platform::ShaderStage::Vertex, platform::ShaderStage::Pixel}) {
        std::string reason;
        if (!platform::checkShaderBlob(format, stage, bytes, size, &reason)) {
            if (reason.empty()) std::abort();
            continue;
        }
        platform::ShaderInterface interface;
        if (!platform::readShaderInterface(format, stage, bytes, size, &interface, &reason)) {
            if (reason.empty()) std::abort();
            continue;
        }
        reason.clear();
        if (!platform::checkCompileBudget(interface.cost, &reason) && reason.empty()) std::abort();
        reason.clear();
        if (!platform::checkShaderPair(interface, interface, &reason) && reason.empty()) std::abort();
        platform::takesLightCounts(interface, interface);
    }
}
