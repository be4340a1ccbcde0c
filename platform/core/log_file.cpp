/*
 * Stamps lines with the time since open() and passes them to an OutputFile, whose open state is
 * the sole sign that logging still works. A failed write closes that file, so later write() calls
 * return at once and lost() reports the failure only once.
 */
#include "log_file.h"

#include <cstdio>

namespace platform {

bool LogFile::open(const std::string& path, std::string* reason, bool* heldElsewhere) {
    close();
    path_ = path;
    opened_ = std::chrono::steady_clock::now();
    bool held = false;
    const bool created = file_.create(path, reason, &held);
    if (heldElsewhere) *heldElsewhere = held;
    return created;
}

void LogFile::close() {
    std::string reason;
    if (file_.isOpen() && !file_.close(&reason)) lost(reason);
}

void LogFile::write(const std::string& line) {
    if (!file_.isOpen()) return;
    const auto elapsed = std::chrono::steady_clock::now() - opened_;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    char stamp[32];
    // Padded to eight columns so that the lines align: 1234 is preceded by four spaces.
    std::snprintf(stamp, sizeof stamp, "%8lld ms  ", ms);
    const std::string text = stamp + line + kLineEnd;
    std::string reason;
    if (!file_.write(text.data(), text.size(), &reason)) {
        file_.close(&reason);  // what was written stays; a second reason would say nothing new
        lost(reason);
    }
}

void LogFile::writeOrSay(const std::string& line) {
    write(line);
    // Tested after write(), because that call may itself have closed the file.
    if (!file_.isOpen() || file_.nameGone()) std::fprintf(stderr, "Point Lights: %s\n", line.c_str());
}

void LogFile::lost(const std::string& reason) {
    std::fprintf(stderr, "Point Lights: cannot write %s (%s); the rest of the log is lost\n", path_.c_str(),
                 reason.c_str());
}

}  // namespace platform
