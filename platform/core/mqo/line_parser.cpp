/*
 * Reads fields off one line of text by moving a cursor, pos_, along a string_view that owns
 * nothing, so the line's bytes must outlive the parser and the views it hands out. The field
 * readers skip blanks, then work on a local position and store it in pos_ only on success, so a
 * failed read costs no more than the blanks. skipGroup differs: it moves pos_ as it scans. Decimal
 * text goes through readDecimal, which is bound at compile time to std::from_chars or to
 * scanDecimal.
 */
#include "line_parser.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform::mqo {
// Marks out the longest prefix that forms a number and leaves the conversion to strtod. For
// "-.5e3x" the scan passes the sign, finds no whole digits, takes ".5", then "e3", stores -500 and
// returns the position of "x".
const char* scanDecimal(const char* first, const char* last, double* value) {
    auto digits = [&](const char* p) {
        while (p < last && *p >= '0' && *p <= '9') ++p;
        return p;
    };
    const char* p = first;
    if (p < last && *p == '-') ++p;
    const char* end = digits(p);
    bool anyDigit = end > p;
    if (end < last && *end == '.') {
        const char* fractionEnd = digits(end + 1);
        anyDigit = anyDigit || fractionEnd > end + 1;
        end = fractionEnd;
    }
    // A lone "-", "." or "-." gets this far without a digit and is refused.
    if (!anyDigit) return nullptr;
    if (end < last && (*end == 'e' || *end == 'E')) {
        const char* q = end + 1;
        if (q < last && (*q == '+' || *q == '-')) ++q;
        const char* exponentEnd = digits(q);
        if (exponentEnd > q) end = exponentEnd;  // "1e" is the number 1 followed by "e"
    }
    // strtod needs a terminated string, which the range is not. The copy also limits it to what
    // was scanned: "0x1F" yields just "0", not a hexadecimal value.
    const std::string text(first, end);
    *value = std::strtod(text.c_str(), nullptr);
    return end;
}

namespace {

// NOTE: some C++ libraries (the browser build's libc++) have std::from_chars for integers only.
const char* readDecimal(const char* first, const char* last, double* value) {
#if defined(__cpp_lib_to_chars)
    const std::from_chars_result r = std::from_chars(first, last, *value, std::chars_format::general);
    return r.ec == std::errc() ? r.ptr : nullptr;
#else
    return scanDecimal(first, last, value);
#endif
}

}  // namespace

void LineParser::skipBlanks() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
}

bool LineParser::atEnd() {
    skipBlanks();
    return pos_ >= line_.size();
}

bool LineParser::consume(char c) {
    skipBlanks();
    if (pos_ < line_.size() && line_[pos_] == c) {
        ++pos_;
        return true;
    }
    return false;
}

std::string_view LineParser::word() {
    skipBlanks();
    const std::size_t start = pos_;
    while (pos_ < line_.size()) {
        const char c = line_[pos_];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) break;
        ++pos_;
    }
    return line_.substr(start, pos_ - start);
}

bool LineParser::integer(std::int64_t* value) {
    skipBlanks();
    std::size_t p = pos_;
    bool negative = false;
    if (p < line_.size() && (line_[p] == '-' || line_[p] == '+')) negative = line_[p++] == '-';
    const std::size_t digitsStart = p;
    std::uint64_t v = 0;
    while (p < line_.size() && line_[p] >= '0' && line_[p] <= '9') {
        // Eighteen digits keep v below 10^18, so neither the multiplication nor the negation can
        // overflow 64 bits. Leading zeros count too.
        if (p - digitsStart >= 18) return false;  // past any count or index the loader accepts
        v = v * 10 + static_cast<std::uint64_t>(line_[p] - '0');
        ++p;
    }
    if (p == digitsStart) return false;
    // "3.0" where an integer belongs is a number, not an integer followed by junk.
    if (p < line_.size() && (line_[p] == '.' || line_[p] == 'e' || line_[p] == 'E')) return false;
    pos_ = p;
    *value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return true;
}

bool LineParser::number(double* value, double limit) {
    skipBlanks();
    std::size_t p = pos_;
    // std::from_chars takes no leading '+', so it is stepped over here.
    if (p < line_.size() && line_[p] == '+') ++p;
    const char* first = line_.data() + p;
    const char* last = line_.data() + line_.size();
    double v = 0;
    const char* end = readDecimal(first, last, &v);
    // from_chars can also read "inf" and "nan". NaN would slip through the limit comparison, so
    // isfinite has to be tested as well.
    if (!end || !std::isfinite(v) || std::fabs(v) > limit) return false;
    pos_ = static_cast<std::size_t>(end - line_.data());
    *value = v;
    return true;
}

bool LineParser::number(float* value, double limit) {
    double v = 0;
    if (!number(&v, limit)) return false;
    *value = static_cast<float>(v);
    return true;
}

bool LineParser::quoted(std::string_view* value) {
    skipBlanks();
    if (pos_ >= line_.size() || line_[pos_] != '"') return false;
    const std::size_t close = line_.find('"', pos_ + 1);
    if (close == std::string_view::npos) return false;
    *value = line_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    return true;
}

bool LineParser::skipGroup() {
    // Starts at 1 because the caller has already consumed the group's '('. In `1 (2) ")" 3)` the
    // depth goes 1, 2, 1, the quoted ')' is jumped over, and the last one brings it to 0.
    int depth = 1;
    while (pos_ < line_.size()) {
        const char c = line_[pos_++];
        if (c == '"') {
            const std::size_t close = line_.find('"', pos_);
            if (close == std::string_view::npos) return false;
            pos_ = close + 1;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace platform::mqo
