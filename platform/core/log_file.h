// The platform's log: one line per event worth knowing, each flushed at once so a crash loses nothing.
// Lines start with the milliseconds since the log was opened. Never written from the frame loop.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace platform {

class LogFile {
public:
    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() { close(); }

    // Recreates the file. false (and nothing written, ever) when it cannot be created.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    void write(const std::string& line);

private:
    std::FILE* file_ = nullptr;
    std::chrono::steady_clock::time_point opened_{};
};

}  // namespace platform
