// Names and file names: Shift-JIS (CodePage 932, or no CodePage before Ver 1.2) and UTF-8, decoded before
// a path is split on backslashes.
#include <gtest/gtest.h>

#include "core/mqo/text_encoding.h"
#include "loader_test_support.h"

namespace mqo_test {
namespace {

using platform::mqo::shiftJisToUtf8;

TEST(Encoding, ShiftJisDecodesToUtf8) {
    EXPECT_EQ(shiftJisToUtf8("plain\\path.png"), "plain\\path.png");
    EXPECT_EQ(shiftJisToUtf8("\x96\xd8"), "木");
    EXPECT_EQ(shiftJisToUtf8("\x83\x5c\x81\x5b\x83\x58"), "ソース");  // 0x5C as a trail byte, not '\'
    EXPECT_EQ(shiftJisToUtf8("\xb1\xb2"), "ｱｲ");                      // half-width katakana
    EXPECT_EQ(shiftJisToUtf8("\x87\x40"), "①");                       // NEC extension, as Windows writes it
    EXPECT_EQ(shiftJisToUtf8("a\x83"), "a\xEF\xBF\xBD");              // cut after a lead byte
    EXPECT_EQ(shiftJisToUtf8("\x85\x40"), "\xEF\xBF\xBD");            // unassigned pair
}

TEST(Encoding, Utf8IsCheckedNotTrusted) {
    EXPECT_EQ(platform::mqo::sanitizeUtf8("木目"), "木目");
    EXPECT_EQ(platform::mqo::sanitizeUtf8("a\xC0\xAF"), "a\xEF\xBF\xBD\xEF\xBF\xBD");                // overlong '/'
    EXPECT_EQ(platform::mqo::sanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

std::string namedMaterialDocument(const std::string& version, const std::string& codePage, const std::string& name) {
    return document(codePage + "Material 1 {\n\t\"" + name + "\"\n}\n", version);
}

TEST(Encoding, CodePageAndVersionChooseTheDecoding) {
    const std::string sjis = "\x83\x4e\x83\x62\x83\x56\x83\x87\x83\x93";  // クッション
    const std::string utf8 = "クッション";
    EXPECT_EQ(parseBytes(namedMaterialDocument("1.0", "", sjis)).model.materials.at(0).name, utf8);
    EXPECT_EQ(parseBytes(namedMaterialDocument("1.1", "CodePage 932\n", sjis)).model.materials.at(0).name, utf8);
    EXPECT_EQ(parseBytes(namedMaterialDocument("1.1", "CodePage utf8\n", utf8)).model.materials.at(0).name, utf8);
    EXPECT_EQ(parseBytes(namedMaterialDocument("1.2", "", utf8)).model.materials.at(0).name, utf8);
}

// An unknown code page falls back to Shift-JIS whether or not the caller collects warnings: the same bytes
// must give the same names either way.
TEST(Encoding, AnUnknownCodePageReadsAsShiftJisWithOrWithoutAWarningsList) {
    const std::string sjis = "\x83\x4e\x83\x62\x83\x56\x83\x87\x83\x93";  // クッション
    const std::string bytes = namedMaterialDocument("1.2", "CodePage 1252\n", sjis);
    platform::ModelParseOptions options;
    options.readTextureFiles = false;
    for (const bool collectWarnings : {true, false}) {
        platform::ModelData model;
        std::string reason;
        std::vector<std::string> warnings;
        ASSERT_TRUE(platform::parseModel(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), options,
                                         &model, &reason, collectWarnings ? &warnings : nullptr))
            << reason;
        EXPECT_EQ(model.materials.at(0).name, "クッション") << "warnings collected: " << collectWarnings;
        EXPECT_EQ(warnings.size(), collectWarnings ? 1u : 0u);
    }
}

TEST(Encoding, ShiftJisPathsWithBackslashTrailBytesFindTheirTextures) {
    // sjis_paths.mqo names "images\表.bmp" (表 is 0x95 0x5C) and "C:\Users\作者\ソース.bmp", an absolute
    // path from the author's machine whose file lies beside the model.
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "images");
    writeFile(dir.path() / "model.mqo", readFile(fixture("sjis_paths.mqo")));
    writeFile(dir.path() / "images" / std::filesystem::u8path("表.bmp"), tinyImage("bmp"));
    writeFile(dir.path() / std::filesystem::u8path("ソース.bmp"), tinyImage("bmp"));
    const Loaded r = loadFile(dir.path() / "model.mqo");
    ASSERT_TRUE(r.ok) << r.reason;
    for (const std::string& w : r.warnings) ADD_FAILURE() << w;
    ASSERT_EQ(r.model.materials.size(), 2u);
    EXPECT_EQ(r.model.materials[0].name, "木目");
    EXPECT_EQ(r.model.materials[1].name, "クッション");
    ASSERT_EQ(r.model.textures.size(), 2u);
    EXPECT_EQ(r.model.materials[0].textureIndex, 0);
    EXPECT_EQ(r.model.materials[1].textureIndex, 1);
}

}  // namespace
}  // namespace mqo_test
