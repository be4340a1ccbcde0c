/*
 * Builds a zip archive in one string. Each file adds a local header, its name and its deflated
 * data to the output, while its directory records gather in a second string. That string is
 * appended after the last entry, followed by the end record that locates it. Offsets are simply
 * the output's length at the time.
 */
#include "zip_writer.h"

#include <cstdint>
#include <cstdlib>

// NOTE: stb_image_write.h declares its zlib compressor only in its implementation part; the library (and
// the Windows build's compiled-in copy) has it with C linkage.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int size, int* outSize, int quality);

namespace zip_writer {
namespace {

// Bitwise CRC-32, low bit first. 0u - (crc & 1u) is all ones or zero, so the polynomial is applied
// only when the bit shifted out is 1. Empty data gives 0.
std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Low byte first, as zip requires: 0x1234 becomes 34 12. Higher bits are dropped.
void put16(std::string* out, std::size_t value) {
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>(value >> 8 & 0xFF));
}

void put32(std::string* out, std::size_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16 & 0xFFFF);
}

// Zip stores bare deflate data, so the 2-byte header and 4-byte trailer go: a 50-byte zlib stream
// yields 44 bytes.
std::string deflated(const std::string& data) {
    int size = 0;
    unsigned char* zlib = stbi_zlib_compress(reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())),
                                             static_cast<int>(data.size()), &size, 8);
    const std::string raw(reinterpret_cast<char*>(zlib) + 2, size - 6);  // no zlib header, no Adler-32
    std::free(zlib);
    return raw;
}

}  // namespace

std::string archive(const std::vector<File>& files) {
    std::string out, directory;
    std::size_t records = 0;
    for (const File& file : files) {
        const std::string packed = deflated(file.data);
        // Taken before the header is appended, because directory records point at the header, not
        // the data.
        const std::size_t offset = out.size();
        const std::uint32_t crc = crc32(file.data);
        put32(&out, 0x04034b50);
        put16(&out, 20), put16(&out, 0), put16(&out, 8), put32(&out, 0);
        put32(&out, crc), put32(&out, packed.size()), put32(&out, file.data.size());
        put16(&out, file.name.size()), put16(&out, 0);
        out += file.name + packed;
        std::vector<std::string> names{file.name};
        names.insert(names.end(), file.aliases.begin(), file.aliases.end());
        // Every alias repeats the same CRC, sizes and offset under another name.
        for (const std::string& name : names) {
            put32(&directory, 0x02014b50);
            put16(&directory, 20), put16(&directory, 20), put16(&directory, 0), put16(&directory, 8);
            put32(&directory, 0), put32(&directory, crc), put32(&directory, packed.size());
            put32(&directory, file.data.size()), put16(&directory, name.size());
            put16(&directory, 0), put16(&directory, 0), put16(&directory, 0), put16(&directory, 0);
            put32(&directory, 0), put32(&directory, offset);
            directory += name;
            ++records;
        }
    }
    // Must be read before the directory is appended.
    const std::size_t directoryOffset = out.size();
    out += directory;
    put32(&out, 0x06054b50);
    put16(&out, 0), put16(&out, 0), put16(&out, records), put16(&out, records);
    put32(&out, directory.size()), put32(&out, directoryOffset), put16(&out, 0);
    return out;
}

}  // namespace zip_writer
