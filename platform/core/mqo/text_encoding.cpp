/*
 * Turns CP932 or doubtful UTF-8 bytes into valid UTF-8. Both converters walk the input once, and
 * whatever does not decode becomes U+FFFD instead of an error, so callers get no failure to
 * handle.
 */
#include "text_encoding.h"

#include <cstdint>

#include "shift_jis_table.h"

namespace platform::mqo {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a valid code point and does no checking. U+3042 takes the three-byte branch and gives E3
// 81 82.
void appendUtf8(char32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Joins the two lead byte ranges into consecutive table rows: 0x81 to 0x9F give 0 to 30, 0xE0 to
// 0xFC give 31 to 59. -1 means a single-byte character.
int leadIndex(std::uint8_t b) {
    if (b >= 0x81 && b <= 0x9F) return b - 0x81;
    if (b >= 0xE0 && b <= 0xFC) return b - 0xE0 + (0x9F - 0x81 + 1);
    return -1;
}

}  // namespace

std::string shiftJisToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));  // NOTE: CP932 keeps 0x5C as the backslash, not the yen sign
            continue;
        }
        const int lead = leadIndex(b);
        if (lead < 0) {
            // A zero table entry means the byte has no character.
            const std::uint16_t c = kCp932SingleByte[b];
            appendUtf8(c ? c : kReplacement, &out);
            continue;
        }
        // At the end of the input the trail is 0, which the range test below treats as a lone lead
        // byte.
        const auto trail = i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) : 0;
        if (trail < 0x40 || trail > 0xFC) {
            appendUtf8(kReplacement, &out);  // a lone lead byte; the next byte is read on its own
            continue;
        }
        const std::uint16_t c = kCp932DoubleByte[lead][trail - 0x40];
        appendUtf8(c ? c : kReplacement, &out);
        // The trail byte is consumed even when the pair has no character.
        ++i;
    }
    return out;
}

std::string sanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        int length = 0;
        char32_t c = 0;
        if (b < 0x80) {
            length = 1, c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2, c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3, c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4, c = b & 0x07;
        }
        // Bytes that cannot start a sequence left length at 0. The size test keeps the loop inside
        // the input.
        bool valid = length > 0 && i + length <= bytes.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto t = static_cast<std::uint8_t>(bytes[i + k]);
            valid = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (valid && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                      (c >= 0xD800 && c <= 0xDFFF))) {
            valid = false;
        }
        if (!valid) {
            appendUtf8(kReplacement, &out);
            // Only one byte is given up, so decoding resumes as early as possible: E3 81 41
            // becomes two U+FFFD and then "A".
            ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace platform::mqo
