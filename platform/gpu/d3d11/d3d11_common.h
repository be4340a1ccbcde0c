// What the Direct3D 11 backend's files share: the headers, COM pointers and error text.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

namespace platform {

template <typename T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

// What the result means to a user, for the results a user may meet; null for the rest.
inline const char* hresultMeaning(HRESULT result) {
    switch (static_cast<unsigned long>(result)) {
        case 0x8007000EUL: return "out of memory";                                      // E_OUTOFMEMORY
        case 0x80070057UL: return "the driver refused the request";                     // E_INVALIDARG
        case 0x80004005UL: return "the driver gave no reason";                          // E_FAIL
        case 0x80004001UL: return "not implemented by this system";                     // E_NOTIMPL
        case 0x887A0004UL: return "the graphics device does not support it";           // DXGI_ERROR_UNSUPPORTED
        case 0x887A0005UL: return "the graphics device was removed";                    // DXGI_ERROR_DEVICE_REMOVED
        case 0x887A0006UL: return "the graphics device stopped responding";             // DXGI_ERROR_DEVICE_HUNG
        case 0x887A0007UL: return "the graphics driver was reset";                      // DXGI_ERROR_DEVICE_RESET
        case 0x887A0001UL: return "the driver refused the call";                        // DXGI_ERROR_INVALID_CALL
        case 0x887A0022UL: return "the display is not available right now";  // DXGI_ERROR_NOT_CURRENTLY_AVAILABLE
        case 0x887A002DUL: return "a Direct3D component is not installed";   // DXGI_ERROR_SDK_COMPONENT_MISSING
        case 0x887C0002UL: return "too many objects of one kind";  // D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS
        default: return nullptr;
    }
}

inline std::string hresultText(const char* what, HRESULT result) {
    const char* meaning = hresultMeaning(result);
    char text[192];
    std::snprintf(text, sizeof text, "%s failed: %s (HRESULT 0x%08lx)", what,
                  meaning ? meaning : "unknown result", static_cast<unsigned long>(result));
    return text;
}

}  // namespace platform
