// loadModelFile and parseModel: recognition, the .mqoz container, and turning the parsed materials into
// the model's materials and textures.
#include <filesystem>

#include "../file_access.h"
#include "../model/model_loader.h"
#include "ascii_case.h"
#include "document_parser.h"
#include "model_assembler.h"
#include "mqo_limits.h"
#include "texture_loader.h"
#include "zip_archive.h"

namespace platform {
namespace {

using mqo::TextEncoding;

// Each colour is the base colour times a factor, unless the file gave ambient, emissive or
// specular a colour of its own. Base red 0.5 with diffuse 0.8 and ambient 0.6 gives 0.4 and 0.3.
// The base colour's alpha goes into diffuse alone; scaled colours get 1.
ModelMaterial toModelMaterial(const mqo::MqoMaterial& m, TextEncoding encoding) {
    const auto scaled = [&](float factor) {
        return Color{m.color.r * factor, m.color.g * factor, m.color.b * factor, 1.0f};
    };
    ModelMaterial out;
    out.name = mqo::toUtf8(m.rawName, encoding);
    out.diffuse = {m.color.r * m.diffuse, m.color.g * m.diffuse, m.color.b * m.diffuse, m.color.a};
    out.ambient = m.hasAmbientColor ? m.ambientColor : scaled(m.ambient);
    out.emissive = m.hasEmissiveColor ? m.emissiveColor : scaled(m.emissive);
    out.specular = m.hasSpecularColor ? m.specularColor : scaled(m.specular);
    out.power = m.power;
    out.doubleSided = m.doubleSided;
    out.vertexColors = m.vertexColors;
    // Filled in by parseDocumentBytes once the texture has been looked up; stays -1 when the
    // material names none.
    out.textureIndex = -1;
    return out;
}

// Meshes go into out while the document is parsed, materials and textures after it. On failure out
// may be left partly filled, and parseModel clears it.
bool parseDocumentBytes(const char* text, std::size_t size, const mqo::TextureSources& sources, ModelData* out,
                        std::string* reason, std::vector<std::string>* warnings) {
    mqo::ModelAssembler assembler(out);
    mqo::DocumentInfo info;
    mqo::ParseError error;
    if (!mqo::parseDocument(text, size, &assembler, &info, warnings, &error)) {
        *reason = error.text();
        return false;
    }
    assembler.finish();
    mqo::TextureLoader textures(sources, out, warnings);
    // One output material per parsed one, in the same order, whether or not it has a texture, so a
    // position in info.materials is also valid in out->materials. Names are converted here because
    // the encoding is known only once the document is parsed.
    for (const mqo::MqoMaterial& m : info.materials) {
        ModelMaterial material = toModelMaterial(m, info.encoding);
        if (!m.rawTexture.empty())
            material.textureIndex = textures.load(mqo::toUtf8(m.rawTexture, info.encoding), material.name);
        out->materials.push_back(std::move(material));
    }
    return true;
}

}  // namespace

bool parseModel(const std::uint8_t* bytes, std::size_t size, const ModelParseOptions& options, ModelData* out,
                std::string* reason, std::vector<std::string>* warnings) {
    *out = ModelData{};
    mqo::TextureSources sources{options.baseDir, options.readTextureFiles, nullptr, options.maxTextureBytes};
    bool ok = false;
    const char* text = reinterpret_cast<const char*>(bytes);
    if (mqo::looksLikeMqoDocument(text, size)) {
        ok = parseDocumentBytes(text, size, sources, out, reason, warnings);
    } else if (mqo::ZipArchive::looksLikeZip(bytes, size)) {
        mqo::ZipArchive archive;
        std::vector<std::uint8_t> document;
        if (!archive.open(bytes, size, reason)) {
            ok = false;
        } else {
            const mqo::ZipEntry* entry = nullptr;
            // The first entry ending in .mqo wins, in any letter case and in the order entries()
            // gives; later ones are ignored.
            for (const mqo::ZipEntry& e : archive.entries()) {
                if (mqo::endsWithIgnoreAsciiCase(e.name, ".mqo")) {
                    entry = &e;
                    break;
                }
            }
            if (!entry) {
                *reason = "zip archive holds no .mqo document";
            } else if (archive.extract(*entry, mqo::kMaxFileBytes, &document, reason)) {
                const char* inner = reinterpret_cast<const char*>(document.data());
                if (!mqo::looksLikeMqoDocument(inner, document.size())) {
                    *reason = "the .mqo in the archive is not a Metasequoia text document";
                } else {
                    // Must precede the parse, which loads textures through sources. The archive is
                    // a local of this branch, so the pointer is good only until the branch ends.
                    sources.archive = &archive;
                    ok = parseDocumentBytes(inner, document.size(), sources, out, reason, warnings);
                    if (!ok) *reason = "in the archive's .mqo: " + *reason;
                }
            }
        }
    } else {
        *reason = "not a Metasequoia document or .mqoz archive";
    }
    // Failures of recognition, extraction and parsing all meet here, so a parse that stopped
    // midway leaves no half-filled model behind.
    if (!ok) *out = ModelData{};
    return ok;
}

bool loadModelFile(const std::string& path, ModelData* out, std::string* reason, std::vector<std::string>* warnings) {
    *out = ModelData{};
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, mqo::kMaxFileBytes, &bytes, reason)) return false;
    ModelParseOptions options;
    // For models/box.mqo this is models; for a bare box.mqo it is empty, which means the current
    // folder.
    options.baseDir = std::filesystem::u8path(path).parent_path().u8string();
    return parseModel(bytes.data(), bytes.size(), options, out, reason, warnings);
}

}  // namespace platform
