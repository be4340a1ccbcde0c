// Models that name one large texture source many times, or many large ones: each source is read at most
// once per load, failures included, and the bytes read or inflated for one model are capped. The archives
// are made here, at run time: a deflated run of zeros stands for a large entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "loader_test_support.h"

// NOTE: stb_image_write.h declares its zlib compressor only in the implementation part; the library
// exports it with C linkage.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int size, int* outSize, int quality);

namespace mqo_test {
namespace {

constexpr std::size_t kMiB = 1u << 20;

std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(std::string* out, unsigned value) {
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>(value >> 8 & 0xFF));
}
void put32(std::string* out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

struct ZipFile {
    std::string name;
    std::string data;
    std::vector<std::string> aliases;  // more directory records pointing at this entry's data
};

// A zip archive of deflated entries.
std::string zipArchive(const std::vector<ZipFile>& files) {
    std::string archive, directory;
    int records = 0;
    for (const ZipFile& file : files) {
        int zlibSize = 0;
        unsigned char* zlib = stbi_zlib_compress(reinterpret_cast<unsigned char*>(const_cast<char*>(file.data.data())),
                                                 static_cast<int>(file.data.size()), &zlibSize, 8);
        const std::string deflated(reinterpret_cast<char*>(zlib) + 2, zlibSize - 6);  // no zlib header, no Adler-32
        std::free(zlib);
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        const std::uint32_t crc = crc32(file.data);
        put32(&archive, 0x04034b50);
        put16(&archive, 20), put16(&archive, 0), put16(&archive, 8), put32(&archive, 0);
        put32(&archive, crc), put32(&archive, deflated.size()), put32(&archive, file.data.size());
        put16(&archive, file.name.size()), put16(&archive, 0);
        archive += file.name + deflated;
        std::vector<std::string> names{file.name};
        names.insert(names.end(), file.aliases.begin(), file.aliases.end());
        for (const std::string& name : names) {
            put32(&directory, 0x02014b50);
            put16(&directory, 20), put16(&directory, 20), put16(&directory, 0), put16(&directory, 8);
            put32(&directory, 0), put32(&directory, crc), put32(&directory, deflated.size());
            put32(&directory, file.data.size()), put16(&directory, name.size());
            put16(&directory, 0), put16(&directory, 0), put16(&directory, 0), put16(&directory, 0);
            put32(&directory, 0), put32(&directory, offset);
            directory += name;
            ++records;
        }
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    put32(&archive, 0x06054b50);
    put16(&archive, 0), put16(&archive, 0), put16(&archive, records), put16(&archive, records);
    put32(&archive, directory.size()), put32(&archive, directoryOffset), put16(&archive, 0);
    return archive;
}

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
    ZipFile big{"textures/big.png", std::string(4 * kMiB, '\0'), {}};
    std::vector<std::string> names;
    for (int i = 0; i < 48; ++i) names.push_back("folder" + std::to_string(i) + "\\\\big.png");
    for (int i = 0; i < 16; ++i) {
        big.aliases.push_back("alias" + std::to_string(i) + ".png");  // other names, the same data
        names.push_back("alias" + std::to_string(i) + ".png");
    }
    const std::string archive = zipArchive({{"model.mqo", document(materialsNaming(names)), {}}, big});
    EXPECT_LT(archive.size(), 64 * 1024u);
    expectOneReasonForAll(parseWithTextureCap(archive, 6 * kMiB), names.size(), "not a readable png");
}

TEST(HostileTextures, OneFileOnDiskNamedThroughManySpellingsIsReadOnce) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "sub");
    writeFile(dir.path() / "big.png", std::string(kMiB, 'x'));
    std::filesystem::create_symlink(dir.path() / "big.png", dir.path() / "sub" / "link.png");
    const std::vector<std::string> names{"big.png", "./big.png", "sub/../big.png", "C:\\\\work\\\\big.png",
                                         "sub/link.png", (dir.path() / "big.png").u8string()};
    const Loaded r = parseWithTextureCap(document(materialsNaming(names)), kMiB + kMiB / 2, dir.path().u8string());
    expectOneReasonForAll(r, names.size(), "not a readable png");
}

TEST(HostileTextures, TheBytesReadForOneModelsTexturesAreCapped) {
    ScratchDir dir;
    writeFile(dir.path() / "disk.png", std::string(kMiB, 'x'));
    writeFile(dir.path() / "small.bmp", tinyImage("bmp"));
    const std::string archive = zipArchive({{"model.mqo", document(materialsNaming({"a.png", "disk.png", "b.png",
                                                                                    "small.bmp"})), {}},
                                            {"a.png", std::string(3 * kMiB, '\0'), {}},
                                            {"b.png", std::string(3 * kMiB, '\0'), {}}});
    const Loaded r = parseWithTextureCap(archive, 4 * kMiB + 1024, dir.path().u8string());
    ASSERT_TRUE(r.ok) << r.reason;
    ASSERT_EQ(r.warnings.size(), 3u) << ::testing::PrintToString(r.warnings);
    EXPECT_NE(r.warnings[0].find("(not a readable png"), std::string::npos) << r.warnings[0];
    EXPECT_NE(r.warnings[1].find("(not a readable png"), std::string::npos) << r.warnings[1];
    EXPECT_NE(r.warnings[2].find("(the model's textures would take more than 4097 KiB to read)"),
              std::string::npos) << r.warnings[2];
    EXPECT_EQ(r.model.materials.at(3).textureIndex, 0) << "a small texture still fits";
}

}  // namespace
}  // namespace mqo_test
