// What the Direct3D 11 backend's files share: the headers, COM pointers and error text.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <mmsystem.h>

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

namespace platform {

template <typename T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

inline std::string hresultText(const char* what, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (HRESULT 0x%08lx)", what, static_cast<unsigned long>(result));
    return text;
}

}  // namespace platform
