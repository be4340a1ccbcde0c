// The texture decoders over a table of files: hostile ones (formats no longer read, cut short, indices past
// their palette, sizes that would take gigabytes) are refused with a reason and no pixels; odd but valid
// ones decode to the pixels they hold. The files are built here, field by field.
#include <gtest/gtest.h>

#include "core/image/image_decode.h"
#include "image_bytes.h"
#include "loader_test_support.h"

namespace image_test {
namespace {

using Pixels = std::vector<std::uint8_t>;

// The length 3 is passed because these strings hold zero bytes: built from the bare literal, kRed
// would stop after one byte and kGreen would be empty.
const std::string kRed("\xFF\x00\x00", 3), kGreen("\x00\xFF\x00", 3), kBlue("\x00\x00\xFF", 3), kWhite("\xFF\xFF\xFF", 3);
// Red, green / blue, white: the 2x2 picture most cases hold.
const Pixels kQuad = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
// Compared as part of the decoder's reason, so the wording here has to match the decoder's own
// text letter for letter.
const std::string kNotAnImage = "not a PNG, JPEG, BMP or TGA image";

// BMP and TGA store blue first, so the colour constants pass through here before they go into such
// a file; PNG rows take them as they are. Needs a string of at least three bytes.
std::string bgr(const std::string& rgb) { return {rgb[2], rgb[1], rgb[0]}; }
// Each int is cut to its low eight bits, so callers keep values within 0 to 255. Bytes are
// appended one by one, which keeps zeros that a literal would end at.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
}

// One row of the table. An empty `refusal` makes the test compare size and pixels; any other text
// makes it expect a failure, and then `width`, `height` and `rgba` are not looked at. `rgba` is
// four bytes a pixel, top row first.
struct Case {
    std::string name;
    std::string file;
    std::string refusal;  // empty: decodes to width x height `rgba`
    int width = 0, height = 0;
    Pixels rgba;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// output would show the raw bytes of the struct instead of the case's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// `refusal` need only occur somewhere in the reason, so a bare "JPEG: " or "PNG: " accepts
// whatever that decoder says, while a full sentence pins the exact cause.
Case refused(std::string name, std::string file, std::string refusal) {
    return {std::move(name), std::move(file), std::move(refusal), 0, 0, {}};
}
// Leaves `refusal` empty, which is what sends the case down the pixel comparison in the test body.
Case decoded(std::string name, std::string file, int width, int height, Pixels rgba) {
    return {std::move(name), std::move(file), "", width, height, std::move(rgba)};
}

// A JPEG whose Huffman table's code counts add up to 272, past the 256 symbols a table can hold.
std::string jpegWithOverfullHuffmanTable() {
    // Start marker, then a quantisation table segment: its length 0x43 is 67, that is 2 length
    // bytes, 1 table number and 64 entries, all 1.
    std::string f = bytes({0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00}) + std::string(64, '\x01');
    f += bytes({0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});
    // Sixteen counts of 0x11 (17) give 16 x 17 = 272 symbols. The segment length 0x0123 is 291 = 2
    // + 1 + 16 + 272, so it agrees with the counts and a check of the length alone would not catch
    // the table.
    f += bytes({0xFF, 0xC4, 0x01, 0x23, 0x00}) + std::string(16, '\x11') + std::string(272, '\0');
    return f + bytes({0xFF, 0xD9});
}

// A baseline 8x8 JPEG with one-code Huffman tables: each block is DC 0 and at once end-of-block, so every
// sample is the level shift, 128, in grey and YCbCr alike.
std::string flatJpeg(int components, int scanByte) {
    // `scanByte` has to fit `components`: a block takes two zero bits, one for its DC code and one
    // for end-of-block, and the rest of the byte is filled with ones. One component gives 00111111
    // = 0x3F, three give 00000011 = 0x03.
    std::string f = bytes({0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00}) + std::string(64, '\x01');
    std::string sof = bytes({8, 0, 8, 0, 8, components});
    std::string sos = bytes({components});
    for (int i = 1; i <= components; ++i) {
        // Each component is sampled 1x1 and uses quantisation table 0, so there is one block per
        // component in the whole 8x8 image.
        sof += bytes({i, 0x11, 0});
        sos += bytes({i, 0});
    }
    // The length counts its own two bytes: with three components `sof` is 6 + 9 = 15 bytes and the
    // length 17. The high byte is fixed at 0, which holds only while the segment stays under 256
    // bytes. The int cast is needed because a braced list refuses to narrow a size_t.
    f += bytes({0xFF, 0xC0, 0, int(2 + sof.size())}) + sof;
    // Seventeen bytes: the counts for code lengths 1 to 16 (1, then fifteen zeros) and last the
    // symbol itself, 0. As a DC symbol it means no difference, as an AC symbol end-of-block, so
    // the same bytes serve both tables.
    const std::string oneCode = bytes({1}) + std::string(16, '\0');  // one code of length 1, for symbol 0
    // One segment carries both tables, DC 0 (0x00) and AC 0 (0x10): 2 + 2 x (1 + 17) = 38.
    f += bytes({0xFF, 0xC4, 0, 38, 0x00}) + oneCode + bytes({0x10}) + oneCode;
    // With three components the file is 144 bytes up to the end of this scan header, and the scan
    // byte is the 145th. The truncation cases cut at exactly 144 and 145, so any change to the
    // segments above moves those cuts.
    f += bytes({0xFF, 0xDA, 0, int(2 + sos.size() + 3)}) + sos + bytes({0, 0x3F, 0, scanByte});
    return f + bytes({0xFF, 0xD9});
}

std::vector<Case> refusedCases() {
    PngSpec rgb2x2{2, 2, 8, 2, false, ""};
    const std::vector<std::string> rgbRows{kRed + kGreen, kBlue + kWhite};
    // 65535 x 65535 is 4,294,836,225 pixels, far past the test's limit. The case passes no rows,
    // since the size in the header alone has to bring the refusal.
    PngSpec huge{65535, 65535, 8, 0, false, ""};
    // The sizes and indices are chosen to miss by a clear amount. BmpTruncated needs two rows of 6
    // bytes padded to 8, so 16, and gets 12; TgaTruncated needs 4 x 4 x 3 = 48 and gets 10. In
    // TgaRunLengthTruncated the packet 0x82 repeats one pixel three times, and the data ends with
    // 13 of 16 pixels to go. PngPaletteOfImpossibleLength has three entries where one bit a pixel
    // can address only two. The specs are filled by position, so a new field in PngSpec or TgaSpec
    // belongs at the end.
    return {
        // Formats stb_image also decoded: not read at all now, whatever they hold.
        refused("TruncatedHdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 64\n" + bytes({2, 2, 0, 0x40, 0x85}),
                kNotAnImage),
        refused("Pgm16Bit", "P5\n64 64\n65535\n" + std::string(64 * 64 * 2, '\x7F'), kNotAnImage),
        refused("Gif", "GIF89a" + le16(1) + le16(1) + bytes({0, 0, 0, ';'}), kNotAnImage),
        refused("Psd", "8BPS" + le16(1) + std::string(40, '\0'), kNotAnImage),
        refused("Pic", bytes({0x53, 0x80, 0xF6, 0x34}) + std::string(100, '\0'), kNotAnImage),
        refused("Text", "hello, this is no picture at all", kNotAnImage),
        refused("JpegHuffmanCountsPast256", jpegWithOverfullHuffmanTable(), "JPEG: "),
        refused("JpegCutAfterItsMarker", bytes({0xFF, 0xD8, 0xFF}), "JPEG: "),
        refused("JpegCutBeforeItsScanData", flatJpeg(3, 0x03).substr(0, 144), "JPEG: file is truncated"),
        refused("JpegWithoutItsEndMarker", flatJpeg(3, 0x03).substr(0, 145), "JPEG: file is truncated"),
        // What the platform does not take, refused by its header on every system, whatever the system's decoder
        // would make of it (libjpeg-turbo decodes arithmetic coding; WIC and the browser do not).
        refused("JpegArithmeticCoded",
                bytes({0xFF, 0xD8, 0xFF, 0xC9, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9}),
                "JPEG: lossless, hierarchical or arithmetic-coded images are not supported"),
        refused("JpegTwelveBit",
                bytes({0xFF, 0xD8, 0xFF, 0xC1, 0x00, 0x0B, 0x0C, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9}),
                "JPEG: only 8-bit samples are supported"),
        refused("PngPaletteImageWithoutPalette", png({2, 1, 8, 3, false, ""}, {bytes({0, 0})}),
                "PNG: a palette image without its palette (PLTE)"),
        refused("PngPaletteOfImpossibleLength", png({2, 1, 1, 3, false, pngChunk("PLTE", kRed + kGreen + kBlue)},
                                                    {bytes({0x40})}),
                "PNG: the palette (PLTE) has an impossible length"),
        refused("PngTrnsPastThePalette",
                png({2, 1, 8, 3, false, pngChunk("PLTE", kRed) + pngChunk("tRNS", bytes({9, 9}))}, {bytes({0, 0})}),
                "PNG: more transparency entries (tRNS) than palette entries"),
        refused("PngTruncatedImageData", truncatedPng(rgb2x2, rgbRows, 8), "PNG: "),
        refused("PngCutInItsHeader", png(rgb2x2, rgbRows).substr(0, 30), "PNG: "),
        refused("Png65535Squared", png(huge, {}), "PNG: image of 65535x65535 pixels is too large"),
        // One row of 16 GiB: refused before libpng sizes its row buffers.
        refused("PngWidestRow", png({0x7FFFFFFF, 1, 16, 6, false, ""}, {}),
                "PNG: image of 2147483647x1 pixels is too large"),
        refused("TgaTruncated", tga({2, 4, 4, 24, 0}, "", std::string(10, '\x40')), "TGA: file is truncated"),
        refused("TgaRunLengthTruncated", tga({10, 4, 4, 24, 0}, "", bytes({0x82}) + bgr(kRed)),
                "TGA: file is truncated"),
        refused("TgaIndexPastColourMap", tga({1, 2, 1, 8, 0x20, 1, 0, 24}, bgr(kRed), bytes({0, 1})),
                "TGA: a pixel's colour index is past its colour map"),
        refused("BmpRunLength", bmp(2, 2, 8, 1, "", std::string(8, '\0'), std::string(8, '\0')),
                "BMP: run-length compressed bitmaps are not supported"),
        refused("BmpTruncated", bmp(2, 2, 24, 0, "", "", std::string(12, '\0')), "BMP: file is truncated"),
        refused("BmpIndexPastPalette",
                bmp(2, 1, 8, 0, "", bgr(kRed) + '\0' + bgr(kBlue) + '\0', bytes({0, 5, 0, 0})),
                "BMP: a pixel's colour index is past its palette"),
        refused("BmpHugeTopDown", bmp(65536, -65536, 24, 0, "", "", ""), "BMP: image of 65536x65536 pixels is too large"),
    };
}

// Appends the packed RGB rows to `rows` and returns the RGBA they must decode to, both from the
// same formulas: x=4, y=1 is 160, 40, 5 in the file and 160, 40, 5, 255 in the result. Red and
// green encode the position, so a pixel put in the wrong place by an interlace pass shows. Five a
// side is the least at which all seven passes hold pixels: the second starts at column 4, the
// third at row 4.
Pixels interlacedPixels(std::vector<std::string>* rows) {
    Pixels rgba;
    for (int y = 0; y < 5; ++y) {
        std::string row;
        for (int x = 0; x < 5; ++x) {
            row += bytes({x * 40, y * 40, x + y});
            rgba.insert(rgba.end(), {std::uint8_t(x * 40), std::uint8_t(y * 40), std::uint8_t(x + y), 255});
        }
        rows->push_back(row);
    }
    return rgba;
}

std::vector<Case> decodedCases() {
    std::vector<std::string> interlacedRows;
    // Has to run before the table below is built, as it also fills `interlacedRows`.
    const Pixels interlaced = interlacedPixels(&interlacedRows);
    Pixels wide(16385 * 2 * 4, 0);
    for (std::size_t i = 0; i < wide.size(); i += 4) {
        // The first 16385 x 4 = 65540 bytes are the top row: its first pixel is 7 and the others
        // 0. The second row is 200 throughout, the 0xC8 of the file, so a shifted or swapped row
        // changes the result.
        const std::uint8_t grey = i < 16385 * 4 ? (i == 0 ? 7 : 0) : 200;
        wide[i] = wide[i + 1] = wide[i + 2] = grey;
        wide[i + 3] = 255;
    }
    // Four-byte BMP palette entries, stored blue, green, red, zero; indices 0 to 3 are red, green,
    // blue, white.
    const std::string paletteRgba = bgr(kRed) + '\0' + bgr(kGreen) + '\0' + bgr(kBlue) + '\0' + bgr(kWhite) + '\0';
    // Two 24-bit pixels take 6 bytes and a BMP row must fill a multiple of four, so two zeros
    // follow; a single 16-bit pixel needs the same two.
    const std::string pad2 = std::string(2, '\0');
    const std::string quadTopDown = bgr(kRed) + bgr(kGreen) + pad2 + bgr(kBlue) + bgr(kWhite) + pad2;
    // The same picture as `quadTopDown` with the rows swapped. The TGA case cuts bytes 0 to 5 and
    // 8 to 13 out of it, because TGA rows have no padding.
    const std::string quadBottomUp = bgr(kBlue) + bgr(kWhite) + pad2 + bgr(kRed) + bgr(kGreen) + pad2;
    // Fills every byte with 128, alpha included; the loop after it then sets each fourth byte to
    // 255.
    Pixels flatGrey(8 * 8 * 4, 128);
    for (std::size_t i = 3; i < flatGrey.size(); i += 4) flatGrey[i] = 255;
    // Red has the top five bits, green the middle six and blue the low five, so 0x07E0 is full
    // green and must widen to 255.
    const std::string masks565 = le32(0xF800) + le32(0x07E0) + le32(0x001F);
    // How some of the packed bytes read: in PngPaletteWithTrns 0x10 is 00 01 and 0xB0 is 10 11, so
    // indices 0 to 3, and the two tRNS entries give alpha 128 and 0 while the rest stay 255. In
    // the 16-bit case 0x12FF must give 0x12, where rounding would give 0x13. Bmp1Bit stores its
    // bottom row first: 0x40 is black, white and 0x80 above it white, black. TgaRunLength32TopLeft
    // repeats one pixel three times (0x82), then gives one literal pixel (0x00).
    return {
        decoded("Png16BitTakesTheHighByte", png({1, 1, 16, 2, false, ""}, {bytes({0x12, 0xFF, 0x34, 0, 0xFF, 1})}), 1,
                1, {0x12, 0x34, 0xFF, 255}),
        // Past the palette's end every system draws opaque black: the palette is filled up before any decoder.
        decoded("PngPaletteIndexPastPlte", png({2, 1, 8, 3, false, pngChunk("PLTE", kRed)}, {bytes({0, 5})}), 2, 1,
                {255, 0, 0, 255, 0, 0, 0, 255}),
        decoded("PngPaletteWithTrns",
                png({2, 2, 2, 3, false, pngChunk("PLTE", kRed + kGreen + kBlue + kWhite) + pngChunk("tRNS", bytes({128, 0}))},
                    {bytes({0x10}), bytes({0xB0})}),
                2, 2, {255, 0, 0, 128, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}),
        decoded("PngGreyAlpha", png({2, 1, 8, 4, false, ""}, {bytes({10, 20, 250, 128})}), 2, 1,
                {10, 10, 10, 20, 250, 250, 250, 128}),
        decoded("PngGreyTrns", png({2, 1, 8, 0, false, pngChunk("tRNS", bytes({0, 9}))}, {bytes({5, 9})}), 2, 1,
                {5, 5, 5, 255, 9, 9, 9, 0}),
        decoded("PngGrey1Bit", png({3, 1, 1, 0, false, ""}, {bytes({0xA0})}), 3, 1,
                {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}),
        decoded("PngInterlaced", png({5, 5, 8, 2, true, ""}, interlacedRows), 5, 5, interlaced),
        decoded("Png16385x2", png({16385, 2, 8, 0, false, ""}, {bytes({7}) + std::string(16384, '\0'),
                                                                 std::string(16385, '\xC8')}),
                16385, 2, wide),
        decoded("JpegGrey", flatJpeg(1, 0x3F), 8, 8, flatGrey),
        decoded("JpegYCbCr", flatJpeg(3, 0x03), 8, 8, flatGrey),
        decoded("BmpBottomUp24", bmp(2, 2, 24, 0, "", "", quadBottomUp), 2, 2, kQuad),
        decoded("BmpTopDown24", bmp(2, -2, 24, 0, "", "", quadTopDown), 2, 2, kQuad),
        decoded("Bmp1Bit", bmp(2, 2, 1, 0, "", std::string(4, '\0') + bgr(kWhite) + '\0',
                               bytes({0x40, 0, 0, 0, 0x80, 0, 0, 0})),
                2, 2, {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}),
        decoded("Bmp4Bit", bmp(2, 2, 4, 0, "", paletteRgba, bytes({0x23, 0, 0, 0, 0x01, 0, 0, 0})), 2, 2, kQuad),
        decoded("Bmp8Bit", bmp(2, 2, 8, 0, "", paletteRgba, bytes({2, 3, 0, 0, 0, 1, 0, 0})), 2, 2, kQuad),
        decoded("Bmp16Bit555", bmp(1, 1, 16, 0, "", "", le16(0x7C00) + pad2), 1, 1, {255, 0, 0, 255}),
        decoded("Bmp16BitBitfields565", bmp(2, 1, 16, 3, masks565, "", le16(0x07E0) + le16(0x001F)), 2, 1,
                {0, 255, 0, 255, 0, 0, 255, 255}),
        decoded("Bmp32BitWithAlpha", bmp(1, 1, 32, 0, "", "", bytes({1, 2, 3, 4})), 1, 1, {3, 2, 1, 4}),
        decoded("Bmp32BitUnusedFourthByte", bmp(1, 1, 32, 0, "", "", bytes({1, 2, 3, 0})), 1, 1, {3, 2, 1, 255}),
        decoded("TgaBottomLeft24", tga({2, 2, 2, 24, 0}, "", quadBottomUp.substr(0, 6) + quadBottomUp.substr(8, 6)),
                2, 2, kQuad),
        decoded("TgaRunLength32TopLeft", tga({10, 4, 1, 32, 0x28}, "", bytes({0x82}) + bgr(kRed) + '\x80' +
                                                                          bytes({0}) + bgr(kBlue) + '\xFF'),
                4, 1, {255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128, 0, 0, 255, 255}),
        decoded("TgaGrey8", tga({3, 2, 1, 8, 0x20}, "", bytes({10, 200})), 2, 1, {10, 10, 10, 255, 200, 200, 200, 255}),
        decoded("TgaMapped8", tga({1, 2, 2, 8, 0x20, 4, 0, 24}, bgr(kRed) + bgr(kGreen) + bgr(kBlue) + bgr(kWhite),
                                  bytes({0, 1, 2, 3})),
                2, 2, kQuad),
        decoded("TgaRightToLeft", tga({2, 2, 1, 24, 0x30}, "", bgr(kRed) + bgr(kGreen)), 2, 1,
                {0, 255, 0, 255, 255, 0, 0, 255}),
    };
}

std::vector<Case> allCases() {
    std::vector<Case> all = refusedCases();
    // The returned vector lives until the loop ends, so its cases can be moved out, which spares a
    // copy of their files and pixels.
    for (Case& c : decodedCases()) all.push_back(std::move(c));
    return all;
}

class ImageDecode : public ::testing::TestWithParam<Case> {};

// Runs once per table row. Both outcomes go through the same decodeImage call, and `refusal` then
// decides which set of checks applies.
TEST_P(ImageDecode, RefusesWithAReasonOrGivesThePixelsTheFileHolds) {
    const Case& c = GetParam();
    platform::ImageLimits limits;
    // 67,108,864 pixels: enough for 16385x2, too few for the 65535 and 65536 squares. Only this
    // bound is set here, so the side bound keeps its default, which has to let 16385 through.
    limits.maxPixels = 64ll << 20;
    platform::DecodedImage image;
    image.rgba.assign(16, 0xAB);  // what a refusal must not leave behind
    std::string reason;
    const bool ok = platform::decodeImage(reinterpret_cast<const std::uint8_t*>(c.file.data()), c.file.size(), limits,
                                          &image, &reason);
    if (!c.refusal.empty()) {
        EXPECT_FALSE(ok);
        // A search, not an equality test, because the table often gives only the start of the
        // reason; the full reason is printed on failure.
        EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
        EXPECT_TRUE(image.rgba.empty());
        return;
    }
    // Stops the case here on failure, so that a refusal shows its reason and not a row of
    // mismatched sizes and pixels.
    ASSERT_TRUE(ok) << reason;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // Compared as a plain bool with a message of its own, since the widest case holds 131,080
    // bytes: at most the first 64, sixteen pixels, are printed. The min keeps the end iterator
    // inside smaller images.
    EXPECT_TRUE(image.rgba == c.rgba) << ::testing::PrintToString(Pixels(image.rgba.begin(),
                                                                          image.rgba.begin() + std::min<std::size_t>(
                                                                              image.rgba.size(), 64)));
}

// The case name becomes part of the test name, so it must be unique across both tables and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ImageDecode, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A JPEG is lossy: the stb-written red square comes back close to red, grey or colour alike.
TEST(ImageDecodeJpeg, AValidJpegDecodesCloseToItsColours) {
    const std::string file = mqo_test::tinyImage("jpg");
    platform::ImageLimits limits;
    limits.maxPixels = 1 << 20;
    platform::DecodedImage image;
    std::string reason;
    ASSERT_TRUE(platform::decodeImage(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), limits, &image,
                                      &reason))
        << reason;
    // Four pixels of four bytes. It is an assertion because the loop below indexes up to 15.
    ASSERT_EQ(image.rgba.size(), 16u);
    for (std::size_t i = 0; i < 16; i += 4) {
        EXPECT_GT(image.rgba[i], 230);
        EXPECT_LT(image.rgba[i + 1], 30);
        EXPECT_EQ(image.rgba[i + 3], 255);
    }
}

// The limits: a side bound and a pixel bound, each refused before decoding.
TEST(ImageDecodeLimits, ASideOrPixelCountPastTheLimitIsRefused) {
    // 16385 x 2 = 32770 pixels: the three calls below place their limits just under or exactly at
    // these numbers.
    const std::string file = png({16385, 2, 8, 0, false, ""}, {std::string(16385, '\0'), std::string(16385, '\0')});
    // Decodes the same file under the given bounds and hands back only success and the reason; the
    // pixels are dropped.
    const auto decodeWith = [&](long long maxPixels, int maxSide, std::string* reason) {
        platform::ImageLimits limits;
        limits.maxPixels = maxPixels;
        limits.maxSide = maxSide;
        platform::DecodedImage image;
        return platform::decodeImage(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), limits, &image,
                                     reason);
    };
    std::string reason;
    // The pixel bound of 1,048,576 is ample, so only the side, one past 16384, can cause this
    // refusal.
    EXPECT_FALSE(decodeWith(1 << 20, 16384, &reason));
    EXPECT_EQ(reason, "PNG: image of 16385x2 pixels is too large (at most 16384 a side)");
    // A `maxSide` of 0 sets no side bound: the refusal expected here comes from the pixel count,
    // one over its limit.
    EXPECT_FALSE(decodeWith(32769, 0, &reason));
    EXPECT_EQ(reason, "PNG: image of 16385x2 pixels is too large (at most 32769 pixels)");
    // Both limits equal the image's own numbers, which pins them as inclusive.
    EXPECT_TRUE(decodeWith(32770, 16385, &reason)) << reason;
}

TEST(ImageDecodeRecognition, ByContentNotByName) {
    // Passes nothing but bytes and their count, so no file name or extension can help the
    // recognition.
    const auto format = [](const std::string& file) {
        return platform::recogniseImage(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    };
    EXPECT_EQ(format(png({1, 1, 8, 0, false, ""}, {bytes({0})})), platform::ImageFormat::Png);
    EXPECT_EQ(format(mqo_test::tinyImage("jpg")), platform::ImageFormat::Jpeg);
    EXPECT_EQ(format(mqo_test::tinyImage("bmp")), platform::ImageFormat::Bmp);
    EXPECT_EQ(format(mqo_test::tinyImage("tga")), platform::ImageFormat::Tga);
    EXPECT_EQ(format("BM" + std::string(30, '\0')), platform::ImageFormat::Unknown);  // no plausible header
    // Eighteen bytes is the full length of a TGA header. TGA has no signature at its start, so the
    // header's fields have to make sense before a file counts as one, and all zeros do not.
    EXPECT_EQ(format(std::string(18, '\0')), platform::ImageFormat::Unknown);
    EXPECT_STREQ(platform::imageFormatName(platform::ImageFormat::Jpeg), "JPEG");
}

}  // namespace
}  // namespace image_test
