// GLSL ES 3.00 source with the browser build's header line. The checks keep anything but plain shader text
// of the right stage away from the WebGL compiler: a binary file, the other stage, another GLSL version.
#include <cstdio>

#include "shader_blob.h"

namespace platform {
namespace {

// Holds no line break, so checkGlslBlob looks at the character after it separately: "#version 300
// es1" would otherwise pass on its first fifteen characters.
constexpr std::string_view kVersionLine = "#version 300 es";

// Borrows the caller's bytes without copying, so the view, and what glslSource cuts from it, lasts
// only as long as that buffer.
std::string_view asText(const std::uint8_t* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

// GLSL ES source is ASCII: the printable characters, tab and the line breaks.
bool isSourceByte(std::uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string_view glslSource(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text = asText(bytes, size);
    const std::size_t lineEnd = text.find('\n');
    return lineEnd == std::string_view::npos ? std::string_view{} : text.substr(lineEnd + 1);
}

bool checkGlslBlob(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, std::string* reason) {
    // Asked first so that a file of another format is named as such in the reason, rather than
    // reported as lacking the header.
    const std::string foreign = foreignShaderFormat(ShaderFormat::GlslEs, bytes, size);
    if (!foreign.empty()) {
        *reason = "not GLSL ES: " + foreign;
        return false;
    }
    const std::string_view text = asText(bytes, size);
    // substr clamps to the text's end, so a file shorter than the prefix simply compares unequal.
    if (text.substr(0, kGlslHeaderPrefix.size()) != kGlslHeaderPrefix) {
        *reason = "not GLSL ES: no Point Lights GLSL header line";
        return false;
    }
    const std::size_t lineEnd = text.find('\n');
    if (lineEnd == std::string_view::npos) {
        *reason = "malformed GLSL ES: the header line does not end";
        return false;
    }
    // The name is everything up to the '\n', compared exactly; a header ending in "\r\n" gives
    // "vertex\r" and is refused.
    const std::string_view named = text.substr(kGlslHeaderPrefix.size(), lineEnd - kGlslHeaderPrefix.size());
    if (named != "vertex" && named != "pixel") {
        *reason = "malformed GLSL ES: the header names no stage";
        return false;
    }
    if (named != shaderStageName(stage)) {
        *reason = "wrong stage: the file holds a " + std::string(named) + " shader, not a " +
                  shaderStageName(stage) + " shader";
        return false;
    }
    // The header line has already been matched to known text, so the scan begins at the source;
    // offsets in the reason still count from the file's start.
    for (std::size_t at = lineEnd + 1; at < size; ++at) {
        if (!isSourceByte(bytes[at])) {
            char what[96];
            std::snprintf(what, sizeof what, "malformed GLSL ES: byte 0x%02X at offset %zu is not source text",
                          bytes[at], at);
            *reason = what;
            return false;
        }
    }
    const std::string_view source = glslSource(bytes, size);
    if (source.substr(0, kVersionLine.size()) != kVersionLine ||
        (source.size() > kVersionLine.size() && source[kVersionLine.size()] != '\n' &&
         source[kVersionLine.size()] != '\r')) {
        *reason = "not GLSL ES 3.00: the source does not open with \"#version 300 es\"";
        return false;
    }
    return true;
}

}  // namespace platform
