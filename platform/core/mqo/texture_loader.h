// Finds and decodes the texture files that materials name (png, jpg, bmp, tga through stb_image).
//
// A name is tried, in order: inside the .mqoz archive the model came in (by file name); as written (relative
// to the model's folder unless absolute); then its bare file name in the model's folder, since real files
// carry absolute Windows paths from the author's machine. Names are UTF-8 here, already decoded from the
// file's code page, so a Shift-JIS trail byte 0x5C is never taken for a backslash.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "../model_data.h"
#include "zip_archive.h"

namespace platform::mqo {

struct TextureSources {
    std::string baseDir;    // UTF-8; empty: the current folder
    bool readFiles = true;  // false: only textures inside the archive are read
    const ZipArchive* archive = nullptr;
};

class TextureLoader {
public:
    TextureLoader(TextureSources sources, ModelData* out, std::vector<std::string>* warnings)
        : sources_(std::move(sources)), out_(out), warnings_(warnings) {}

    // The texture's index in the model, loading it the first time; -1 (and a warning) when it cannot be read.
    int load(const std::string& utf8Name, const std::string& materialName);

private:
    bool readFromArchive(const std::string& fileName, std::vector<std::uint8_t>* bytes, std::string* source,
                         std::string* reason) const;
    bool readFromDisk(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* source,
                      std::string* reason) const;
    int decode(const std::vector<std::uint8_t>& bytes, const std::string& source, std::string* reason);

    TextureSources sources_;
    ModelData* out_;
    std::vector<std::string>* warnings_;
    std::map<std::string, int> byName_;    // as the material names it
    std::map<std::string, int> bySource_;  // where it was read from: two spellings of one file load once
    std::size_t totalPixels_ = 0;
};

}  // namespace platform::mqo
