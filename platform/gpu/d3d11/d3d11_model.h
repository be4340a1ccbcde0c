// A model on the Direct3D 11 device: one immutable vertex and one index buffer, the textures, and per mesh its
// draw range, cull mode and the texture it samples.
#pragma once

#include <vector>

#include "core/model/gpu_model.h"
#include "d3d11_common.h"

namespace platform {

struct D3D11Mesh {
    UINT firstIndex = 0;
    UINT indexCount = 0;
    INT baseVertex = 0;
    bool cullBackFaces = true;
    ID3D11ShaderResourceView* texture = nullptr;  // owned by the model's textures
};

struct D3D11Model {
    ComPtr<ID3D11Buffer> vertices;
    ComPtr<ID3D11Buffer> indices;
    std::vector<ComPtr<ID3D11ShaderResourceView>> textures;
    std::vector<D3D11Mesh> meshes;
};

bool createD3D11Model(ID3D11Device* device, const GpuModel& data, D3D11Model* model, std::string* reason);

}  // namespace platform
