/*
 * Reads a whole file into memory under a size cap, or tests whether one exists, with paths given
 * in UTF-8. The output is empty after each reported failure, and the file queries use error codes
 * instead of exceptions.
 */
#include "file_bytes.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform::mqo {

bool readFileBytes(const std::string& utf8Path, std::size_t maxBytes, std::vector<std::uint8_t>* out,
                   std::string* reason) {
    out->clear();
    const std::filesystem::path path = std::filesystem::u8path(utf8Path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        *reason = std::filesystem::exists(path, ec) ? "not a regular file" : "file not found";
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        *reason = "cannot read the file size";
        return false;
    }
    // Tested before the buffer is sized, so an oversized file costs no memory.
    if (size > maxBytes) {
        *reason = "file is larger than " + std::to_string(maxBytes >> 20) + " MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *reason = "cannot open the file";
        return false;
    }
    out->resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size));
    // A file that shrank after its size was taken fails here; an empty one passes with no bytes.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        out->clear();
        *reason = "cannot read the file";
        return false;
    }
    return true;
}

// A folder at the path gives false.
bool fileExists(const std::string& utf8Path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::u8path(utf8Path), ec);
}

}  // namespace platform::mqo
