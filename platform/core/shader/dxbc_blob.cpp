// DXBC container: "DXBC", a 16-byte checksum, version 1, the total size, the chunk count and one offset per
// chunk; each chunk is a four-character code, a byte size and its data. The program chunk (SHDR for shader
// model 4, SHEX for 5) opens with a version token whose high 16 bits name the program type.
#include <cstring>
#include <vector>

#include "dxbc_program.h"
#include "shader_blob.h"

namespace platform {
namespace {

constexpr std::size_t kHeaderBytes = 32;     // magic, checksum, version, total size, chunk count
constexpr std::size_t kChecksumStart = 20;   // the checksum covers everything after itself
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::uint32_t kProgramTypePixel = 0;
constexpr std::uint32_t kProgramTypeVertex = 1;

std::uint32_t readU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void writeU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t rotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The MD5 compression function (RFC 1321), on one 64-byte block.
void md5Block(std::uint32_t state[4], const std::uint8_t* block) {
    static const std::uint32_t kSine[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
    };
    static const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i) words[i] = readU32(block + 4 * i);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        std::uint32_t f;
        int word;
        switch (round) {
            case 0: f = (b & c) | (~b & d); word = i; break;
            case 1: f = (d & b) | (~d & c); word = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; word = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); word = (7 * i) % 16; break;
        }
        const std::uint32_t next = b + rotateLeft(a + f + kSine[i] + words[word], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// DXBC's checksum: MD5's blocks, but a final block of its own. The bit count goes first in the last block
// (not last, as in MD5) and the last word holds (bits >> 2) | 1; when the tail leaves no room for the
// count, MD5's 0x80 padding closes the tail's block and a block of just the two words follows.
void dxbcChecksum(const std::uint8_t* data, std::size_t size, std::uint8_t digest[16]) {
    std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const std::size_t whole = size - size % 64;
    for (std::size_t at = 0; at < whole; at += 64) md5Block(state, data + at);
    const std::size_t tail = size - whole;
    const std::uint32_t bits = static_cast<std::uint32_t>(size * 8);
    std::uint8_t block[64] = {};
    if (tail >= 56) {
        std::memcpy(block, data + whole, tail);
        block[tail] = 0x80;
        md5Block(state, block);
        std::memset(block, 0, sizeof block);
    } else {
        std::memcpy(block + 4, data + whole, tail);
        block[4 + tail] = 0x80;
    }
    writeU32(block, bits);
    writeU32(block + 60, (bits >> 2) | 1);
    md5Block(state, block);
    for (int i = 0; i < 4; ++i) writeU32(digest + 4 * i, state[i]);
}

const char* programTypeName(std::uint32_t type) {
    switch (type) {
        case 0: return "pixel";
        case 1: return "vertex";
        case 2: return "geometry";
        case 3: return "hull";
        case 4: return "domain";
        case 5: return "compute";
    }
    return "unknown";
}

// A chunk's contents: offsets in it are from its data's start.
struct Chunk {
    const std::uint8_t* data;
    std::size_t size;
    const char* name;

    bool holds(std::size_t offset, std::size_t bytes) const { return offset <= size && bytes <= size - offset; }
    // A name: a string that ends inside the chunk.
    bool holdsString(std::size_t offset) const { return offset < size && std::memchr(data + offset, 0, size - offset); }
};

bool chunkFault(const Chunk& chunk, const std::string& what, std::string* reason) {
    *reason = std::string("malformed DXBC: the ") + chunk.name + " chunk " + what;
    return false;
}

// ISGN, OSGN (24-byte elements), OSG5 (28), ISG1, OSG1, PSG1 (32): a count, then elements that open with a
// name's offset and hold their register in the fifth word (-1 for a system value with none).
bool checkSignature(const Chunk& chunk, std::size_t elementBytes, std::string* reason) {
    if (!chunk.holds(0, 8)) return chunkFault(chunk, "is too short for its header", reason);
    const std::uint32_t count = readU32(chunk.data);
    if (!chunk.holds(8, std::size_t{count} * elementBytes))
        return chunkFault(chunk, "has " + std::to_string(count) + " elements past its end", reason);
    const std::size_t registerWord = elementBytes == 24 ? 4 : 5;  // the longer forms put the stream first
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* element = chunk.data + 8 + std::size_t{i} * elementBytes;
        const std::size_t nameWord = elementBytes == 24 ? 0 : 1;
        if (!chunk.holdsString(readU32(element + 4 * nameWord)))
            return chunkFault(chunk, "names element " + std::to_string(i) + " outside itself", reason);
        const std::uint32_t reg = readU32(element + 4 * registerWord);
        if (reg >= 32 && reg != 0xFFFFFFFF)
            return chunkFault(chunk, "puts element " + std::to_string(i) + " in register " + std::to_string(reg), reason);
    }
    return true;
}

// RDEF: constant buffers (24 bytes each, with their variables), resource bindings (32 bytes each) and the
// creator's name, each at an offset in the chunk; shader model 5 adds an "RD11" header of its own.
bool checkResourceDefinitions(const Chunk& chunk, std::string* reason) {
    if (!chunk.holds(0, 28)) return chunkFault(chunk, "is too short for its header", reason);
    const std::uint32_t buffers = readU32(chunk.data), bufferAt = readU32(chunk.data + 4);
    const std::uint32_t bindings = readU32(chunk.data + 8), bindingAt = readU32(chunk.data + 12);
    const bool model5 = (readU32(chunk.data + 16) >> 8 & 0xFF) >= 5;
    const std::size_t variableBytes = model5 ? 40 : 24;
    if (!chunk.holdsString(readU32(chunk.data + 24))) return chunkFault(chunk, "names its creator outside itself", reason);
    if (!chunk.holds(bufferAt, std::size_t{buffers} * 24) || !chunk.holds(bindingAt, std::size_t{bindings} * 32))
        return chunkFault(chunk, "has tables past its end", reason);
    for (std::uint32_t i = 0; i < bindings; ++i) {
        const std::uint8_t* binding = chunk.data + bindingAt + std::size_t{i} * 32;
        if (!chunk.holdsString(readU32(binding))) return chunkFault(chunk, "names a binding outside itself", reason);
        const std::uint64_t end = std::uint64_t{readU32(binding + 20)} + readU32(binding + 24);  // point + count
        if (end > 128) return chunkFault(chunk, "binds slots past 127", reason);
    }
    for (std::uint32_t i = 0; i < buffers; ++i) {
        const std::uint8_t* buffer = chunk.data + bufferAt + std::size_t{i} * 24;
        const std::uint32_t variables = readU32(buffer + 4), variableAt = readU32(buffer + 8);
        if (!chunk.holdsString(readU32(buffer)) || !chunk.holds(variableAt, std::size_t{variables} * variableBytes))
            return chunkFault(chunk, "describes constant buffer " + std::to_string(i) + " outside itself", reason);
        for (std::uint32_t v = 0; v < variables; ++v) {
            const std::uint8_t* variable = chunk.data + variableAt + std::size_t{v} * variableBytes;
            const std::uint32_t defaultAt = readU32(variable + 20);
            if (!chunk.holdsString(readU32(variable)) || !chunk.holds(readU32(variable + 16), model5 ? 36 : 16) ||
                (defaultAt && !chunk.holds(defaultAt, readU32(variable + 8))))
                return chunkFault(chunk, "describes a variable outside itself", reason);
        }
    }
    return true;
}

bool checkChunk(const Chunk& chunk, std::string* reason) {
    auto is = [&](const char* code) { return std::memcmp(chunk.name, code, 4) == 0; };
    if (is("ISGN") || is("OSGN")) return checkSignature(chunk, 24, reason);
    if (is("OSG5")) return checkSignature(chunk, 28, reason);
    if (is("ISG1") || is("OSG1") || is("PSG1")) return checkSignature(chunk, 32, reason);
    if (is("RDEF")) return checkResourceDefinitions(chunk, reason);
    return true;
}

}  // namespace

void writeDxbcChecksum(std::uint8_t* bytes, std::size_t size) {
    dxbcChecksum(bytes + kChecksumStart, size - kChecksumStart, bytes + 4);
}

// Structure first, so that every read below stays inside the blob; then the checksum, which Windows
// demands too (Wine does not); then what the program is, and its instructions.
bool checkDxbcBlob(ShaderStage stage, const std::uint8_t* bytes, std::size_t size, std::string* reason) {
    const std::string foreign = foreignShaderFormat(ShaderFormat::Dxbc, bytes, size);
    if (!foreign.empty()) {
        *reason = "not DXBC: " + foreign;
        return false;
    }
    if (size < kHeaderBytes || std::memcmp(bytes, "DXBC", 4) != 0) {
        *reason = "not DXBC: no DXBC header";
        return false;
    }
    const std::uint32_t totalSize = readU32(bytes + 24);
    if (totalSize != size) {
        *reason = "malformed DXBC: the header gives " + std::to_string(totalSize) + " bytes, the file has " +
                  std::to_string(size);
        return false;
    }
    const std::uint32_t chunkCount = readU32(bytes + 28);
    const std::size_t tableEnd = kHeaderBytes + std::size_t{4} * chunkCount;  // 64-bit: no overflow
    if (tableEnd > size) {
        *reason = "malformed DXBC: the chunk table of " + std::to_string(chunkCount) + " chunks runs past the end";
        return false;
    }

    const std::uint8_t* program = nullptr;
    std::size_t programBytes = 0;
    for (std::uint32_t chunk = 0; chunk < chunkCount; ++chunk) {
        const std::size_t offset = readU32(bytes + kHeaderBytes + 4 * chunk);
        if (offset < tableEnd || offset > size - kChunkHeaderBytes ||
            readU32(bytes + offset + 4) > size - kChunkHeaderBytes - offset) {
            *reason = "malformed DXBC: chunk " + std::to_string(chunk) + " lies outside the file";
            return false;
        }
        const std::uint8_t* header = bytes + offset;
        if (std::memcmp(header, "SHDR", 4) == 0 || std::memcmp(header, "SHEX", 4) == 0) {
            if (program) {
                *reason = "malformed DXBC: more than one shader program";
                return false;
            }
            program = header + kChunkHeaderBytes;
            programBytes = readU32(header + 4);
        }
        const char name[5] = {char(header[0]), char(header[1]), char(header[2]), char(header[3]), 0};
        if (!checkChunk({header + kChunkHeaderBytes, readU32(header + 4), name}, reason)) return false;
    }
    if (!program) {
        *reason = "DXBC without a shader program (no SHDR or SHEX chunk)";
        return false;
    }
    // The version token, then the program's length in tokens, both tokens counted.
    if (programBytes < 8 || readU32(program + 4) < 2 || readU32(program + 4) > programBytes / 4) {
        *reason = "malformed DXBC: the shader program's length does not fit its chunk";
        return false;
    }

    std::uint8_t digest[16];
    dxbcChecksum(bytes + kChecksumStart, size - kChecksumStart, digest);
    if (std::memcmp(digest, bytes + 4, 16) != 0) {
        *reason = "corrupt DXBC: checksum mismatch";
        return false;
    }

    const std::uint32_t type = readU32(program) >> 16;
    const std::uint32_t wanted = stage == ShaderStage::Vertex ? kProgramTypeVertex : kProgramTypePixel;
    if (type != wanted) {
        *reason = std::string("wrong stage: the file holds a ") + programTypeName(type) + " shader, not a " +
                  shaderStageName(stage) + " shader";
        return false;
    }
    std::vector<std::uint32_t> tokens(readU32(program + 4));  // copied for alignment
    std::memcpy(tokens.data(), program, tokens.size() * 4);
    return checkDxbcProgram(tokens.data(), tokens.size(), reason);
}

}  // namespace platform
