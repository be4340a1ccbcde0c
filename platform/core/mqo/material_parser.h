// One line of a Material chunk: `"name" shader(3) col(r g b a) dif(d) ... tex("file")`. Every parameter
// may be missing (the modeller's default holds) and may come in any order; unknown ones are skipped.
#pragma once

#include <string_view>

#include "mqo_document.h"
#include "parse_error.h"

namespace platform::mqo {

bool parseMaterialLine(std::string_view line, int lineNumber, MqoMaterial* material, ParseError* error);

}  // namespace platform::mqo
