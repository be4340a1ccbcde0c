// A model's cross-references, checked once before any device sees it.
#pragma once

#include <string>

#include "model_data.h"

namespace platform {

// Mesh material and texture indices, index counts and ranges, texture sizes. false with a reason otherwise.
bool checkModelData(const ModelData& model, std::string* reason);

}  // namespace platform
