// Loading a model file into CPU data. The format is recognised by content, not by the file's extension:
// a Metasequoia text document ("Metasequoia Document" / "Format Text Ver 1.x"), or a .mqoz zip archive
// holding one. Textures the model names are decoded to RGBA8.
//
// A file that cannot be read as a whole is refused: nothing is returned half-built. A texture that cannot
// be read only leaves its material untextured and adds a warning. Caps on what one model may hold (vertices,
// faces, texture pixels) are in mqo/mqo_limits.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model_data.h"
#include "../mqo/mqo_limits.h"

namespace platform {

// Reads `path` (UTF-8) and any textures it names (relative to its folder). On failure returns false, leaves
// `out` empty and puts a one-line reason in `reason` (with the line number where the file is at fault).
// Problems that do not stop the load (an unreadable texture) are appended to `warnings` when given.
bool loadModelFile(const std::string& path, ModelData* out, std::string* reason,
                   std::vector<std::string>* warnings = nullptr);

struct ModelParseOptions {
    std::string baseDir;           // UTF-8 folder that texture names are relative to; empty: current folder
    bool readTextureFiles = true;  // false: only textures inside a .mqoz archive are read (fuzzing, benchmarks)
    std::size_t maxTextureBytes = mqo::kMaxTotalTextureBytes;  // read or inflated for all the model's textures
};

// The same from bytes already in memory (a document or a .mqoz archive).
bool parseModel(const std::uint8_t* bytes, std::size_t size, const ModelParseOptions& options, ModelData* out,
                std::string* reason, std::vector<std::string>* warnings = nullptr);

}  // namespace platform
