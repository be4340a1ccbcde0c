// Files by UTF-8 name (std::filesystem::u8path, so non-ASCII names open on Windows too), opened so that what
// sits at a name cannot make the platform block or write somewhere else.
//
// Reading: only a regular file is read. A folder, FIFO, device or socket is refused with "not a regular
// file", checked before opening and again on the open handle, and the open itself never waits, so a FIFO
// swapped in between the two is refused too. Writing: the file is made afresh with exclusive creation; a
// regular file or symbolic link already at the name is removed first (a link's target is never touched),
// anything else there is refused. A write past a file size limit fails with its reason (the system's
// signal for it is ignored), as on a full disk. Every failure comes back as a short reason for the log,
// worded the same for every kind of load. The system calls are in os/files_posix.cpp and os/files_win32.cpp.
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

    // With heldElsewhere given, the file is also held for this process alone while it is open (a lock on
    // POSIX, a share mode on Windows), and a file at the name that another process holds so is left as it
    // is: false with *heldElsewhere set.
    bool create(const std::string& utf8Path, std::string* reason, bool* heldElsewhere = nullptr);
    bool isOpen() const { return handle_ != -1; }
    // Whether the open file has lost its name (its folder was deleted), so that nobody will read it.
    bool nameGone() const;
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

// All of data at the name, or nothing: written under a temporary name beside it, then renamed over it, so that
// a failed write (a full disk, a size limit, a crash) leaves no partial file at the name. What is at the name
// is replaced as OutputFile::create replaces it.
bool writeWholeFile(const std::string& utf8Path, const void* data, std::size_t size, std::string* reason);

// The folder and any missing parents; false with the system's reason.
bool createFolders(const std::string& utf8Path, std::string* reason);

// The system's message for one of its error numbers (errno, or GetLastError's on Windows), in UTF-8.
std::string systemMessage(int error);

// The working folder as UTF-8 ("" when the system cannot tell), for messages that name it.
std::string currentFolder();

// The line end of the system's text files: CR LF on Windows, LF elsewhere.
extern const char kLineEnd[];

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
constexpr const char* kHeldElsewhere = "another copy of the program holds it";
std::string tooLarge(std::size_t maxBytes);
}  // namespace file_reason

}  // namespace platform
