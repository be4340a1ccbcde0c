// The Direct3D 11 device: a DXGI swap chain of two RGBA8 buffers on the window (or, headless, an offscreen
// texture), a D24S8 depth buffer, the two constant buffers of shader_constants.h, and the contract's fixed
// render states (core/gpu_device.h, which this device follows). A pipeline is the pair's input layout and
// shaders with the key's rasterizer state; the state a submitted frame sets is pipeline, buffers, texture and
// scene. A draw's constants go where its pipeline's shaders read them: the draw constant buffer, or for shaders
// built with SHADER_INSTANCE_TABLE the table texture, a row per instance, which an instanced draw fills.
// Where the context takes constant-buffer ranges (Direct3D 11.1), the draw constants of many draws go up in one
// Map of a larger buffer, each draw binding its own entry; elsewhere each draw maps the one-draw buffer.
#include <algorithm>
#include <cstring>
#include <vector>

#include <d3d11_1.h>

#include "core/shader/dxbc_draw_block.h"
#include "core/shader/dxbc_signature.h"
#include "core/gpu_device.h"
#include "core/slot_store.h"
#include "d3d11_common.h"
#include "d3d11_model.h"

namespace platform {
namespace {

// Four bytes a pixel in the order R, G, B, A. readBack() copies rows of width * 4 bytes and relies
// on this.
constexpr DXGI_FORMAT kColorFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
constexpr DXGI_FORMAT kDepthFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
constexpr UINT kSwapChainBuffers = 2;

// platform::ModelVertex, as the shader pair's VertexInput reads it.
const D3D11_INPUT_ELEMENT_DESC kVertexLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, offsetof(ModelVertex, position), D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, offsetof(ModelVertex, normal), D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, offsetof(ModelVertex, uv), D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, offsetof(ModelVertex, color), D3D11_INPUT_PER_VERTEX_DATA, 0},
    // The instance's row in the draw table, from the second buffer (instance k reads k): the DXBC build's
    // compiler takes no SV_InstanceID. Last, and only in the layout of a shader that reads the table.
    {"DRAWINSTANCE", 0, DXGI_FORMAT_R32_SINT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1},
};

// Means that nothing is known to be bound, so the next draw's slot compares as different and gets
// bound.
constexpr std::uint32_t kNoSlot = ~0u;

// A draw's entry in the draw constant ring: a range's first constant is a multiple of 16 (256 bytes).
constexpr UINT kRangeConstants = 16;
constexpr UINT kEntryConstants =
    (sizeof(shader::DrawConstants) / 16 + kRangeConstants - 1) / kRangeConstants * kRangeConstants;
constexpr UINT kEntryBytes = kEntryConstants * 16;
// Draws per Map of the ring. A Map writes after what the frames before wrote (no overwrite), and starts the
// ring afresh (discard) where the rest is too short, so that a small frame maps none of the ring but its own.
constexpr std::uint32_t kRingEntries = 1024;

struct ShaderObject {
    ComPtr<ID3D11VertexShader> vertex;
    ComPtr<ID3D11PixelShader> pixel;
    ComPtr<ID3D11InputLayout> layout;
    std::uint32_t drawBlockEntries = 1;  // dxbcDrawBlockEntries
};

// Holds slot numbers and no references, so both shaders must still be in their slots when
// createPipeline() follows them.
struct PairObject {
    std::uint32_t vertex = 0;
    std::uint32_t pixel = 0;
};

struct PipelineObject {
    ComPtr<ID3D11InputLayout> layout;
    ComPtr<ID3D11VertexShader> vertex;
    ComPtr<ID3D11PixelShader> pixel;
    ID3D11RasterizerState* rasterizer = nullptr;  // one of the device's two
    bool readsTable = false;  // a stage reads the draw table
    bool readsBlock = false;  // a stage reads the draw constant buffer
};

class D3D11Device final : public GpuDevice {
public:
    // Also runs after a start() that failed, when releaseDeviceObjects() has already reset the
    // context and swap chain, hence the null checks.
    ~D3D11Device() override {
        if (context_) {
            // Unbinding everything drops the context's own references, and the flush lets Direct3D
            // carry out the destruction it has deferred.
            context_->ClearState();
            context_->Flush();
        }
        // DXGI does not allow a swap chain to be released while it is full screen.
        if (swapChain_) swapChain_->SetFullscreenState(FALSE, nullptr);
        // Every COM object goes before the library that made it.
        pipelines_.clear();
        shaders_.clear();
        models_.clear();
        releaseDeviceObjects();
        // Last, because each Release() above runs code inside this library.
        if (library_) FreeLibrary(library_);
    }

    bool start(const GpuStartInfo& info, std::string* reason) override {
        width_ = info.window.width;
        height_ = info.window.height;
        reporter_ = info.reporter;
        headless_ = info.headless || info.window.window == 0;
        vsync_ = info.vsync;
        if (!createDevice(reason) || !createTargets(info, reason) || !createStates(reason)) {
            releaseDeviceObjects();
            return false;
        }
        // Present(1, 0) on a window waits for the vertical blank on Windows, hardware and WARP alike (DWM
        // composes at the display's rate). NOTE: Wine presents through OpenGL swap intervals, which an X
        // server without a display (Xvfb) ignores, and its adapter poses as a hardware GPU whatever renders
        // (llvmpipe reports itself as a GeForce): under Wine the core's pacer holds the rate instead.
        presentWaits_ = !headless_ && vsync_ && !underWine();
        return true;
    }

    std::string description() const override { return description_; }
    const char* apiName() const override { return "Direct3D 11"; }
    ShaderFormat shaderFormat() const override { return ShaderFormat::Dxbc; }
    bool presentWaitsForDisplay() const override { return presentWaits_; }
    bool validating() const override { return false; }
    // Feature level 11 takes 16384 texels a side, 10.x 8192.
    int maxTextureSide() const override {
        return featureLevel_ >= D3D_FEATURE_LEVEL_11_0 ? D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION
                                                        : D3D10_REQ_TEXTURE2D_U_OR_V_DIMENSION;
    }
    bool rasterisesInSoftware() const override { return software_; }
    std::uint32_t maxInstancesPerDraw() const override { return SHADER_DRAW_INSTANCE_COUNT; }

    bool createShader(std::uint32_t slot, ShaderStage stage, const std::uint8_t* bytes, std::size_t size,
                      std::string* reason) override {
        ShaderObject shader;
        shader.drawBlockEntries = dxbcDrawBlockEntries(bytes, size);
        HRESULT result;
        if (stage == ShaderStage::Vertex) {
            result = device_->CreateVertexShader(bytes, size, nullptr, &shader.vertex);
            if (FAILED(result)) {
                *reason = hresultText("CreateVertexShader", result);
                return false;
            }
            const bool readsTable = shader.drawBlockEntries == SHADER_DRAW_INSTANCE_COUNT;
            const UINT elements = ARRAYSIZE(kVertexLayout) - (readsTable ? 0 : 1);
            result = device_->CreateInputLayout(kVertexLayout, elements, bytes, size, &shader.layout);
            if (FAILED(result)) {
                *reason = hresultText("CreateInputLayout", result) +
                          ": the shader reads inputs a model vertex (POSITION, NORMAL, TEXCOORD0, COLOR0) lacks";
                return false;
            }
        } else {
            result = device_->CreatePixelShader(bytes, size, nullptr, &shader.pixel);
            if (FAILED(result)) {
                *reason = hresultText("CreatePixelShader", result);
                return false;
            }
        }
        storeAtSlot(&shaders_, slot, std::move(shader));
        return true;
    }

    // The context holds its own reference to whatever is still bound.
    void destroyShader(std::uint32_t slot) override { shaders_[slot] = ShaderObject{}; }

    // Direct3D links the stages by register at the draw; the core matched their signatures.
    bool createPair(std::uint32_t slot, std::uint32_t vertex, std::uint32_t pixel, std::string*) override {
        storeAtSlot(&pairs_, slot, PairObject{vertex, pixel});
        return true;
    }
    void destroyPair(std::uint32_t) override {}

    bool createPipeline(std::uint32_t slot, const PipelineKey& key, std::string*) override {
        const PairObject& pair = pairs_[key.pair];
        PipelineObject pipeline;
        pipeline.layout = shaders_[pair.vertex].layout;
        pipeline.vertex = shaders_[pair.vertex].vertex;
        pipeline.pixel = shaders_[pair.pixel].pixel;
        pipeline.rasterizer = key.cullBackFaces ? rasterizer_.Get() : rasterizerDoubleSided_.Get();
        for (std::uint32_t stage : {pair.vertex, pair.pixel}) {
            pipeline.readsTable |= shaders_[stage].drawBlockEntries == SHADER_DRAW_INSTANCE_COUNT;
            pipeline.readsBlock |= shaders_[stage].drawBlockEntries == 1;
        }
        storeAtSlot(&pipelines_, slot, std::move(pipeline));
        return true;
    }
    void destroyPipeline(std::uint32_t slot) override {
        if (boundPipeline_ == slot) boundPipeline_ = kNoSlot;
        pipelines_[slot] = PipelineObject{};
    }

    bool createModel(std::uint32_t slot, const GpuModel& data, std::string* reason) override {
        D3D11Model model;
        if (!createD3D11Model(device_.Get(), data, &model, reason)) return false;
        storeAtSlot(&models_, slot, std::move(model));
        return true;
    }
    // The immediate context keeps what submitted draws use alive until they are done.
    void destroyModel(std::uint32_t slot) override {
        // As with pipelines, a new model in the same slot must not pass for the one whose buffers
        // are bound.
        if (boundModel_ == slot) boundModel_ = kNoSlot;
        boundTexture_ = nullptr;  // its address may come back with another texture
        models_[slot] = D3D11Model{};
    }

    void submit(const GpuFrame& frame) override {
        bindFrameState();
        std::uint32_t boundScene = kNoSlot;  // scene indices are the frame part's own
        ringFirstDraw_ = ringDraws_ = 0;
        for (const FramePass& pass : frame.passes) {
            if (pass.clears) {
                context_->ClearRenderTargetView(renderTarget_.Get(), pass.clearColor);
                context_->ClearDepthStencilView(depthStencil_.Get(), D3D11_CLEAR_DEPTH, pass.clearDepth, 0);
            }
            for (std::uint32_t i = pass.firstDraw; i < pass.firstDraw + pass.drawCount; ++i) {
                const FrameDraw& draw = frame.draws[i];
                if (draw.scene != boundScene) {
                    context_->UpdateSubresource(sceneConstants_.Get(), 0, nullptr, &frame.scenes[draw.scene], 0, 0);
                    boundScene = draw.scene;
                }
                if (!recordDraw(frame, i, &frame.drawConstants[draw.constants])) return;
            }
        }
    }

    bool present(const PresentRequest& request) override {
        // Has to come before Present(), because the discard swap effect leaves the back buffer's
        // contents undefined afterwards.
        if (request.captureRgba && !readBack(request.captureRgba)) return false;
        // Targets and states are bound again each frame, so nothing depends on what Present leaves bound.
        frameStateBound_ = false;
        if (headless_) {
            // Without a swap chain nothing else would push the queued commands to the GPU at the
            // end of a frame.
            context_->Flush();
            return true;
        }
        // An interval of 1 waits for the next vertical blank, 0 does not wait. Status codes such
        // as an occluded window count as success.
        const HRESULT result = swapChain_->Present(vsync_ ? 1 : 0, 0);
        return SUCCEEDED(result);
    }

private:
    // `constants`: the draw's instances' (draw.instances of them).
    bool recordDraw(const GpuFrame& frame, std::uint32_t index, const shader::DrawConstants* constants) {
        const FrameDraw& draw = frame.draws[index];
        const D3D11Model& model = models_[draw.model];
        const D3D11Mesh& mesh = model.meshes[draw.mesh];
        if (draw.pipeline != boundPipeline_) {
            const PipelineObject& pipeline = pipelines_[draw.pipeline];
            context_->IASetInputLayout(pipeline.layout.Get());
            context_->VSSetShader(pipeline.vertex.Get(), nullptr, 0);
            context_->PSSetShader(pipeline.pixel.Get(), nullptr, 0);
            context_->RSSetState(pipeline.rasterizer);
            boundPipeline_ = draw.pipeline;
        }
        if (draw.model != boundModel_) {
            const UINT stride = sizeof(ModelVertex);
            const UINT offset = 0;
            context_->IASetVertexBuffers(0, 1, model.vertices.GetAddressOf(), &stride, &offset);
            context_->IASetIndexBuffer(model.indices.Get(), DXGI_FORMAT_R32_UINT, 0);
            boundModel_ = draw.model;
        }
        if (mesh.texture != boundTexture_) {
            ID3D11ShaderResourceView* texture = mesh.texture;
            context_->PSSetShaderResources(SHADER_TEXTURE_SLOT, 1, &texture);
            boundTexture_ = mesh.texture;
        }
        const PipelineObject& pipeline = pipelines_[draw.pipeline];
        if (pipeline.readsTable) {
            // The instances' rows straight from the frame's array, into the default-usage table.
            const D3D11_BOX rows = {0, 0, 0, SHADER_DRAW_TABLE_ROW_TEXELS, draw.instances, 1};
            context_->UpdateSubresource(drawTable_.Get(), 0, &rows, constants, sizeof(shader::DrawConstants), 0);
        }
        if ((pipeline.readsBlock || !pipeline.readsTable) && ring_) {
            if ((index < ringFirstDraw_ || index - ringFirstDraw_ >= ringDraws_) && !fillRing(frame, index))
                return false;
            ID3D11Buffer* ring = ring_.Get();
            const UINT first = (ringFirstEntry_ + index - ringFirstDraw_) * kEntryConstants;
            context1_->VSSetConstantBuffers1(SHADER_DRAW_SLOT, 1, &ring, &first, &kEntryConstants);
            context1_->PSSetConstantBuffers1(SHADER_DRAW_SLOT, 1, &ring, &first, &kEntryConstants);
        } else if (pipeline.readsBlock || !pipeline.readsTable) {
            D3D11_MAPPED_SUBRESOURCE mapped;
            if (!mapForDraw(drawConstants_.Get(), "Map of the draw constants", &mapped)) return false;
            std::memcpy(mapped.pData, constants, sizeof(shader::DrawConstants));
            context_->Unmap(drawConstants_.Get(), 0);
        }
        if (draw.instances == 1)
            context_->DrawIndexed(mesh.indexCount, mesh.firstIndex, mesh.baseVertex);
        else
            context_->DrawIndexedInstanced(mesh.indexCount, draw.instances, mesh.firstIndex, mesh.baseVertex, 0);
        return true;
    }

    // Writes the block of each of the frame part's draws from `index` on, as many as the ring holds: draw
    // index + k at entry ringFirstEntry_ + k.
    bool fillRing(const GpuFrame& frame, std::uint32_t index) {
        ringDraws_ = 0;
        const std::uint32_t count = std::min<std::uint32_t>(kRingEntries, frame.draws.size() - index);
        const bool appends = ringAppends_ && ringNextEntry_ + count <= kRingEntries;
        if (!appends) ringNextEntry_ = 0;
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (!mapForDraw(ring_.Get(), "Map of the draw constant ring", &mapped,
                        appends ? D3D11_MAP_WRITE_NO_OVERWRITE : D3D11_MAP_WRITE_DISCARD))
            return false;
        auto* entries = static_cast<std::uint8_t*>(mapped.pData) + std::size_t{ringNextEntry_} * kEntryBytes;
        for (std::uint32_t k = 0; k < count; ++k) {
            const FrameDraw& draw = frame.draws[index + k];
            const PipelineObject& pipeline = pipelines_[draw.pipeline];
            if (pipeline.readsBlock || !pipeline.readsTable)
                std::memcpy(entries + k * kEntryBytes, &frame.drawConstants[draw.constants],
                            sizeof(shader::DrawConstants));
        }
        context_->Unmap(ring_.Get(), 0);
        ringFirstDraw_ = index;
        ringDraws_ = count;
        ringFirstEntry_ = ringNextEntry_;
        ringNextEntry_ += count;
        return true;
    }

    bool mapForDraw(ID3D11Resource* resource, const char* what, D3D11_MAPPED_SUBRESOURCE* mapped,
                    D3D11_MAP how = D3D11_MAP_WRITE_DISCARD) {
        const HRESULT result = context_->Map(resource, 0, how, 0, mapped);
        if (FAILED(result)) {
            reporter_->failure(hresultText(what, result) + "; the frame's other draws are left out");
            return false;
        }
        return true;
    }

    static bool underWine() { return wineVersion() != nullptr; }

    // Wine's version ("8.0") where Wine runs the program, else null: its ntdll exports what Windows' lacks.
    static const char* wineVersion() {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const auto version = ntdll ? reinterpret_cast<const char* (*)()>(
                                         reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
                                   : nullptr;
        return version ? version() : nullptr;
    }

    bool createDevice(std::string* reason) {
        library_ = LoadLibraryW(L"d3d11.dll");
        if (!library_) {
            *reason = "Direct3D 11 is not installed (cannot load d3d11.dll)";
            return false;
        }
        const auto createDevice = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
            reinterpret_cast<void*>(GetProcAddress(library_, "D3D11CreateDevice")));
        if (!createDevice) {
            *reason = "d3d11.dll has no D3D11CreateDevice";
            return false;
        }
        // vs_4_0 / ps_4_0 need feature level 10.0. WARP stands in where no hardware device comes up.
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
        HRESULT result = E_FAIL;
        for (D3D_DRIVER_TYPE driver : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
            D3D_FEATURE_LEVEL level;
            result = createDevice(nullptr, driver, nullptr, 0, levels, ARRAYSIZE(levels), D3D11_SDK_VERSION,
                                  &device_, &level, &context_);
            if (SUCCEEDED(result)) {
                featureLevel_ = level;
                software_ = driver == D3D_DRIVER_TYPE_WARP;
                break;
            }
        }
        if (FAILED(result)) {
            *reason = hresultText("D3D11CreateDevice", result);
            return false;
        }

        ComPtr<IDXGIDevice> dxgiDevice;
        ComPtr<IDXGIAdapter> adapter;
        if (FAILED(result = device_.As(&dxgiDevice)) || FAILED(result = dxgiDevice->GetAdapter(&adapter)) ||
            FAILED(result = adapter->GetParent(__uuidof(IDXGIFactory), &factory_))) {
            *reason = hresultText("finding the DXGI factory", result);
            return false;
        }
        DXGI_ADAPTER_DESC adapterDesc = {};
        adapter->GetDesc(&adapterDesc);

        char name[128] = {};
        WideCharToMultiByte(CP_UTF8, 0, adapterDesc.Description, -1, name, sizeof name - 1, nullptr, nullptr);
        char text[320];
        const unsigned level = static_cast<unsigned>(featureLevel_);
        std::snprintf(text, sizeof text, "Direct3D 11: %s, feature level %u.%u", name, (level >> 12) & 0xF,
                      (level >> 8) & 0xF);
        description_ = text;
        // NOTE: Wine's adapter is one it makes up from the GL or Vulkan driver below (llvmpipe shows as a
        // GeForce): say whose name it is, so that the log does not claim a GPU that is not there.
        if (const char* wine = wineVersion())
            description_ += std::string(" (Direct3D translated by Wine ") + wine +
                            "; the adapter's name is Wine's, not the renderer's)";
        return true;
    }

    // Makes the colour target, its depth buffer and the staging copy, in that order and at one
    // size. Windowed and headless differ only in where the colour texture comes from; the code
    // after the branch treats both alike.
    bool createTargets(const GpuStartInfo& info, std::string* reason) {
        HRESULT result;
        ComPtr<ID3D11Texture2D> colorBuffer;
        if (headless_) {
            D3D11_TEXTURE2D_DESC desc = textureDesc(kColorFormat, D3D11_BIND_RENDER_TARGET);
            if (FAILED(result = device_->CreateTexture2D(&desc, nullptr, &colorBuffer))) {
                *reason = hresultText("creating the offscreen image", result);
                return false;
            }
        } else {
            DXGI_SWAP_CHAIN_DESC desc = {};
            desc.BufferDesc.Width = static_cast<UINT>(width_);
            desc.BufferDesc.Height = static_cast<UINT>(height_);
            desc.BufferDesc.Format = kColorFormat;
            desc.SampleDesc.Count = 1;
            desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
            desc.BufferCount = kSwapChainBuffers;
            desc.OutputWindow = reinterpret_cast<HWND>(info.window.window);
            desc.Windowed = TRUE;
            desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
            if (FAILED(result = factory_->CreateSwapChain(device_.Get(), &desc, &swapChain_))) {
                *reason = hresultText("CreateSwapChain", result);
                return false;
            }
            // The window keeps its fixed size: no Alt+Enter switch behind the platform's back.
            factory_->MakeWindowAssociation(desc.OutputWindow, DXGI_MWA_NO_ALT_ENTER);
            // Under the discard swap effect buffer 0 is the current back buffer in each frame, so
            // one view made here serves for the device's whole life.
            if (FAILED(result = swapChain_->GetBuffer(0, __uuidof(ID3D11Texture2D), &colorBuffer))) {
                *reason = hresultText("IDXGISwapChain::GetBuffer", result);
                return false;
            }
        }
        // Kept besides the view because readBack() copies from the texture itself.
        colorBuffer_ = colorBuffer;
        if (FAILED(result = device_->CreateRenderTargetView(colorBuffer.Get(), nullptr, &renderTarget_))) {
            *reason = hresultText("CreateRenderTargetView", result);
            return false;
        }

        D3D11_TEXTURE2D_DESC depthDesc = textureDesc(kDepthFormat, D3D11_BIND_DEPTH_STENCIL);
        ComPtr<ID3D11Texture2D> depthBuffer;
        if (FAILED(result = device_->CreateTexture2D(&depthDesc, nullptr, &depthBuffer)) ||
            FAILED(result = device_->CreateDepthStencilView(depthBuffer.Get(), nullptr, &depthStencil_))) {
            *reason = hresultText("creating the depth buffer", result);
            return false;
        }

        // Made once: reading a frame back allocates nothing.
        D3D11_TEXTURE2D_DESC stagingDesc = textureDesc(kColorFormat, 0);
        // A staging texture cannot be bound to the pipeline, hence the bind flags of 0. Size and
        // format repeat the colour target's, because CopyResource() demands a match.
        stagingDesc.Usage = D3D11_USAGE_STAGING;
        stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        if (FAILED(result = device_->CreateTexture2D(&stagingDesc, nullptr, &staging_))) {
            *reason = hresultText("creating the read-back image", result);
            return false;
        }
        return true;
    }

    bool createStates(std::string* reason) {
        HRESULT result;
        D3D11_RASTERIZER_DESC raster = {};
        raster.FillMode = D3D11_FILL_SOLID;
        raster.CullMode = D3D11_CULL_BACK;
        raster.FrontCounterClockwise = FALSE;  // clockwise triangles face the viewer
        raster.DepthClipEnable = TRUE;
        if (FAILED(result = device_->CreateRasterizerState(&raster, &rasterizer_))) {
            *reason = hresultText("CreateRasterizerState", result);
            return false;
        }
        raster.CullMode = D3D11_CULL_NONE;
        if (FAILED(result = device_->CreateRasterizerState(&raster, &rasterizerDoubleSided_))) {
            *reason = hresultText("CreateRasterizerState", result);
            return false;
        }

        D3D11_DEPTH_STENCIL_DESC depth = {};
        depth.DepthEnable = TRUE;
        depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
        depth.DepthFunc = D3D11_COMPARISON_LESS;
        depth.StencilEnable = FALSE;
        if (FAILED(result = device_->CreateDepthStencilState(&depth, &depthState_))) {
            *reason = hresultText("CreateDepthStencilState", result);
            return false;
        }

        // The contract's one sampler: linear, wrapping, one level.
        D3D11_SAMPLER_DESC sampler = {};
        sampler.Filter = D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
        sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
        sampler.MaxLOD = D3D11_FLOAT32_MAX;
        if (FAILED(result = device_->CreateSamplerState(&sampler, &sampler_))) {
            *reason = hresultText("CreateSamplerState", result);
            return false;
        }

        if (!createConstantBuffer(sizeof(shader::SceneConstants), D3D11_USAGE_DEFAULT, &sceneConstants_, reason) ||
            !createConstantBuffer(sizeof(shader::DrawConstants), D3D11_USAGE_DYNAMIC, &drawConstants_, reason))
            return false;
        createRing();
        return createDrawTable(reason);
    }

    // The ring where the context binds constant-buffer ranges; without it the device still runs, a Map per
    // draw, and the log says why.
    void createRing() {
        std::string without;
        D3D11_FEATURE_DATA_D3D11_OPTIONS options = {};
        HRESULT result;
        if (FAILED(result = context_.As(&context1_)))
            without = hresultText("the Direct3D 11.1 context", result);
        else if (FAILED(result = device_->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &options, sizeof options)))
            without = hresultText("CheckFeatureSupport", result);
        else if (!options.ConstantBufferOffsetting)
            without = "the device binds no constant-buffer ranges";
        else
            createConstantBuffer(std::size_t{kRingEntries} * kEntryBytes, D3D11_USAGE_DYNAMIC, &ring_, &without);
        if (!without.empty()) {
            ring_.Reset();
            context1_.Reset();
            description_ += "; draw constants mapped per draw (" + without + ")";
        } else {
            ringAppends_ = options.MapNoOverwriteOnDynamicConstantBuffer;
            description_ += "; draw constants mapped per frame part";
        }
    }

    // The draw table (a row of SHADER_DRAW_TABLE_ROW_TEXELS float4 texels per instance) and the instance
    // numbers 0, 1, ... that the layout's DRAWINSTANCE reads per instance.
    bool createDrawTable(std::string* reason) {
        static_assert(sizeof(shader::DrawConstants) == SHADER_DRAW_TABLE_ROW_TEXELS * 16, "a row is one draw's");
        D3D11_TEXTURE2D_DESC table = {};
        table.Width = SHADER_DRAW_TABLE_ROW_TEXELS;
        table.Height = SHADER_DRAW_INSTANCE_COUNT;
        table.MipLevels = 1;
        table.ArraySize = 1;
        table.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        table.SampleDesc.Count = 1;
        table.Usage = D3D11_USAGE_DEFAULT;
        table.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        HRESULT result;
        if (FAILED(result = device_->CreateTexture2D(&table, nullptr, &drawTable_)) ||
            FAILED(result = device_->CreateShaderResourceView(drawTable_.Get(), nullptr, &drawTableView_))) {
            *reason = hresultText("creating the draw table", result);
            return false;
        }
        std::int32_t numbers[SHADER_DRAW_INSTANCE_COUNT];
        for (std::int32_t k = 0; k < SHADER_DRAW_INSTANCE_COUNT; ++k) numbers[k] = k;
        D3D11_BUFFER_DESC desc = {};
        desc.ByteWidth = sizeof numbers;
        desc.Usage = D3D11_USAGE_IMMUTABLE;
        desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        const D3D11_SUBRESOURCE_DATA data = {numbers, 0, 0};
        if (FAILED(result = device_->CreateBuffer(&desc, &data, &instanceNumbers_))) {
            *reason = hresultText("creating the instance numbers", result);
            return false;
        }
        return true;
    }

    // Direct3D requires a constant buffer's size to be a multiple of 16 bytes, so the structs
    // passed here by size have to be padded to that.
    bool createConstantBuffer(std::size_t bytes, D3D11_USAGE usage, ComPtr<ID3D11Buffer>* buffer,
                              std::string* reason) {
        D3D11_BUFFER_DESC desc = {};
        desc.ByteWidth = static_cast<UINT>(bytes);
        desc.Usage = usage;
        desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        // A dynamic buffer must have CPU write access, and a default one must not ask for it.
        desc.CPUAccessFlags = usage == D3D11_USAGE_DYNAMIC ? D3D11_CPU_ACCESS_WRITE : 0;
        const HRESULT result = device_->CreateBuffer(&desc, nullptr, buffer->ReleaseAndGetAddressOf());
        if (FAILED(result)) {
            *reason = hresultText("creating a constant buffer", result);
            return false;
        }
        return true;
    }

    // Describes a texture of the target's size with one level and one sample. Valid once start()
    // has stored the width and height; callers adjust the usage where the default does not suit.
    D3D11_TEXTURE2D_DESC textureDesc(DXGI_FORMAT format, UINT bindFlags) const {
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = static_cast<UINT>(width_);
        desc.Height = static_cast<UINT>(height_);
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = format;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = bindFlags;
        return desc;
    }

    // Targets, viewport and the states every draw shares, once per frame.
    void bindFrameState() {
        if (frameStateBound_) return;
        context_->OMSetRenderTargets(1, renderTarget_.GetAddressOf(), depthStencil_.Get());
        D3D11_VIEWPORT viewport = {0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_), 0.0f, 1.0f};
        context_->RSSetViewports(1, &viewport);
        context_->RSSetState(rasterizer_.Get());
        context_->OMSetDepthStencilState(depthState_.Get(), 0);
        context_->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
        context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        ID3D11Buffer* constants[2] = {sceneConstants_.Get(), drawConstants_.Get()};
        static_assert(SHADER_DRAW_SLOT == SHADER_SCENE_SLOT + 1, "the constant buffers are bound as a pair");
        context_->VSSetConstantBuffers(SHADER_SCENE_SLOT, 2, constants);
        context_->PSSetConstantBuffers(SHADER_SCENE_SLOT, 2, constants);
        context_->PSSetSamplers(SHADER_TEXTURE_SLOT, 1, sampler_.GetAddressOf());
        context_->VSSetShaderResources(SHADER_DRAW_TABLE_SLOT, 1, drawTableView_.GetAddressOf());
        context_->PSSetShaderResources(SHADER_DRAW_TABLE_SLOT, 1, drawTableView_.GetAddressOf());
        const UINT stride = sizeof(std::int32_t);
        const UINT offset = 0;
        context_->IASetVertexBuffers(1, 1, instanceNumbers_.GetAddressOf(), &stride, &offset);
        boundPipeline_ = boundModel_ = kNoSlot;
        boundTexture_ = nullptr;
        frameStateBound_ = true;
    }

    bool readBack(std::uint8_t* rgba) {
        context_->CopyResource(staging_.Get(), colorBuffer_.Get());
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (const HRESULT result = context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped); FAILED(result)) {
            reporter_->failure(hresultText("Map of the captured frame", result));
            return false;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
        for (int row = 0; row < height_; ++row)
            std::memcpy(rgba + row * rowBytes, static_cast<const std::uint8_t*>(mapped.pData) + row * mapped.RowPitch,
                        rowBytes);
        context_->Unmap(staging_.Get(), 0);
        return true;
    }

    void releaseDeviceObjects() {
        sampler_.Reset();
        depthState_.Reset();
        rasterizerDoubleSided_.Reset();
        rasterizer_.Reset();
        instanceNumbers_.Reset();
        drawTableView_.Reset();
        drawTable_.Reset();
        ring_.Reset();
        drawConstants_.Reset();
        sceneConstants_.Reset();
        staging_.Reset();
        depthStencil_.Reset();
        renderTarget_.Reset();
        colorBuffer_.Reset();
        swapChain_.Reset();
        factory_.Reset();
        context1_.Reset();
        context_.Reset();
        device_.Reset();
    }

    HMODULE library_ = nullptr;
    GpuReporter* reporter_ = nullptr;
    bool software_ = false;  // WARP
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<ID3D11DeviceContext1> context1_;  // with the ring only
    ComPtr<IDXGIFactory> factory_;
    ComPtr<IDXGISwapChain> swapChain_;
    ComPtr<ID3D11Texture2D> colorBuffer_;
    ComPtr<ID3D11RenderTargetView> renderTarget_;
    ComPtr<ID3D11DepthStencilView> depthStencil_;
    ComPtr<ID3D11Texture2D> staging_;
    ComPtr<ID3D11Buffer> sceneConstants_;
    ComPtr<ID3D11Buffer> drawConstants_;
    ComPtr<ID3D11Buffer> ring_;  // null: each draw maps drawConstants_
    ComPtr<ID3D11Texture2D> drawTable_;
    ComPtr<ID3D11ShaderResourceView> drawTableView_;
    ComPtr<ID3D11Buffer> instanceNumbers_;
    ComPtr<ID3D11RasterizerState> rasterizer_;
    ComPtr<ID3D11RasterizerState> rasterizerDoubleSided_;
    ComPtr<ID3D11DepthStencilState> depthState_;
    ComPtr<ID3D11SamplerState> sampler_;

    // At the core's slots.
    std::vector<ShaderObject> shaders_;
    std::vector<PairObject> pairs_;
    std::vector<PipelineObject> pipelines_;
    std::vector<D3D11Model> models_;
    // What the context has bound since the frame's state was set.
    std::uint32_t boundPipeline_ = kNoSlot;
    std::uint32_t boundModel_ = kNoSlot;
    ID3D11ShaderResourceView* boundTexture_ = nullptr;
    // The frame part's draws whose blocks the ring holds: ringDraws_ of them from ringFirstDraw_.
    std::uint32_t ringFirstDraw_ = 0;
    std::uint32_t ringDraws_ = 0;
    std::uint32_t ringFirstEntry_ = 0;  // the entry of ringFirstDraw_
    std::uint32_t ringNextEntry_ = 0;   // where the next Map writes, when it appends
    bool ringAppends_ = false;  // the device maps a dynamic constant buffer without overwriting

    D3D_FEATURE_LEVEL featureLevel_ = D3D_FEATURE_LEVEL_10_0;
    std::string description_ = "Direct3D 11";
    int width_ = 0;
    int height_ = 0;
    bool headless_ = false;
    bool vsync_ = true;
    // True from a frame's first submit() until present(); while it holds, the three bound* members
    // above can be trusted.
    bool frameStateBound_ = false;
    bool presentWaits_ = false;
};

}  // namespace

// Returns a device that has not been started: start() must succeed before anything is created or
// drawn with it.
std::unique_ptr<GpuDevice> createNativeGpuDevice() { return std::make_unique<D3D11Device>(); }

}  // namespace platform
