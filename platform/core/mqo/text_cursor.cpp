/*
 * Splits a byte buffer into trimmed lines and steps over raw binary between them. The position,
 * line count and remembered LF live in the cursor; the free functions classify a line or, in
 * skipBlock, drive the cursor through nested chunks. Binary must be skipped right after its header
 * line, before the next nextLine.
 */
#include "text_cursor.h"

#include <cstring>

namespace platform::mqo {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool TextCursor::nextLine(std::string_view* line) {
    if (pos_ >= size_) return false;
    const char* start = data_ + pos_;
    // The next LF is remembered: in a file without any, searching again from every line would take
    // quadratic time.
    if (nextLf_ == kNotSearched || nextLf_ < pos_) {
        // Searched again only when skipBytes or an earlier line has moved past the remembered LF.
        // With none left, size_ stands in for it.
        const void* lf = std::memchr(start, '\n', size_ - pos_);
        nextLf_ = lf ? static_cast<const char*>(lf) - data_ : size_;
    }
    std::size_t length = nextLf_ - pos_;
    std::size_t breakBytes = nextLf_ < size_ ? 1 : 0;
    // Classic Mac OS wrote lone CRs: a CR that is not the first half of a CRLF ends the line too.
    const void* cr = std::memchr(start, '\r', length);
    // In a CRLF the CR stays in the line and is trimmed as a blank.
    if (cr && static_cast<const char*>(cr) != data_ + nextLf_ - 1) {
        length = static_cast<const char*>(cr) - start;
        breakBytes = 1;
    }
    pos_ += length + breakBytes;
    ++line_;
    std::size_t begin = 0, end = length;
    while (begin < end && isBlank(start[begin])) ++begin;
    while (end > begin && isBlank(start[end - 1])) --end;
    *line = std::string_view(start + begin, end - begin);
    return true;
}

bool TextCursor::skipBytes(std::size_t count) {
    // Subtracting avoids the overflow that pos_ + count could have. On failure the position stays
    // put.
    if (count > size_ - pos_) return false;
    pos_ += count;
    return true;
}

bool opensBlock(std::string_view line) { return !line.empty() && line.back() == '{'; }

bool binaryDataSize(std::string_view line, std::size_t* size, bool* malformed) {
    *malformed = false;
    if (line.empty() || line.back() != ']') return false;
    const std::size_t open = line.rfind('[');
    if (open == std::string_view::npos) return false;
    // For `Vector 2 [24]`, open is 9 and the length 13, so this takes 2 characters from index 10:
    // "24".
    const std::string_view digits = line.substr(open + 1, line.size() - open - 2);
    std::size_t value = 0;
    if (digits.empty() || digits.size() > 12) {
        *malformed = true;
        return false;
    }
    for (char c : digits) {
        if (c < '0' || c > '9') {
            *malformed = true;
            return false;
        }
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    *size = value;
    return true;
}

bool skipBlock(TextCursor* cursor, bool* unterminated) {
    *unterminated = false;
    // The opening line already counts as one level.
    int depth = 1;
    std::string_view line;
    while (cursor->nextLine(&line)) {
        if (!line.empty() && line.front() == '}') {
            if (--depth == 0) return true;
            continue;
        }
        if (opensBlock(line)) {
            ++depth;
            continue;
        }
        std::size_t size = 0;
        bool malformed = false;
        if (binaryDataSize(line, &size, &malformed)) {
            // Leaves the loop to report the data as ended early.
            if (!cursor->skipBytes(size)) break;
        } else if (malformed) {
            return false;
        }
    }
    *unterminated = true;
    return false;
}

}  // namespace platform::mqo
