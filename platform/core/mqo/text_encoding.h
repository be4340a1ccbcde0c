// Names and file names in a Metasequoia file come in the writer's code page: CP932 (Shift-JIS) unless the
// file says UTF-8. Everything the loader hands on is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace platform::mqo {

enum class TextEncoding { ShiftJis, Utf8 };

// Bytes that do not decode become U+FFFD, so the result is always valid UTF-8.
std::string shiftJisToUtf8(std::string_view bytes);
std::string sanitizeUtf8(std::string_view bytes);

inline std::string toUtf8(std::string_view bytes, TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? sanitizeUtf8(bytes) : shiftJisToUtf8(bytes);
}

}  // namespace platform::mqo
