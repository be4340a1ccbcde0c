// The platform's log: one line per event worth knowing, each written through at once so a crash loses nothing.
// Lines start with the milliseconds since the log was opened and end as the system's text files do (CR LF on
// Windows). Never written from the frame loop.
#pragma once

#include <chrono>
#include <string>

#include "file_access.h"

namespace platform {

class LogFile {
public:
    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() { close(); }

    // Recreates the file: a link at the name is replaced, not followed; a folder or FIFO there is refused.
    // false with the reason (and nothing written, ever) when it cannot be created. The file is held for this
    // process while open: a log another running copy holds is left alone, with *heldElsewhere set.
    bool open(const std::string& path, std::string* reason, bool* heldElsewhere = nullptr);
    void close();
    bool isOpen() const { return file_.isOpen(); }

    // A line that cannot be written (a full disk) is said once on stderr, and the log stops there, so what
    // it holds is whole up to that point.
    void write(const std::string& line);
    // A line someone must see: written to the log, and also to stderr while no one can read the log (it could
    // not be made, a write failed, or its folder was deleted).
    void writeOrSay(const std::string& line);

private:
    void lost(const std::string& reason);

    OutputFile file_;
    std::string path_;
    std::chrono::steady_clock::time_point opened_{};
};

}  // namespace platform
