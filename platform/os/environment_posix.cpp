// The process environment on POSIX systems (and the browser, whose page fills it from its query): bytes as
// they are, which are UTF-8 on every system the platform runs on.
#include <cstdlib>
#include <cstring>

#include "core/os_backend.h"

extern char** environ;

namespace platform {

const char* environmentValue(const char* name) { return std::getenv(name); }

std::vector<std::string> environmentNames() {
    std::vector<std::string> names;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        names.emplace_back(*entry, equals ? static_cast<std::size_t>(equals - *entry) : std::strlen(*entry));
    }
    return names;
}

}  // namespace platform
