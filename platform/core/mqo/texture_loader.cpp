#include "texture_loader.h"

#include <algorithm>
#include <filesystem>

#include "../image/image_decode.h"
#include "../image/image_size.h"
#include "ascii_case.h"
#include "text_encoding.h"

namespace platform::mqo {
namespace {

constexpr std::uint16_t kZipUtf8NameFlag = 1u << 11;

std::string lastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "C:/..." is absolute where it was written even though it is not on this system.
bool isAbsolutePath(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return true;
    return !path.empty() && (path[0] == '/' || std::filesystem::u8path(path).is_absolute());
}

std::string asciiLowered(std::string text) {
    for (char& c : text) c = asciiLower(c);
    return text;
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return (std::filesystem::u8path(dir) / std::filesystem::u8path(name)).u8string();
}

}  // namespace

int TextureLoader::load(const std::string& utf8Name, const std::string& materialName) {
    const auto known = byName_.find(utf8Name);
    if (known != byName_.end()) return known->second;

    std::string path = utf8Name;
    for (char& c : path) c = c == '\\' ? '/' : c;
    const std::string fileName = lastComponent(path);
    Outcome outcome;
    outcome.reason = file_reason::kNotFound;
    bool found = fromArchive(fileName, &outcome);
    if (!found && sources_.readFiles) {
        const std::string asWritten = isAbsolutePath(path) ? path : joinPath(sources_.baseDir, path);
        found = fromDisk(asWritten, &outcome, &outcome.reason);
        if (!found && fileName != path) found = fromDisk(joinPath(sources_.baseDir, fileName), &outcome, &outcome.reason);
    }
    if (outcome.index < 0 && warnings_) {
        warnings_->push_back("texture \"" + utf8Name + "\" of material \"" + materialName + "\" cannot be read (" +
                             outcome.reason + "); the material is drawn untextured");
    }
    byName_[utf8Name] = outcome.index;
    return outcome.index;
}

bool TextureLoader::fromArchive(const std::string& fileName, Outcome* outcome) {
    if (!sources_.archive || fileName.empty()) return false;
    if (!archiveIndexed_) {
        // Once per model: a model with many materials would otherwise decode every entry's name for each.
        for (const ZipEntry& entry : sources_.archive->entries()) {
            const std::string name = lastComponent(
                toUtf8(entry.name, entry.flags & kZipUtf8NameFlag ? TextEncoding::Utf8 : TextEncoding::ShiftJis));
            archiveByName_.emplace(asciiLowered(name), &entry);  // the first entry of a name wins
        }
        archiveIndexed_ = true;
    }
    const auto named = archiveByName_.find(asciiLowered(fileName));
    if (named == archiveByName_.end()) return false;
    const ZipEntry& entry = *named->second;
    const auto seen = byArchiveEntry_.find(entry.localHeaderOffset);
    if (seen != byArchiveEntry_.end()) {
        *outcome = seen->second;
        return true;
    }
    Outcome fresh;
    std::vector<std::uint8_t> bytes;
    if (takeBudget(entry.uncompressedSize, &fresh.reason) &&
        sources_.archive->extract(entry, kMaxTextureFileBytes, &bytes, &fresh.reason)) {
        fresh.index = decode(bytes, "archive:" + entry.name, &fresh.reason);
    }
    byArchiveEntry_[entry.localHeaderOffset] = fresh;
    *outcome = fresh;
    return true;
}

// false when nothing readable is at the path (openReason says why); true once a file was found, whatever
// became of reading it.
bool TextureLoader::fromDisk(const std::string& path, Outcome* outcome, std::string* openReason) {
    InputFile file;
    std::string reason;
    if (!file.open(path, &reason)) {
        // A candidate that is missing says less than one that is there but unreadable: keep the better reason.
        if (reason != file_reason::kNotFound || *openReason == file_reason::kNotFound) *openReason = reason;
        return false;
    }
    const auto seen = byFile_.find(file.identity());
    if (seen != byFile_.end()) {
        *outcome = seen->second;
        return true;
    }
    Outcome fresh;
    std::vector<std::uint8_t> bytes;
    if (takeBudget(file.size(), &fresh.reason) && file.readAll(kMaxTextureFileBytes, &bytes, &fresh.reason))
        fresh.index = decode(bytes, std::filesystem::u8path(path).lexically_normal().u8string(), &fresh.reason);
    byFile_[file.identity()] = fresh;
    *outcome = fresh;
    return true;
}

bool TextureLoader::takeBudget(std::uint64_t bytes, std::string* reason) {
    if (bytes > kMaxTextureFileBytes) return true;  // refused by its own size before a byte is read
    if (bytesTaken_ + bytes > sources_.maxTotalBytes) {
        *reason = "the model's textures would take more than " + byteCountText(sources_.maxTotalBytes) + " to read";
        return false;
    }
    bytesTaken_ += bytes;
    return true;
}

int TextureLoader::decode(const std::vector<std::uint8_t>& bytes, const std::string& source, std::string* reason) {
    // The model's total is checked from the header before decoding, so that the message names the total
    // rather than this texture; the decoder checks the texture's own size before it takes any memory.
    const std::size_t left = sources_.maxTotalPixels - totalPixels_;
    long long width = 0, height = 0;
    const bool sized = readImageSize(bytes.data(), bytes.size(), &width, &height) && width > 0 && height > 0;
    if (left == 0 || (sized && static_cast<unsigned long long>(width) * height <= kMaxTexturePixels &&
                      static_cast<unsigned long long>(width) * height > left)) {
        *reason = "the model's textures would hold more than " + std::to_string(sources_.maxTotalPixels) +
                  " pixels together";
        return -1;
    }
    ImageLimits limits;
    limits.maxPixels = static_cast<long long>(std::min(kMaxTexturePixels, left));
    DecodedImage image;
    if (!decodeImage(bytes.data(), bytes.size(), limits, &image, reason)) return -1;
    ModelTexture texture;
    texture.path = source;
    texture.width = image.width;
    texture.height = image.height;
    texture.rgba = std::move(image.rgba);
    totalPixels_ += std::size_t(image.width) * std::size_t(image.height);
    out_->textures.push_back(std::move(texture));
    return static_cast<int>(out_->textures.size() - 1);
}

}  // namespace platform::mqo
