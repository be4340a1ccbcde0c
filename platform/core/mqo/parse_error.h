// Why a file was refused: the line it failed on (0 when no line applies) and a short reason.
#pragma once

#include <string>

namespace platform::mqo {

struct ParseError {
    int line = 0;
    std::string message;

    std::string text() const { return line > 0 ? "line " + std::to_string(line) + ": " + message : message; }
};

// Records the first failure only; always returns false so a parser can `return fail(...)`.
inline bool fail(ParseError* error, int line, std::string message) {
    if (error->message.empty()) {
        error->line = line;
        error->message = std::move(message);
    }
    return false;
}

}  // namespace platform::mqo
