// Files by UTF-8 name (std::filesystem::u8path, so non-ASCII names open on Windows too), opened so that what
// sits at a name cannot make the platform block or write somewhere else.
//
// Reading: only a regular file is read. A folder, FIFO, device or socket is refused with "not a regular
// file", checked before opening and again on the open handle, and the open itself never waits, so a FIFO
// swapped in between the two is refused too. Writing: the file is made afresh with exclusive creation; a
// regular file or symbolic link already at the name is removed first (a link's target is never touched),
// anything else there is refused. Every failure comes back as a short reason for the log, worded the same
// for every kind of load. The system calls are in os/files_posix.cpp and os/files_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Which file a name led to: two names with one identity are one file (links, "a/../b", letter case where the
// file system ignores it).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator<(const FileIdentity& other) const {
        return volume != other.volume ? volume < other.volume : index < other.index;
    }
};

class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { close(); }

    // An existing regular file; false with a reason otherwise.
    bool open(const std::string& utf8Path, std::string* reason);
    std::uint64_t size() const { return size_; }
    FileIdentity identity() const { return identity_; }
    // The whole file; one larger than maxBytes is refused before a byte of it is read.
    bool readAll(std::size_t maxBytes, std::vector<std::uint8_t>* out, std::string* reason);
    void close();

private:
    bool readSome(std::uint8_t* into, std::size_t count, std::size_t* got, std::string* reason);

    std::intptr_t handle_ = -1;
    std::uint64_t size_ = 0;
    FileIdentity identity_{};
};

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    bool create(const std::string& utf8Path, std::string* reason);
    bool isOpen() const { return handle_ != -1; }
    // All of it, or false with the reason (a full disk, a file size limit).
    bool write(const void* data, std::size_t size, std::string* reason);
    // false when the system reports at the close that written data was lost.
    bool close(std::string* reason);
    // Closes and removes a file that could not be written whole.
    void discard();

private:
    std::intptr_t handle_ = -1;
    std::string path_;
};

// The whole regular file at the name, at most maxBytes.
bool readWholeFile(const std::string& utf8Path, std::size_t maxBytes, std::vector<std::uint8_t>* out,
                   std::string* reason);

// "16 MiB", "256 KiB" or "100 bytes": sizes in reasons.
std::string byteCountText(std::uint64_t bytes);

// Reasons shared by the system files, so that one cause reads the same on every system.
namespace file_reason {
constexpr const char* kNotFound = "file not found";
constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kChanged = "the file changed while it was read";
std::string tooLarge(std::size_t maxBytes);
}  // namespace file_reason

}  // namespace platform
