#include "texture_loader.h"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "file_bytes.h"
#include "mqo_limits.h"
#include "text_encoding.h"

namespace platform::mqo {
namespace {

constexpr std::size_t kMaxTextureFileBytes = 256u << 20;
constexpr std::uint16_t kZipUtf8NameFlag = 1u << 11;

std::string lastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool equalsAsciiIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// "C:/..." is absolute where it was written even though it is not on this system.
bool isAbsolutePath(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return true;
    return !path.empty() && (path[0] == '/' || std::filesystem::u8path(path).is_absolute());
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
    std::vector<std::uint8_t> bytes;
    std::string source, reason = "file not found";
    bool read = readFromArchive(fileName, &bytes, &source, &reason);
    if (!read && sources_.readFiles) {
        const std::string asWritten = isAbsolutePath(path) ? path : joinPath(sources_.baseDir, path);
        read = readFromDisk(asWritten, &bytes, &source, &reason);
        if (!read && fileName != path)
            read = readFromDisk(joinPath(sources_.baseDir, fileName), &bytes, &source, &reason);
    }
    int index = -1;
    if (read) {
        const auto same = bySource_.find(source);
        index = same != bySource_.end() ? same->second : decode(bytes, source, &reason);
        if (index >= 0) bySource_[source] = index;
    }
    if (index < 0 && warnings_) {
        warnings_->push_back("texture \"" + utf8Name + "\" of material \"" + materialName + "\" cannot be read (" +
                             reason + "); the material is drawn untextured");
    }
    byName_[utf8Name] = index;
    return index;
}

bool TextureLoader::readFromArchive(const std::string& fileName, std::vector<std::uint8_t>* bytes, std::string* source,
                                    std::string* reason) const {
    if (!sources_.archive || fileName.empty()) return false;
    for (const ZipEntry& entry : sources_.archive->entries()) {
        const std::string name = lastComponent(
            toUtf8(entry.name, entry.flags & kZipUtf8NameFlag ? TextEncoding::Utf8 : TextEncoding::ShiftJis));
        if (!equalsAsciiIgnoreCase(name, fileName)) continue;
        *source = "archive:" + entry.name;
        return sources_.archive->extract(entry, kMaxTextureFileBytes, bytes, reason);
    }
    return false;
}

bool TextureLoader::readFromDisk(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* source,
                                 std::string* reason) const {
    if (!fileExists(path)) return false;
    *source = std::filesystem::u8path(path).lexically_normal().u8string();
    return readFileBytes(path, kMaxTextureFileBytes, bytes, reason);
}

int TextureLoader::decode(const std::vector<std::uint8_t>& bytes, const std::string& source, std::string* reason) {
    if (bytes.size() > INT_MAX) {
        *reason = "file too large";
        return -1;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // The size is checked before decoding, so a small file cannot ask for a huge image.
    if (!stbi_info_from_memory(data, size, &width, &height, &channels)) {
        *reason = std::string("not a readable png, jpg, bmp or tga image: ") + stbi_failure_reason();
        return -1;
    }
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    if (width <= 0 || height <= 0 || pixels > kMaxTexturePixels || totalPixels_ + pixels > kMaxTotalTexturePixels) {
        *reason = "image of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is too large";
        return -1;
    }
    stbi_uc* rgba = stbi_load_from_memory(data, size, &width, &height, &channels, 4);
    if (!rgba) {
        *reason = std::string("image does not decode: ") + stbi_failure_reason();
        return -1;
    }
    ModelTexture texture;
    texture.path = source;
    texture.width = width;
    texture.height = height;
    texture.rgba.assign(rgba, rgba + std::size_t(width) * height * 4);
    stbi_image_free(rgba);
    totalPixels_ += pixels;
    out_->textures.push_back(std::move(texture));
    return static_cast<int>(out_->textures.size() - 1);
}

}  // namespace platform::mqo
