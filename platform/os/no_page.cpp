// The desktop systems have no page around the program: events arrive on their own, the window's present or
// the core's pacer waits for the display, and nothing ran before the program to leave notes for its log.
#include "core/os_backend.h"

namespace platform {

bool yieldBetweenFrames(long long, bool) { return false; }

std::vector<std::string> startNotes() { return {}; }

}  // namespace platform
