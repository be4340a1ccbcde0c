// Models that name one large texture source many times, or many large ones: each source is read at most
// once per load, failures included, and the bytes read or inflated for one model are capped. The archives
// are made here, at run time: a deflated run of zeros stands for a large entry.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/mqo/texture_loader.h"
#include "image_bytes.h"
#include "loader_test_support.h"
#include "zip_writer.h"

namespace mqo_test {
namespace {

constexpr std::size_t kMiB = 1u << 20;

std::string materialsNaming(const std::vector<std::string>& textures) {
    std::string body = "Material " + std::to_string(textures.size()) + " {\n";
    for (std::size_t i = 0; i < textures.size(); ++i)
        body += "\t\"m" + std::to_string(i) + "\" tex(\"" + textures[i] + "\")\n";
    return body + "}\n";
}

Loaded parseWithTextureCap(const std::string& bytes, std::size_t maxTextureBytes, const std::string& baseDir = "") {
    Loaded r;
    platform::ModelParseOptions options;
    options.baseDir = baseDir;
    options.readTextureFiles = !baseDir.empty();
    options.maxTextureBytes = maxTextureBytes;
    r.ok = platform::parseModel(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), options, &r.model,
                                &r.reason, &r.warnings);
    return r;
}

// Every warning gives the same reason, which the source itself earned: had it been read a second time, the
// cap (room for one read) would have given a different one.
void expectOneReasonForAll(const Loaded& r, std::size_t materials, const std::string& reason) {
    ASSERT_TRUE(r.ok) << r.reason;
    ASSERT_EQ(r.warnings.size(), materials);
    for (const std::string& warning : r.warnings) EXPECT_NE(warning.find("(" + reason), std::string::npos) << warning;
}

TEST(HostileTextures, OneArchiveEntryNamedThroughManyFoldersAndAliasesIsInflatedOnce) {
    zip_writer::File big{"textures/big.png", std::string(4 * kMiB, '\0'), {}};
    std::vector<std::string> names;
    for (int i = 0; i < 48; ++i) names.push_back("folder" + std::to_string(i) + "\\big.png");
    for (int i = 0; i < 16; ++i) {
        big.aliases.push_back("alias" + std::to_string(i) + ".png");  // other names, the same data
        names.push_back("alias" + std::to_string(i) + ".png");
    }
    const std::string archive = zip_writer::archive({{"model.mqo", document(materialsNaming(names)), {}}, big});
    EXPECT_LT(archive.size(), 64 * 1024u);
    expectOneReasonForAll(parseWithTextureCap(archive, 6 * kMiB), names.size(), "not a PNG, JPEG, BMP or TGA image");
}

TEST(HostileTextures, OneFileOnDiskNamedThroughManySpellingsIsReadOnce) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "sub");
    writeFile(dir.path() / "big.png", std::string(kMiB, 'x'));
    std::filesystem::create_symlink(dir.path() / "big.png", dir.path() / "sub" / "link.png");
    const std::vector<std::string> names{"big.png", "./big.png", "sub/../big.png", "C:\\work\\big.png",
                                         "sub/link.png", (dir.path() / "big.png").u8string()};
    const Loaded r = parseWithTextureCap(document(materialsNaming(names)), kMiB + kMiB / 2, dir.path().u8string());
    expectOneReasonForAll(r, names.size(), "not a PNG, JPEG, BMP or TGA image");
}

TEST(HostileTextures, ANameLeadingToAFifoOrAFolderIsRefusedAtOnce) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.png").c_str(), 0600), 0);  // NOTE: a blocking open would hang here
    std::filesystem::create_directories(dir.path() / "folder.png");
    const Loaded r = parseWithTextureCap(document(materialsNaming({"fifo.png", "C:\\maps\\folder.png"})), kMiB,
                                         dir.path().u8string());
    ASSERT_TRUE(r.ok) << r.reason;
    ASSERT_EQ(r.warnings.size(), 2u);
    for (const std::string& warning : r.warnings)
        EXPECT_NE(warning.find("(not a regular file)"), std::string::npos) << warning;
}

TEST(HostileTextures, TheBytesReadForOneModelsTexturesAreCapped) {
    ScratchDir dir;
    writeFile(dir.path() / "disk.png", std::string(kMiB, 'x'));
    writeFile(dir.path() / "small.bmp", tinyImage("bmp"));
    const std::string archive = zip_writer::archive({{"model.mqo", document(materialsNaming({"a.png", "disk.png", "b.png",
                                                                                    "small.bmp"})), {}},
                                            {"a.png", std::string(3 * kMiB, '\0'), {}},
                                            {"b.png", std::string(3 * kMiB, '\0'), {}}});
    const Loaded r = parseWithTextureCap(archive, 4 * kMiB + 1024, dir.path().u8string());
    ASSERT_TRUE(r.ok) << r.reason;
    ASSERT_EQ(r.warnings.size(), 3u) << ::testing::PrintToString(r.warnings);
    EXPECT_NE(r.warnings[0].find("(not a PNG, JPEG, BMP or TGA image)"), std::string::npos) << r.warnings[0];
    EXPECT_NE(r.warnings[1].find("(not a PNG, JPEG, BMP or TGA image)"), std::string::npos) << r.warnings[1];
    EXPECT_NE(r.warnings[2].find("(the model's textures would take more than 4097 KiB to read)"),
              std::string::npos) << r.warnings[2];
    EXPECT_EQ(r.model.materials.at(3).textureIndex, 0) << "a small texture still fits";
}

// Two caps, two messages: one image past the per-texture cap is "too large" (read from its header, before
// any pixel memory), while images that fit one by one but not together are refused as the model's total.
TEST(HostileTextures, AHugeImageIsTooLargeAndThePixelTotalIsTheModels) {
    ScratchDir dir;
    const auto grey = [](std::uint32_t side, char value) {
        return image_test::png({side, side, 8, 0, false, ""}, std::vector<std::string>(side, std::string(side, value)));
    };
    writeFile(dir.path() / "four.png", grey(2, 1));
    writeFile(dir.path() / "nine.png", grey(3, 2));
    writeFile(dir.path() / "other_four.png", grey(2, 3));
    writeFile(dir.path() / "huge.png", image_test::png({65535, 65535, 8, 0, false, ""}, {}));

    platform::ModelData model;
    std::vector<std::string> warnings;
    platform::mqo::TextureSources sources;
    sources.baseDir = dir.path().u8string();
    sources.maxTotalPixels = 10;
    platform::mqo::TextureLoader loader(sources, &model, &warnings);
    EXPECT_EQ(loader.load("four.png", "a"), 0);
    EXPECT_EQ(loader.load("nine.png", "b"), -1);
    EXPECT_EQ(loader.load("huge.png", "c"), -1);
    EXPECT_EQ(loader.load("other_four.png", "d"), 1) << "what still fits is read";
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("(the model's textures would hold more than 10 pixels together)"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("(PNG: image of 65535x65535 pixels is too large"), std::string::npos) << warnings[1];

    // Through the loader with its own caps: the model loads, the material is untextured, one reason.
    const Loaded r = parseWithTextureCap(document(materialsNaming({"huge.png", "four.png"})), kMiB, dir.path().u8string());
    ASSERT_TRUE(r.ok) << r.reason;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("texture \"huge.png\" of material \"m0\" cannot be read (PNG: image of 65535x65535 "
                                 "pixels is too large (at most 67108864 pixels)); the material is drawn untextured"),
              std::string::npos)
        << r.warnings[0];
    EXPECT_EQ(r.model.materials.at(0).textureIndex, -1);
    EXPECT_EQ(r.model.materials.at(1).textureIndex, 0);
}

}  // namespace
}  // namespace mqo_test
