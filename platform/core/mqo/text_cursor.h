// Walks a Metasequoia document line by line, counting lines for error messages. Binary chunk data (a header
// ending in `[size]`) is stepped over by its byte count, since it may hold any byte, line breaks included.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::mqo {

class TextCursor {
public:
    TextCursor(const char* data, std::size_t size) : data_(data), size_(size) {}

    // The next line without its line break (LF, CRLF or a lone CR), blanks trimmed at both ends. False at the end.
    bool nextLine(std::string_view* line);
    // The number of the line last returned, counting from 1.
    int lineNumber() const { return line_; }
    // Steps over raw bytes that follow the last line returned. False when fewer remain.
    bool skipBytes(std::size_t count);
    const char* position() const { return data_ + pos_; }
    std::size_t remaining() const { return size_ - pos_; }

private:
    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    static constexpr std::size_t kNotSearched = ~std::size_t(0);
    std::size_t nextLf_ = kNotSearched;  // where the next LF is at or after pos_; size_ when there is none
    int line_ = 0;
};

// A line that opens a multi-line chunk ends in '{' (`face 12 {`, and also `face 12{`).
bool opensBlock(std::string_view line);
// A line that ends in `[size]` is followed by that many bytes of binary data. False when it does not, and
// sets *malformed when the brackets are there but the size is not a number.
bool binaryDataSize(std::string_view line, std::size_t* size, bool* malformed);
// Skips the rest of a chunk whose opening line was just read: nested chunks and binary data included.
// Returns false, with *unterminated set, when the data ends first; also false on a malformed binary size.
bool skipBlock(TextCursor* cursor, bool* unterminated);

}  // namespace platform::mqo
