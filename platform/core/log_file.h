// The platform's log: one line per event worth knowing, each written through at once so a crash loses nothing.
// Lines start with the milliseconds since the log was opened. Never written from the frame loop.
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
    // false with the reason (and nothing written, ever) when it cannot be created.
    bool open(const std::string& path, std::string* reason);
    void close();
    bool isOpen() const { return file_.isOpen(); }

    // A line that cannot be written (a full disk) is said once on stderr, and the log stops there, so what
    // it holds is whole up to that point.
    void write(const std::string& line);

private:
    void lost(const std::string& reason);

    OutputFile file_;
    std::string path_;
    std::chrono::steady_clock::time_point opened_{};
};

}  // namespace platform
