/*
 * Supplies the material for meshes that name none, with the same colours and power toModelMaterial
 * gives an MqoMaterial left at its defaults.
 */
#include "model_data.h"

namespace platform {

ModelMaterial defaultModelMaterial() {
    ModelMaterial m;
    m.name = "default";
    m.diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    m.ambient = {0.6f, 0.6f, 0.6f, 1.0f};
    m.specular = {0.0f, 0.0f, 0.0f, 1.0f};
    m.emissive = {0.0f, 0.0f, 0.0f, 1.0f};
    m.power = 5.0f;
    m.doubleSided = false;
    m.vertexColors = false;
    m.textureIndex = -1;
    return m;
}

}  // namespace platform
