/*
 * Builds the data and the shader text that let one plain draw stand in for several instances. One
 * function repeats geometry on the CPU and numbers each vertex by its copy; the other rewrites
 * GLSL text so the stage adds that number. They share no state, only the convention that copies
 * count from 0.
 */
#include "mesh_copies.h"

#include <string_view>

namespace platform {
namespace {

bool identifierCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool makeMeshCopies(const std::vector<ModelVertex>& vertices, const std::vector<std::uint32_t>& indices,
                    const std::vector<MeshRange>& meshes, std::uint32_t copies, MeshCopies* out) {
    *out = MeshCopies{};
    // Zero is ruled out before the division, which also avoids an overflowing product: 32 copies
    // allow 512 vertices, and 513 fail.
    if (copies == 0 || copies > 256 || vertices.empty() || vertices.size() > kMostCopiedVertices / copies) return false;
    const std::size_t count = vertices.size();
    out->vertices.reserve(count * copies);
    out->copyNumbers.reserve(count * copies);
    for (std::uint32_t k = 0; k < copies; ++k) {
        out->vertices.insert(out->vertices.end(), vertices.begin(), vertices.end());
        out->copyNumbers.insert(out->copyNumbers.end(), count, static_cast<std::uint8_t>(k));
    }
    for (const MeshRange& mesh : meshes) {
        out->firstIndex.push_back(static_cast<std::uint32_t>(out->indices.size()));
        for (std::uint32_t k = 0; k < copies; ++k) {
            // With 100 vertices, index 5 becomes 205 in copy 2.
            const auto offset = static_cast<std::uint32_t>(k * count);
            for (std::uint32_t i = mesh.firstIndex; i < mesh.firstIndex + mesh.indexCount; ++i)
                out->indices.push_back(indices[i] + offset);
        }
    }
    return true;
}

std::string readingCopyNumbers(const std::string& source) {
    static constexpr std::string_view kInstance = "gl_InstanceID";
    const std::size_t lineEnd = source.find('\n');
    if (lineEnd == std::string::npos || source.find(kCopyNumberName) != std::string::npos) return "";
    std::string out = source.substr(0, lineEnd + 1) + "in highp float " + kCopyNumberName + ";\n";
    bool replaced = false;
    std::size_t from = lineEnd + 1;
    for (std::size_t at = source.find(kInstance, from); at != std::string::npos; at = source.find(kInstance, from)) {
        const std::size_t end = at + kInstance.size();
        // The search starts past the first newline, so at - 1 is always a valid position.
        const bool whole = !identifierCharacter(source[at - 1]) &&
                           (end == source.size() || !identifierCharacter(source[end]));
        out.append(source, from, at - from);
        out += whole ? std::string("(gl_InstanceID + int(") + kCopyNumberName + "))" : std::string(kInstance);
        replaced = replaced || whole;
        // Scanning continues in the source, not the output, so the inserted gl_InstanceID is never
        // matched again.
        from = end;
    }
    out.append(source, from, std::string::npos);
    return replaced ? out : "";
}

}  // namespace platform
