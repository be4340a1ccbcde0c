// Textures: found beside the model or by their bare file name, decoded from PNG, JPEG, BMP and TGA, shared
// between materials, and an unreadable one leaves its material untextured with a warning.
#include <gtest/gtest.h>

#include <cstring>

#include "loader_test_support.h"

namespace mqo_test {
namespace {

std::uint32_t topLeftPixel(const platform::ModelTexture& t) {
    std::uint32_t p = 0;
    std::memcpy(&p, t.rgba.data(), 4);
    return p;
}

TEST(Textures, ResolvedDecodedAndShared) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "maps");
    writeFile(dir.path() / "a.png", tinyImage("png"));
    writeFile(dir.path() / "maps" / "b.bmp", tinyImage("bmp"));
    writeFile(dir.path() / "c.tga", tinyImage("tga"));
    writeFile(dir.path() / "d.jpg", tinyImage("jpg"));
    writeFile(dir.path() / "broken.png", "\x89PNG\r\n\x1a\nthis is not a picture");
    writeFile(dir.path() / "model.mqo",
              document("Material 8 {\n"
                       "\t\"png\" tex(\"a.png\")\n"
                       "\t\"bmp\" tex(\"maps\\b.bmp\")\n"                // relative, with a backslash
                       "\t\"tga\" tex(\"D:\\work\\textures\\c.tga\")\n"  // absolute elsewhere: the bare name is used
                       "\t\"again\" tex(\"./a.png\")\n"                  // the same file by another spelling
                       "\t\"missing\" tex(\"gone.png\")\n"
                       "\t\"broken\" tex(\"broken.png\")\n"
                       "\t\"none\"\n"
                       "\t\"jpg\" tex(\"d.jpg\")\n}\n"));
    const Loaded r = loadFile(dir.path() / "model.mqo");
    ASSERT_TRUE(r.ok) << r.reason;
    const auto& m = r.model.materials;
    ASSERT_EQ(m.size(), 8u);
    ASSERT_EQ(r.model.textures.size(), 4u);
    EXPECT_EQ(m[0].textureIndex, 0);
    EXPECT_EQ(m[1].textureIndex, 1);
    EXPECT_EQ(m[2].textureIndex, 2);
    EXPECT_EQ(m[3].textureIndex, 0);
    EXPECT_EQ(m[4].textureIndex, -1);
    EXPECT_EQ(m[5].textureIndex, -1);
    EXPECT_EQ(m[6].textureIndex, -1);
    EXPECT_EQ(m[7].textureIndex, 3);
    const std::uint8_t* jpg = r.model.textures[3].rgba.data();
    EXPECT_GT(jpg[0], 230);  // lossy: close to red
    EXPECT_LT(jpg[1], 30);
    EXPECT_LT(jpg[2], 30);
    for (const platform::ModelTexture& t : r.model.textures) {
        if (&t == &r.model.textures[3]) continue;
        EXPECT_EQ(t.width, 2);
        EXPECT_EQ(t.height, 2);
        ASSERT_EQ(t.rgba.size(), 16u);
        EXPECT_EQ(topLeftPixel(t), kTinyImageTopLeft) << t.path;  // top row first, bmp's bottom-up rows too
    }
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_NE(r.warnings[0].find("texture \"gone.png\" of material \"missing\" cannot be read (file not found)"),
              std::string::npos)
        << r.warnings[0];
    EXPECT_NE(r.warnings[1].find("texture \"broken.png\""), std::string::npos) << r.warnings[1];
}

TEST(Textures, ComeFromInsideAnMqozArchive) {
    // textured.mqoz: a deflated document naming "C:\textures\Checker.PNG" and a deflated checker.png.
    const Loaded r = loadFile(fixture("textured.mqoz"));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.model.triangleCount(), 1u);
    ASSERT_EQ(r.model.textures.size(), 1u);
    EXPECT_EQ(r.model.materials.at(0).textureIndex, 0);
    EXPECT_EQ(topLeftPixel(r.model.textures[0]), kTinyImageTopLeft);
}

TEST(Textures, DamagedArchivesAreRefused) {
    const std::string archive = readFile(fixture("textured.mqoz"));
    ASSERT_GT(archive.size(), 100u);
    // Flip each byte in turn: the archive loads only where the byte does not matter (dates, the texture's
    // data is checked by its CRC too), never crashes, and a refusal always says why.
    std::size_t refused = 0;
    for (std::size_t i = 0; i < archive.size(); ++i) {
        std::string damaged = archive;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        const Loaded r = parseBytes(damaged);
        if (!r.ok) {
            ++refused;
            EXPECT_FALSE(r.reason.empty());
        }
    }
    EXPECT_GT(refused, archive.size() / 2);
    std::string badCrc = archive;
    badCrc[14] = static_cast<char>(badCrc[14] ^ 1);  // the first local header's CRC: ignored, the directory's counts
    const std::size_t directory = archive.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(directory, std::string::npos);
    badCrc[directory + 16] = static_cast<char>(badCrc[directory + 16] ^ 1);
    EXPECT_EQ(parseBytes(badCrc).reason, "zip entry \"textured.mqo\" fails its CRC check");
}

}  // namespace
}  // namespace mqo_test
