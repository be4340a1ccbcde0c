/*
 * Turns a GpuModel in host memory into immutable Direct3D 11 objects for drawing. Textures are
 * made first, then the vertex and index buffers, and last the mesh records, which look up the
 * textures by index. The two helpers report failure by returning false with a reason, and
 * createD3D11Model stops at the first one, leaving what was already made in the model for its
 * ComPtrs to release.
 */
#include "d3d11_model.h"

#include <limits>

namespace platform {
namespace {

bool createImmutableBuffer(ID3D11Device* device, UINT bindFlags, const void* data, std::size_t bytes,
                           ComPtr<ID3D11Buffer>* buffer, std::string* reason) {
    // ByteWidth is a 32-bit UINT, so a larger size would be cut by the cast below: 4294967312
    // bytes would become 16. Direct3D also refuses empty buffers, so a model without vertices or
    // indices fails here with a clear reason.
    if (bytes == 0 || bytes > std::numeric_limits<UINT>::max()) {
        *reason = "mesh buffer of " + std::to_string(bytes) + " bytes";
        return false;
    }
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = static_cast<UINT>(bytes);
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = bindFlags;
    // An immutable resource cannot be written after creation, so its contents must be handed over
    // in this call.
    D3D11_SUBRESOURCE_DATA initial = {};
    initial.pSysMem = data;
    const HRESULT result = device->CreateBuffer(&desc, &initial, buffer->ReleaseAndGetAddressOf());
    if (FAILED(result)) {
        *reason = hresultText("CreateBuffer", result);
        return false;
    }
    return true;
}

// An immutable RGBA8 texture, one level.
bool createD3D11Texture(ID3D11Device* device, int width, int height, const std::uint8_t* rgba,
                        ComPtr<ID3D11ShaderResourceView>* view, std::string* reason) {
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    D3D11_SUBRESOURCE_DATA initial = {};
    initial.pSysMem = rgba;
    // Rows are tightly packed at 4 bytes per pixel: a width of 256 gives a pitch of 1024.
    initial.SysMemPitch = static_cast<UINT>(width) * 4;
    ComPtr<ID3D11Texture2D> texture;
    HRESULT result = device->CreateTexture2D(&desc, &initial, &texture);
    if (FAILED(result)) {
        *reason = hresultText("CreateTexture2D", result);
        return false;
    }
    // A null description makes the view cover the whole texture in its own format. The view keeps
    // a reference to the texture, so the local ComPtr may go out of scope.
    result = device->CreateShaderResourceView(texture.Get(), nullptr, view->ReleaseAndGetAddressOf());
    if (FAILED(result)) {
        *reason = hresultText("CreateShaderResourceView", result);
        return false;
    }
    return true;
}

}  // namespace

// Expects a model without meshes, since mesh records are appended rather than replaced, and each
// textureIndex below the number of textures.
bool createD3D11Model(ID3D11Device* device, const GpuModel& data, D3D11Model* model, std::string* reason) {
    model->textures.resize(data.textures.size());
    for (std::size_t i = 0; i < data.textures.size(); ++i) {
        const GpuTexture& texture = data.textures[i];
        if (!createD3D11Texture(device, texture.width, texture.height, texture.rgba, &model->textures[i], reason)) {
            *reason = "texture " + texture.path + ": " + *reason;
            return false;
        }
    }
    if (!createImmutableBuffer(device, D3D11_BIND_VERTEX_BUFFER, data.vertices.data(),
                               data.vertices.size() * sizeof(ModelVertex), &model->vertices, reason) ||
        !createImmutableBuffer(device, D3D11_BIND_INDEX_BUFFER, data.indices.data(),
                               data.indices.size() * sizeof(std::uint32_t), &model->indices, reason))
        return false;
    for (const GpuMesh& mesh : data.meshes)
        model->meshes.push_back(
            D3D11Mesh{mesh.firstIndex, mesh.indexCount, mesh.baseVertex, model->textures[mesh.textureIndex].Get()});
    return true;
}

}  // namespace platform
