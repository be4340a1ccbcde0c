// Finds and decodes the texture files that materials name (PNG, JPEG, BMP or TGA, recognised by content;
// image/image_decode.h).
//
// A name is tried, in order: inside the .mqoz archive the model came in (by file name); as written (relative
// to the model's folder unless absolute); then its bare file name in the model's folder, since real files
// carry absolute Windows paths from the author's machine. Names are UTF-8 here, already decoded from the
// file's code page, so a Shift-JIS trail byte 0x5C is never taken for a backslash.
//
// NOTE: a hostile model can name one large file through thousands of spellings (other folders, "a/../b",
// links). Each source (an archive entry, a file on disk by its identity) is read at most once per model,
// failures included, and the bytes read or inflated for one model's textures are capped (mqo_limits.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../file_access.h"
#include "../model/model_data.h"
#include "mqo_limits.h"
#include "zip_archive.h"

namespace platform::mqo {

struct TextureSources {
    std::string baseDir;    // UTF-8; empty: the current folder
    bool readFiles = true;  // false: only textures inside the archive are read
    const ZipArchive* archive = nullptr;
    std::size_t maxTotalBytes = kMaxTotalTextureBytes;  // read or inflated, all textures of the model
    std::size_t maxTotalPixels = kMaxTotalTexturePixels;  // decoded, all textures of the model
};

class TextureLoader {
public:
    TextureLoader(TextureSources sources, ModelData* out, std::vector<std::string>* warnings)
        : sources_(std::move(sources)), out_(out), warnings_(warnings) {}

    // The texture's index in the model, loading it the first time; -1 (and a warning) when it cannot be read.
    int load(const std::string& utf8Name, const std::string& materialName);

private:
    struct Outcome {
        int index = -1;
        std::string reason;
    };

    bool fromArchive(const std::string& fileName, Outcome* outcome);
    bool fromDisk(const std::string& path, Outcome* outcome, std::string* openReason);
    bool takeBudget(std::uint64_t bytes, std::string* reason);
    int decode(const std::vector<std::uint8_t>& bytes, const std::string& source, std::string* reason);

    TextureSources sources_;
    ModelData* out_;
    std::vector<std::string>* warnings_;
    std::map<std::string, int> byName_;                        // as the material names it
    bool archiveIndexed_ = false;
    std::map<std::string, const ZipEntry*> archiveByName_;     // by file name, ASCII letters lowered
    std::map<std::uint32_t, Outcome> byArchiveEntry_;          // by offset: entries may share their data
    std::map<FileIdentity, Outcome> byFile_;                   // the file a spelling led to
    std::size_t totalPixels_ = 0;
    std::uint64_t bytesTaken_ = 0;
};

}  // namespace platform::mqo
