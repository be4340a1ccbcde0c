// A model on the Direct3D 11 device: per mesh an immutable vertex and index buffer, the material part of the
// draw constants, and the texture it samples (a white texel when untextured, so the slot is never empty).
#pragma once

#include <vector>

#include "../../../shaders/shader_constants.h"
#include "../../core/model_checks.h"
#include "../../core/model_data.h"
#include "d3d11_common.h"

namespace platform {

struct D3D11Mesh {
    ComPtr<ID3D11Buffer> vertices;
    ComPtr<ID3D11Buffer> indices;
    UINT indexCount = 0;
    bool doubleSided = false;
    MeshMaterial material{};
    ID3D11ShaderResourceView* texture = nullptr;  // owned by the model's textures, or the device's white one
};

struct D3D11Model {
    std::vector<ComPtr<ID3D11ShaderResourceView>> textures;
    std::vector<D3D11Mesh> meshes;
};

bool createD3D11Model(ID3D11Device* device, const ModelData& data, ID3D11ShaderResourceView* whiteTexture,
                      D3D11Model* model, std::string* reason);

// An immutable RGBA8 texture, one level.
bool createD3D11Texture(ID3D11Device* device, int width, int height, const std::uint8_t* rgba,
                        ComPtr<ID3D11ShaderResourceView>* view, std::string* reason);

}  // namespace platform
