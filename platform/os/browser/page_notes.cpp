// What the page's start-up script found before the program ran (page_setup.js): the data files it could not
// fetch and why, one line each, for the program's log.
#include <emscripten/emscripten.h>

#include <cstdlib>

#include "core/os_backend.h"

namespace platform {
namespace {

// The lines joined by '\n', for the caller to free.
EM_JS(char*, pageProblems, (), {
    const text = (Module.dataFileProblems || []).join("\n");
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

}  // namespace

std::vector<std::string> startNotes() {
    char* text = pageProblems();
    std::vector<std::string> notes;
    std::string line;
    for (const char* at = text; at && *at; ++at) {
        if (*at != '\n') line += *at;
        if (*at == '\n' || at[1] == '\0') {
            if (!line.empty()) notes.push_back("Page: " + line);
            line.clear();
        }
    }
    std::free(text);
    return notes;
}

}  // namespace platform
