// Letter case in the ASCII range only: chunk names, file names and extensions compare this way whatever the
// locale, and the bytes of other scripts (UTF-8, Shift-JIS) are compared as they are.
#pragma once

#include <string_view>

namespace platform::mqo {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

constexpr bool endsWithIgnoreAsciiCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && equalsIgnoreAsciiCase(text.substr(text.size() - tail.size()), tail);
}

}  // namespace platform::mqo
