// The process environment on Windows, read wide and handed on as UTF-8: the narrow getenv would give the
// ANSI code page, in which most of the world's characters become "?".
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <map>

#include "core/os_backend.h"

namespace platform {
namespace {

std::string utf8Of(const wchar_t* wide, int length) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, &text[0], bytes, nullptr, nullptr);
    return text;
}

}  // namespace

const char* environmentValue(const char* name) {
    // Kept for the process, so that the pointer stays valid as getenv's does; read at start-up only.
    static std::map<std::string, std::string> values;
    const int nameLength = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (nameLength <= 0) return nullptr;
    std::wstring wideName(static_cast<std::size_t>(nameLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name, -1, &wideName[0], nameLength);
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) return nullptr;  // not set (an empty value still needs room for its terminator)
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), &value[0], needed);
    if (length >= needed) return nullptr;
    std::string& kept = values[name];
    kept = utf8Of(value.c_str(), static_cast<int>(length));
    return kept.c_str();
}

std::vector<std::string> environmentNames() {
    std::vector<std::string> names;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return names;
    // "NAME=value\0NAME=value\0\0"; entries starting with '=' are the per-drive folders, not variables.
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
        if (*entry == L'=') continue;
        const wchar_t* equals = wcschr(entry, L'=');
        names.push_back(utf8Of(entry, static_cast<int>(equals ? equals - entry : wcslen(entry))));
    }
    FreeEnvironmentStringsW(block);
    return names;
}

}  // namespace platform
