// The file system calls on POSIX systems (Linux, and the browser's file system): open(2) with O_NONBLOCK, so
// a FIFO never holds the open, and fstat(2) on the open descriptor, so what was opened is what was checked.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/file_access.h"

namespace platform {
namespace {

std::string systemReason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

std::string openReason(int error) {
    if (error == ENOENT || error == ENOTDIR) return file_reason::kNotFound;
    return systemReason("cannot open the file", error);
}

// NOTE: past a file size limit (ulimit -f) the system sends SIGXFSZ, which ends the process; ignored, the
// write fails with EFBIG and is reported like a full disk. Looked at for each file made, since whatever the
// process set since is seen; a handler of its own is left alone.
void ignoreFileSizeSignal() {
    struct sigaction current;
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether another process holds the regular file at the name (its lock is taken); a link is never followed.
bool heldByAnother(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened;
    const bool held = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                      ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

const char kLineEnd[] = "\n";

std::string systemMessage(int error) { return std::strerror(error); }

std::string currentFolder() {
    char folder[4096];
    return ::getcwd(folder, sizeof folder) ? std::string(folder) : std::string();
}

bool InputFile::open(const std::string& utf8Path, std::string* reason) {
    close();
    // Refused before opening, so that opening a device cannot do anything to it.
    struct stat before;
    if (::stat(utf8Path.c_str(), &before) != 0) {
        *reason = openReason(errno);
        return false;
    }
    if (!S_ISREG(before.st_mode)) {
        *reason = file_reason::kNotRegular;
        return false;
    }
    int fd;
    do fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *reason = openReason(errno);
        return false;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        *reason = file_reason::kNotRegular;
        return false;
    }
    handle_ = fd;
    size_ = static_cast<std::uint64_t>(opened.st_size);
    identity_ = {static_cast<std::uint64_t>(opened.st_dev), static_cast<std::uint64_t>(opened.st_ino)};
    return true;
}

bool InputFile::readSome(std::uint8_t* into, std::size_t count, std::size_t* got, std::string* reason) {
    ssize_t n;
    do n = ::read(static_cast<int>(handle_), into, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        *reason = systemReason("cannot read the file", errno);
        return false;
    }
    *got = static_cast<std::size_t>(n);
    return true;
}

void InputFile::close() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
    size_ = 0;
    identity_ = {};
}

bool OutputFile::create(const std::string& utf8Path, std::string* reason, bool* heldElsewhere) {
    discard();
    ignoreFileSizeSignal();
    if (heldElsewhere) {
        *heldElsewhere = heldByAnother(utf8Path);
        if (*heldElsewhere) {
            *reason = file_reason::kHeldElsewhere;
            return false;
        }
    }
    // NOTE: O_TRUNC on what is found at the name would truncate a link's target or a hard-linked file
    // elsewhere. Unlinking removes only this name; O_EXCL then fails if anything was put back meanwhile.
    struct stat found;
    if (::lstat(utf8Path.c_str(), &found) == 0) {
        if (!S_ISREG(found.st_mode) && !S_ISLNK(found.st_mode)) {
            *reason = file_reason::kNotRegular;
            return false;
        }
        if (::unlink(utf8Path.c_str()) != 0 && errno != ENOENT) {
            *reason = systemReason("cannot replace the file", errno);
            return false;
        }
    }
    int fd;
    do fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *reason = systemReason("cannot create the file", errno);
        return false;
    }
    handle_ = fd;
    path_ = utf8Path;
    if (heldElsewhere) {
        // Locked, and still the file at the name: another copy that replaced it in between holds the name.
        struct stat opened, named;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
            ::lstat(utf8Path.c_str(), &named) != 0 || !sameFile(opened, named)) {
            ::close(fd);
            handle_ = -1;
            path_.clear();
            *heldElsewhere = true;
            *reason = file_reason::kHeldElsewhere;
            return false;
        }
    }
    return true;
}

bool OutputFile::nameGone() const {
    struct stat opened;
    return handle_ != -1 && ::fstat(static_cast<int>(handle_), &opened) == 0 && opened.st_nlink == 0;
}

bool OutputFile::write(const void* data, std::size_t size, std::string* reason) {
    if (handle_ == -1) {
        *reason = "the file is not open";
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *reason = systemReason("cannot write the file", n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::close(std::string* reason) {
    if (handle_ == -1) return true;
    // NOTE: no retry on EINTR: the descriptor is released whatever close returns, and may already be reused.
    const int result = ::close(static_cast<int>(handle_));
    const int error = errno;
    handle_ = -1;
    path_.clear();
    if (result != 0 && error != EINTR) {
        *reason = systemReason("cannot close the file", error);
        return false;
    }
    return true;
}

void OutputFile::discard() {
    if (handle_ == -1) return;
    ::close(static_cast<int>(handle_));
    ::unlink(path_.c_str());
    handle_ = -1;
    path_.clear();
}

bool writeWholeFile(const std::string& utf8Path, const void* data, std::size_t size, std::string* reason) {
    struct stat found;
    if (::lstat(utf8Path.c_str(), &found) == 0 && !S_ISREG(found.st_mode) && !S_ISLNK(found.st_mode)) {
        *reason = file_reason::kNotRegular;
        return false;
    }
    const std::string temporary = utf8Path + ".partial";
    OutputFile file;
    if (!file.create(temporary, reason) || !file.write(data, size, reason)) {
        file.discard();
        return false;
    }
    if (!file.close(reason)) {
        ::unlink(temporary.c_str());
        return false;
    }
    // rename(2) replaces a link or a file at the name itself, never what a link points at.
    if (::rename(temporary.c_str(), utf8Path.c_str()) != 0) {
        *reason = systemReason("cannot rename the written file into place", errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
