#include "log_file.h"

namespace platform {

bool LogFile::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "w");
    opened_ = std::chrono::steady_clock::now();
    return file_ != nullptr;
}

void LogFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void LogFile::write(const std::string& line) {
    if (!file_) return;
    const auto elapsed = std::chrono::steady_clock::now() - opened_;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    std::fprintf(file_, "%8lld ms  %s\n", ms, line.c_str());
    std::fflush(file_);
}

}  // namespace platform
