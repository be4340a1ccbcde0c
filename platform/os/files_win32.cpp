// The file system calls on Windows: wide-character names made from UTF-8, GetFileType on the open handle so
// that a pipe or a device (CON, COM1, a named pipe) is never read, and CREATE_NEW for every file written.
#include <windows.h>

#include <filesystem>

#include "core/file_access.h"

namespace platform {
namespace {

// Empty for a name that is not UTF-8: no file has it.
std::wstring wideName(const std::string& utf8Path) {
    try {
        return std::filesystem::u8path(utf8Path).wstring();
    } catch (const std::exception&) {
        return std::wstring();
    }
}

// Converts in two calls: the first, with no buffer, only asks for the byte count, the second fills
// a string of that size. The length is passed explicitly, so no terminator is counted or copied.
// One wide character can need several bytes: U+00E9 has length 1 here and gives 2 bytes.
std::string utf8Of(const wchar_t* wide, int length) {
    if (length <= 0) return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, &text[0], bytes, nullptr, nullptr);
    return text;
}

// The system's message in UTF-8, as every line of the log is.
std::string systemReason(const char* what, DWORD error) {
    wchar_t text[256] = L"";
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text, 256, nullptr);
    std::string message = utf8Of(text, static_cast<int>(length));
    // System messages end in a full stop and a line break, which would split a log line. "Access
    // is denied.\r\n" loses three characters from its end and becomes "Access is denied".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "system error " + std::to_string(error);
    return std::string(what) + ": " + message;
}

// These codes all mean that nothing exists at the name. The open calls turn them into kNotFound,
// and create() treats them as a successful removal, since the file may vanish between its check
// and its delete.
bool isNotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH;
}

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

const char kLineEnd[] = "\r\n";

std::string systemMessage(int error) {
    const std::string said = systemReason("", static_cast<DWORD>(error));
    return said.substr(2);  // after the empty what's ": "
}

std::string currentFolder() {
    wchar_t folder[32768];
    const DWORD length = GetCurrentDirectoryW(32768, folder);
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed, terminator included. Zero and anything from 32768 up are therefore failures, and
    // give an empty string.
    return length > 0 && length < 32768 ? utf8Of(folder, static_cast<int>(length)) : std::string();
}

// Closes what was open first, so a failed open leaves the object closed with size 0. The members
// are set only after every check has passed.
bool InputFile::open(const std::string& utf8Path, std::string* reason) {
    close();
    const std::wstring name = wideName(utf8Path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        *reason = isNotFound(error) ? file_reason::kNotFound : systemReason("cannot open the file", error);
        return false;
    }
    // Tested by name before opening, because CreateFileW without FILE_FLAG_BACKUP_SEMANTICS
    // refuses a folder with an access error, which would hide the real reason.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        *reason = file_reason::kNotRegular;
        return false;
    }
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        *reason = isNotFound(error) ? file_reason::kNotFound : systemReason("cannot open the file", error);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    // The name may have come to mean something else since the attributes were read, so the type is
    // checked again on the handle itself. The same chain fills info and size, which are valid only
    // if every call in it succeeds.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        *reason = file_reason::kNotRegular;
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    // Volume serial number plus the 64-bit file index, so two different paths to one file compare
    // equal. High half 1 and low half 5 give 4294967301.
    identity_ = {info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

// One call may deliver less than count, so a caller that wants everything must repeat it; true
// with *got at 0 means the end of the file. *got is written only on success.
bool InputFile::readSome(std::uint8_t* into, std::size_t count, std::size_t* got, std::string* reason) {
    // ReadFile takes a 32-bit count: 4 GiB cast directly would become 0 and look like the end of
    // the file. A request for 3 GiB reads at most 1 GiB.
    const DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    DWORD read = 0;
    if (!ReadFile(toHandle(handle_), into, chunk, &read, nullptr)) {
        *reason = systemReason("cannot read the file", GetLastError());
        return false;
    }
    *got = read;
    return true;
}

void InputFile::close() {
    if (handle_ != -1) CloseHandle(toHandle(handle_));
    handle_ = -1;
    size_ = 0;
    identity_ = {};
}

// NOTE: every file written is opened without FILE_SHARE_WRITE or FILE_SHARE_DELETE, so while it is open no
// other process can write, replace or remove it: that is what holds the log for its copy of the program.
bool OutputFile::create(const std::string& utf8Path, std::string* reason, bool* heldElsewhere) {
    discard();
    if (heldElsewhere) *heldElsewhere = false;
    const std::wstring name = wideName(utf8Path);
    // NOTE: opening what is found at the name for writing would write through a link to its target.
    // DeleteFileW removes a link itself; CREATE_NEW then fails if anything was put back meanwhile.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            *reason = file_reason::kNotRegular;
            return false;
        }
        BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(name.c_str())
                                                                : DeleteFileW(name.c_str());
        DWORD error = removed ? ERROR_SUCCESS : GetLastError();
        // A read-only file (an earlier run's, made so by hand) is replaced as on POSIX, where only the
        // folder's permission counts: the attribute goes, and comes back if the file still cannot go.
        const DWORD writable = attributes & ~FILE_ATTRIBUTE_READONLY;
        if (!removed && error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) &&
            !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            SetFileAttributesW(name.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL)) {
            removed = DeleteFileW(name.c_str());
            error = removed ? ERROR_SUCCESS : GetLastError();
            if (!removed) SetFileAttributesW(name.c_str(), attributes);
        }
        if (error == ERROR_SHARING_VIOLATION && heldElsewhere) {
            *heldElsewhere = true;
            *reason = file_reason::kHeldElsewhere;
            return false;
        }
        if (!removed && !isNotFound(error)) {
            *reason = systemReason("cannot replace the file", error);
            return false;
        }
    }
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *reason = systemReason("cannot create the file", GetLastError());
        return false;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        *reason = file_reason::kNotRegular;
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    path_ = utf8Path;
    return true;
}

bool OutputFile::nameGone() const { return false; }  // a folder in use cannot be deleted on Windows

bool OutputFile::write(const void* data, std::size_t size, std::string* reason) {
    if (handle_ == -1) {
        *reason = "the file is not open";
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // 2.5 GiB goes out as 1, 1 and 0.5 GiB; size 0 succeeds without a call. After a failure, the
    // parts already written remain in the file.
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        const BOOL wrote = WriteFile(toHandle(handle_), bytes, chunk, &written, nullptr);
        // A call that succeeds but writes nothing would repeat forever, so it counts as a full
        // disk.
        if (!wrote || written == 0) {
            *reason = systemReason("cannot write the file", wrote ? ERROR_DISK_FULL : GetLastError());
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// Keeps the file: with the handle and path cleared, a later discard() does nothing.
bool OutputFile::close(std::string* reason) {
    if (handle_ == -1) return true;
    const BOOL closed = CloseHandle(toHandle(handle_));
    handle_ = -1;
    path_.clear();
    if (!closed) {
        *reason = systemReason("cannot close the file", GetLastError());
        return false;
    }
    return true;
}

void OutputFile::discard() {
    if (handle_ == -1) return;
    // The handle goes first, because it does not share deletion and DeleteFileW would fail while
    // it is open.
    CloseHandle(toHandle(handle_));
    DeleteFileW(wideName(path_).c_str());
    handle_ = -1;
    path_.clear();
}

// Writes beside the target and renames at the end, so a failed write leaves the old content at the
// name untouched.
bool writeWholeFile(const std::string& utf8Path, const void* data, std::size_t size, std::string* reason) {
    const std::wstring name = wideName(utf8Path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        *reason = file_reason::kNotRegular;
        return false;
    }
    // In the target's own folder, so the rename stays on one volume; without MOVEFILE_COPY_ALLOWED
    // a move to another volume fails. A leftover from an earlier run is removed by create().
    const std::string temporary = utf8Path + ".partial";
    OutputFile file;
    if (!file.create(temporary, reason) || !file.write(data, size, reason)) {
        file.discard();
        return false;
    }
    // Needed from here on, because close() forgets the path and discard() can no longer remove the
    // temporary file.
    const std::wstring temporaryName = wideName(temporary);
    if (!file.close(reason)) {
        DeleteFileW(temporaryName.c_str());
        return false;
    }
    // A link at the name is replaced itself, never what it points at.
    if (!MoveFileExW(temporaryName.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *reason = systemReason("cannot rename the written file into place", GetLastError());
        DeleteFileW(temporaryName.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
