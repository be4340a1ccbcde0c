// libFuzzer entry: any bytes go through the loader as a document or a .mqoz archive. Texture files are not
// read from disk (textures inside an archive are), so a run depends on the input alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/model_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ModelParseOptions options;
    options.readTextureFiles = false;
    platform::ModelData model;
    std::string reason;
    std::vector<std::string> warnings;
    const bool ok = platform::parseModel(data, size, options, &model, &reason, &warnings);
    // What the backends rely on: a refused file leaves nothing behind and gives a reason; a loaded one has
    // whole triangles whose indices name vertices of their own mesh and materials that exist.
    if (!ok && (reason.empty() || !model.meshes.empty() || !model.materials.empty())) std::abort();
    for (const platform::ModelMesh& mesh : model.meshes) {
        if (mesh.indices.size() % 3 != 0) std::abort();
        if (mesh.materialIndex < -1 || mesh.materialIndex >= static_cast<int>(model.materials.size())) std::abort();
        for (std::uint32_t index : mesh.indices) {
            if (index >= mesh.vertices.size()) std::abort();
        }
    }
    for (const platform::ModelMaterial& material : model.materials) {
        if (material.textureIndex < -1 || material.textureIndex >= static_cast<int>(model.textures.size()))
            std::abort();
    }
    for (const platform::ModelTexture& texture : model.textures) {
        if (texture.rgba.size() != std::size_t(texture.width) * texture.height * 4) std::abort();
    }
    return 0;
}
