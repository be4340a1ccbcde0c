#include "../model_loader.h"

namespace platform {

// Placeholder until the Metasequoia loader lands.
bool loadModelFile(const std::string&, ModelData* out, std::string* reason) {
    *out = ModelData{};
    *reason = "model loading is not built";
    return false;
}

}  // namespace platform
