#include "line_parser.h"

#include <charconv>
#include <cmath>

namespace platform::mqo {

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
    if (p < line_.size() && line_[p] == '+') ++p;
    const char* first = line_.data() + p;
    const char* last = line_.data() + line_.size();
    double v = 0;
    const std::from_chars_result r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v) || std::fabs(v) > limit) return false;
    pos_ = static_cast<std::size_t>(r.ptr - line_.data());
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

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace platform::mqo
