// The body of an `Object "name" {` chunk: its parameters, `vertex` or `BVertex`, and `face`. Chunks that
// do not change what is drawn (vertexattr and unknown ones) are skipped by their braces or binary size.
#pragma once

#include <cstddef>

#include "mqo_document.h"
#include "parse_error.h"
#include "text_cursor.h"

namespace platform::mqo {

// What the file has used so far, checked against the caps in mqo_limits.h.
struct FileTotals {
    std::size_t vertices = 0;
    std::size_t faces = 0;
    std::size_t corners = 0;
};

// Reads up to and including the object's closing '}'. `materialCount` bounds the faces' M(...) indices.
bool parseObjectBody(TextCursor* cursor, int openingLine, std::size_t materialCount, FileTotals* totals,
                     MqoObject* object, ParseError* error);

}  // namespace platform::mqo
