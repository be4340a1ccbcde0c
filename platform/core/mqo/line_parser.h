// Reads the fields of one line: words, integers, numbers, quoted strings and `key(...)` groups. Every read
// skips the blanks before it and leaves the parser where it stopped when it fails.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::mqo {

class LineParser {
public:
    explicit LineParser(std::string_view line) : line_(line) {}

    bool atEnd();
    bool consume(char c);
    // A run of letters, digits and '_' (possibly empty).
    std::string_view word();
    bool integer(std::int64_t* value);
    // A finite decimal number whose magnitude is at most `limit`; with or without a decimal point.
    bool number(double* value, double limit);
    bool number(float* value, double limit);
    // A string in double quotes, without the quotes. Shift-JIS trail bytes never equal '"', so the first
    // quote after the opening one closes it.
    bool quoted(std::string_view* value);
    // Skips to just after the ')' that closes the group the parser is in; quoted strings may hold ')'.
    bool skipGroup();
    std::string_view rest() const { return line_.substr(pos_); }

private:
    void skipBlanks();

    std::string_view line_;
    std::size_t pos_ = 0;
};

// The decimal number at the start of [first, last), read by hand for C++ libraries whose std::from_chars
// takes no floating point: the end of what was read, or null. Reads what from_chars reads for finite values.
const char* scanDecimal(const char* first, const char* last, double* value);

}  // namespace platform::mqo
