/*
 * Builds the wording of messages: a missing file's reason with its folder, quoted names, and
 * counts with their noun.
 */
#include "log_words.h"

#include <cstdio>

#include "file_access.h"

namespace platform {

std::string notFoundHere(const char* fileName, const std::string& reason) {
    // Only the exact not-found text gains the folder; other reasons pass through unchanged, with
    // nothing printed.
    if (reason != file_reason::kNotFound) return reason;
    const std::string folder = currentFolder();
    std::fprintf(stderr, "Point Lights: %s not found in %s (data files are read from the working folder)\n",
                 fileName, folder.c_str());
    return reason + " in " + folder;
}

std::string quoted(const char* fileName) { return std::string("\"") + (fileName ? fileName : "") + "\""; }

std::string counted(long long count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace platform
