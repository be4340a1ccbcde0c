/*
 * Walks meshes, then materials, then textures, and stops at the first inconsistency, writing the
 * reason only then. buildGpuModel indexes materials and textures without bounds checks of its own,
 * so it relies on a true result from here.
 */
#include "model_checks.h"

namespace platform {

bool checkModelData(const ModelData& model, std::string* reason) {
    for (const ModelMesh& mesh : model.meshes) {
        // The size is cast to int because comparing -1 with an unsigned size would turn it into a
        // huge number and refuse meshes without a material.
        if (mesh.materialIndex >= static_cast<int>(model.materials.size()) || mesh.materialIndex < -1) {
            *reason = "a mesh names material " + std::to_string(mesh.materialIndex) + " of " +
                      std::to_string(model.materials.size());
            return false;
        }
        if (mesh.indices.size() % 3 != 0) {
            *reason = "a mesh's index count is not a multiple of three";
            return false;
        }
        for (std::uint32_t index : mesh.indices)
            if (index >= mesh.vertices.size()) {
                *reason = "a mesh's index " + std::to_string(index) + " is past its " +
                          std::to_string(mesh.vertices.size()) + " vertices";
                return false;
            }
    }
    for (const ModelMaterial& material : model.materials)
        if (material.textureIndex >= static_cast<int>(model.textures.size()) || material.textureIndex < -1) {
            *reason = "material \"" + material.name + "\" names a missing texture";
            return false;
        }
    // The byte count is computed in size_t, as the width is cast first; a 2x3 texture needs 2 * 3
    // * 4 = 24 bytes.
    for (const ModelTexture& texture : model.textures)
        if (texture.width <= 0 || texture.height <= 0 ||
            texture.rgba.size() != static_cast<std::size_t>(texture.width) * texture.height * 4) {
            *reason = "texture " + texture.path + " holds " + std::to_string(texture.rgba.size()) + " bytes for " +
                      std::to_string(texture.width) + "x" + std::to_string(texture.height) + " pixels";
            return false;
        }
    return true;
}

}  // namespace platform
