// Clears and presents N frames in a 640x480 window the way the demo's Direct3D 11 device does (a DXGI swap
// chain of two RGBA8 buffers, DISCARD, a D24S8 depth buffer cleared each frame, Present(0, 0)), and draws
// nothing: the cost of a frame that is all Direct3D 11 and its driver.
//   PLATFORM_MAX_FRAMES=N (default 1000)   frames to present, then exit with code 0
//   PLATFORM_HEADLESS=1                    no window: clear an offscreen texture and flush instead
// Exit code 1 and a line on stderr when Direct3D 11 does not start.
#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// An unset variable counts as no match, and the comparison is exact: "1" matches "1", but "01" or
// "true" does not.
bool envIs(const char* name, const char* value) {
    const char* text = std::getenv(name);
    return text && std::strcmp(text, value) == 0;
}

// atoll gives 0 for text that does not start with a number, so unset, "abc", "0" and "-5" all end
// at 1000, while "250x" gives 250.
long long frameCount() {
    const char* text = std::getenv("PLATFORM_MAX_FRAMES");
    const long long n = text ? std::atoll(text) : 0;
    return n > 0 ? n : 1000;
}

// Returns the exit code, so a caller can report and leave in one statement. The cast matches %lx,
// as HRESULT is a signed long.
int fail(const char* what, HRESULT result) {
    std::fprintf(stderr, "d3d11_floor: %s failed (0x%08lx)\n", what, static_cast<unsigned long>(result));
    return 1;
}

HWND createWindow(HINSTANCE instance) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"d3d11_floor";
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassW(&windowClass);
    // The rectangle starts as the client area and grows by the caption and borders, so the client
    // area matches the 640x480 buffers. Its left and top can turn negative, which is why the size
    // passed below is a difference of edges.
    RECT rect = {0, 0, kWidth, kHeight};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    AdjustWindowRect(&rect, style, FALSE);
    HWND window = CreateWindowW(L"d3d11_floor", L"d3d11_floor", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    if (window) ShowWindow(window, SW_SHOW);
    return window;
}

// Shared by the offscreen colour texture and the depth buffer: a render target and a depth view
// bound together must agree in size and sample count. MipLevels is 1 because 0 would ask for a
// full mip chain.
D3D11_TEXTURE2D_DESC textureDesc(DXGI_FORMAT format, UINT bindFlags) {
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = kWidth;
    desc.Height = kHeight;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;
    return desc;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const bool headless = envIs("PLATFORM_HEADLESS", "1");
    const long long frames = frameCount();
    HWND window = headless ? nullptr : createWindow(instance);
    if (!headless && !window) return fail("CreateWindow", HRESULT_FROM_WIN32(GetLastError()));

    // Tried in order, and the first level the hardware supports is used, so a 10.0 adapter still
    // starts.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGISwapChain* swapChain = nullptr;
    ID3D11Texture2D* colorBuffer = nullptr;
    HRESULT result;
    if (headless) {
        result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, ARRAYSIZE(levels),
                                   D3D11_SDK_VERSION, &device, nullptr, &context);
        if (FAILED(result)) return fail("D3D11CreateDevice", result);
        D3D11_TEXTURE2D_DESC desc = textureDesc(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
        if (FAILED(result = device->CreateTexture2D(&desc, nullptr, &colorBuffer)))
            return fail("CreateTexture2D (colour)", result);
    } else {
        DXGI_SWAP_CHAIN_DESC desc = {};
        desc.BufferDesc.Width = kWidth;
        desc.BufferDesc.Height = kHeight;
        desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 2;
        desc.OutputWindow = window;
        desc.Windowed = TRUE;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        result = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels,
                                               ARRAYSIZE(levels), D3D11_SDK_VERSION, &desc, &swapChain, &device,
                                               nullptr, &context);
        if (FAILED(result)) return fail("D3D11CreateDeviceAndSwapChain", result);
        // GetBuffer adds a reference, so colorBuffer is released separately from the swap chain.
        // Under DISCARD, buffer 0 stands for the current back buffer after each Present, so the
        // one view made below serves every frame.
        if (FAILED(result = swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&colorBuffer))))
            return fail("IDXGISwapChain::GetBuffer", result);
    }
    ID3D11RenderTargetView* renderTarget = nullptr;
    if (FAILED(result = device->CreateRenderTargetView(colorBuffer, nullptr, &renderTarget)))
        return fail("CreateRenderTargetView", result);
    D3D11_TEXTURE2D_DESC depthDesc = textureDesc(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    ID3D11Texture2D* depthBuffer = nullptr;
    ID3D11DepthStencilView* depthStencil = nullptr;
    // The view is created only if the texture was, and result keeps the code of whichever call
    // failed.
    if (FAILED(result = device->CreateTexture2D(&depthDesc, nullptr, &depthBuffer)) ||
        FAILED(result = device->CreateDepthStencilView(depthBuffer, nullptr, &depthStencil)))
        return fail("creating the depth buffer", result);

    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (long long frame = 0; frame < frames; ++frame) {
        MSG message;
        // Empties the queue without blocking, so that the window stays responsive and a quiet
        // queue does not hold up the frame.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The clears take their views as arguments and do not depend on this binding; it is part
        // of the work each frame pays for.
        context->OMSetRenderTargets(1, &renderTarget, depthStencil);
        context->ClearRenderTargetView(renderTarget, black);
        // Only the depth half is cleared; without the stencil flag the final 0 is ignored.
        context->ClearDepthStencilView(depthStencil, D3D11_CLEAR_DEPTH, 1.0f, 0);
        // With no Present to submit the commands, Flush hands them to the GPU, without waiting for
        // it to finish. Present's sync interval of 0 does not wait for vertical blank, and success
        // codes such as DXGI_STATUS_OCCLUDED pass the FAILED test, so a covered window does not
        // end the run.
        if (headless) {
            context->Flush();
        } else if (FAILED(result = swapChain->Present(0, 0))) {
            return fail("Present", result);
        }
    }

    // Unbinds the views first, so the context no longer holds references to them when they are
    // released.
    context->ClearState();
    depthStencil->Release();
    depthBuffer->Release();
    renderTarget->Release();
    colorBuffer->Release();
    if (swapChain) swapChain->Release();
    context->Release();
    device->Release();
    // Comes after the swap chain's release, since the swap chain presents into this window.
    if (window) DestroyWindow(window);
    return 0;
}
