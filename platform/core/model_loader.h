// Loading a model file into CPU data. The format is recognised by content, not by the file's extension.
#pragma once

#include <string>

#include "model_data.h"

namespace platform {

// Reads `path` and any textures it names (relative to its folder). On failure returns false, leaves `out`
// empty and puts a one-line reason in `reason` (with the line number where the file is at fault).
bool loadModelFile(const std::string& path, ModelData* out, std::string* reason);

}  // namespace platform
