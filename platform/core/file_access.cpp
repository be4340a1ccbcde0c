/*
 * Holds the file helpers that need no system call of their own: size texts, reading a whole opened
 * file, and making folders. readWholeFile opens an InputFile and passes it to readAll, which loops
 * over readSome until the data ends.
 */
#include "file_access.h"

#include <filesystem>
#include <system_error>

namespace platform {

// Uses a larger unit only when it divides evenly, so no size is rounded: 1572864 gives "1536 KiB"
// and 1536 gives "1536 bytes".
std::string byteCountText(std::uint64_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::string file_reason::tooLarge(std::size_t maxBytes) { return "file is larger than " + byteCountText(maxBytes); }

bool InputFile::readAll(std::size_t maxBytes, std::vector<std::uint8_t>* out, std::string* reason) {
    out->clear();
    if (size_ > maxBytes) {
        *reason = file_reason::tooLarge(maxBytes);
        return false;
    }
    // One byte more than the size: a file that grew since it was opened shows up, rather than being cut.
    out->resize(static_cast<std::size_t>(size_) + 1);
    std::size_t filled = 0;
    // readSome may deliver less than asked, so the loop goes on until the buffer is full or a read
    // yields nothing.
    while (filled < out->size()) {
        std::size_t got = 0;
        if (!readSome(out->data() + filled, out->size() - filled, &got, reason)) {
            out->clear();
            return false;
        }
        if (got == 0) break;
        filled += got;
    }
    // For a size of 10 the buffer holds 11: a file that grew fills 11, one that shrank fills fewer
    // than 10, and both are refused.
    if (filled != size_) {
        out->clear();
        *reason = file_reason::kChanged;
        return false;
    }
    out->resize(filled);
    return true;
}

bool createFolders(const std::string& utf8Path, std::string* reason) {
    std::error_code error;
    // Folders that already exist are no error here.
    std::filesystem::create_directories(std::filesystem::u8path(utf8Path), error);
    if (!error) return true;
    *reason = error.category() == std::system_category() ? systemMessage(error.value()) : error.message();
    return false;
}

bool readWholeFile(const std::string& utf8Path, std::size_t maxBytes, std::vector<std::uint8_t>* out,
                   std::string* reason) {
    out->clear();
    InputFile file;
    return file.open(utf8Path, reason) && file.readAll(maxBytes, out, reason);
}

}  // namespace platform
