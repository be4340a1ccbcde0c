// The interface check of a DXBC pair: signatures read from the container, and the pixel stage's inputs
// found among the vertex stage's outputs.
#include <gtest/gtest.h>

#include <cstring>

#include "core/shader/dxbc_signature.h"

namespace {

using platform::DxbcSignature;
using platform::DxbcSignatureElement;
using platform::ShaderStage;

// One signature record in source form; container() turns it into 24 bytes plus a name stored after
// the records.
struct Element {
    const char* name;
    std::uint32_t index;
    std::uint32_t systemValue;
    std::uint32_t reg;
    std::uint8_t mask;
    // Its meaning depends on the side: for a pixel input, the components the shader reads; for a
    // vertex output, those it never writes. So 0x8 beside mask 0x7 says xyz are written and w is
    // not.
    std::uint8_t used;
};

// A container of one signature chunk (the checksum is not read here).
std::vector<std::uint8_t> container(const char* fourcc, const std::vector<Element>& elements,
                                    std::uint32_t countWritten = ~0u, std::uint32_t nameOffsetShift = 0) {
    // Offsets inside the chunk count from its data, after the fourcc and size, so this vector is
    // built alone and wrapped at the end.
    std::vector<std::uint8_t> chunk;
    // Little-endian whatever the host: 36 becomes the bytes 24 00 00 00 in hex.
    auto put = [&](std::vector<std::uint8_t>* out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // ~0u stands for the true count. Another value changes only this field, not the records that
    // follow, so the chunk can claim more than it holds.
    put(&chunk, countWritten == ~0u ? static_cast<std::uint32_t>(elements.size()) : countWritten);
    put(&chunk, 8);
    std::string names;
    // Names follow the count, the record offset and the records. Three elements put them at 8 + 24
    // * 3 = 80; after "SV_Position" and its terminator the second name starts at 92.
    const std::uint32_t namesAt = 8 + 24 * static_cast<std::uint32_t>(elements.size());
    for (const Element& e : elements) {
        put(&chunk, namesAt + static_cast<std::uint32_t>(names.size()) + nameOffsetShift);
        put(&chunk, e.index);
        put(&chunk, e.systemValue);
        put(&chunk, 3);  // float
        put(&chunk, e.reg);
        chunk.push_back(e.mask);
        chunk.push_back(e.used);
        chunk.push_back(0);
        chunk.push_back(0);
        names += e.name;
        names += '\0';
    }
    chunk.insert(chunk.end(), names.begin(), names.end());
    std::vector<std::uint8_t> blob = {'D', 'X', 'B', 'C'};
    // Leaves the 16 checksum bytes zero, so the next field lands at offset 20.
    blob.resize(20, 0);
    put(&blob, 1);
    // The whole file's size: 32 bytes of header, one 4-byte chunk offset, the chunk's own 8-byte
    // header, then its data.
    put(&blob, static_cast<std::uint32_t>(36 + 8 + chunk.size()));
    put(&blob, 1);
    put(&blob, 36);
    blob.insert(blob.end(), fourcc, fourcc + 4);
    put(&blob, static_cast<std::uint32_t>(chunk.size()));
    blob.insert(blob.end(), chunk.begin(), chunk.end());
    return blob;
}

// EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns a
// value; after a failure the caller still gets the signature as it stands.
DxbcSignature read(ShaderStage stage, const std::vector<std::uint8_t>& blob) {
    DxbcSignature signature;
    std::string reason;
    EXPECT_TRUE(platform::readDxbcSignature(stage, blob.data(), blob.size(), &signature, &reason)) << reason;
    return signature;
}

const std::vector<Element> kVertexOutputs = {
    {"SV_Position", 0, 1, 0, 0xF, 0x0}, {"TEXCOORD", 0, 0, 1, 0x7, 0x8}, {"COLOR", 0, 0, 2, 0xF, 0x0}};

TEST(DxbcSignature, APixelStageMeetsTheVertexStageOnlyWhereEveryInputItReadsIsWritten) {
    struct Case {
        const char* what;
        std::vector<Element> pixelInputs;
        const char* failure;  // null: the pair meets
    };
    const std::vector<Case> cases = {
        {"the same interface, names in another case",
         {{"SV_POSITION", 0, 1, 0, 0xF, 0xF}, {"texcoord", 0, 0, 1, 0x7, 0x7}, {"COLOR", 0, 0, 2, 0xF, 0xF}}, nullptr},
        {"a prefix, and an input declared but not read",
         {{"SV_Position", 0, 1, 0, 0xF, 0x3}, {"NORMAL", 0, 0, 5, 0x7, 0x0}}, nullptr},
        {"what the rasterizer makes", {{"SV_IsFrontFace", 0, 9, 3, 0x1, 0x1}}, nullptr},
        {"an input nobody writes", {{"TEXCOORD", 1, 0, 1, 0x7, 0x7}},
         "the pixel shader reads TEXCOORD1 (register 1), which the vertex shader does not write"},
        {"in another register", {{"COLOR", 0, 0, 1, 0xF, 0xF}},
         "the pixel shader reads COLOR0 (register 1) where the vertex shader writes COLOR0 (register 2)"},
        {"more components than written", {{"TEXCOORD", 0, 0, 1, 0xF, 0xF}},
         "the pixel shader reads TEXCOORD0 (register 1) where the vertex shader writes TEXCOORD0 (register 1)"},
    };
    // The vertex stage is read from its outputs (OSGN) and the pixel stage from its inputs (ISGN),
    // the two sides that meet.
    const DxbcSignature outputs = read(ShaderStage::Vertex, container("OSGN", kVertexOutputs));
    // Fatal, because the lines below index element 1.
    ASSERT_EQ(outputs.elements.size(), 3u);
    EXPECT_EQ(outputs.elements[1].semantic, "TEXCOORD");
    EXPECT_EQ(outputs.elements[1].mask, 0x7);
    for (const Case& c : cases) {
        const DxbcSignature inputs = read(ShaderStage::Pixel, container("ISGN", c.pixelInputs));
        std::string reason;
        const bool meets = platform::checkDxbcPair(outputs, inputs, &reason);
        EXPECT_EQ(meets, c.failure == nullptr) << c.what << ": " << reason;
        if (c.failure) {
            // Only the start must match, so the reason may go on with further detail. In the last
            // case the read mask 0xF needs w, which the written 0x7 lacks, though the registers
            // agree.
            EXPECT_EQ(reason.rfind(c.failure, 0), 0u) << c.what << ": " << reason;
        }
    }
}

TEST(DxbcSignature, AMalformedChunkIsRefusedWithAReason) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> blob;
    };
    const std::vector<Case> cases = {
        {"more elements than the chunk holds", container("OSGN", kVertexOutputs, 1000)},
        {"a name past its chunk", container("OSGN", kVertexOutputs, ~0u, 4000)},
        {"a name without its end", [] {
             auto blob = container("OSGN", {{"COLOR", 0, 0, 0, 0xF, 0}});
             blob.pop_back();  // the terminator, and the chunk's size now claims a byte the file lacks
             return blob;
         }()},
        {"less than a header", [] {
             auto blob = container("OSGN", {});
             // An empty signature makes 52 bytes; 31 is one short of the 32-byte header.
             blob.resize(31);
             return blob;
         }()},
    };
    for (const Case& c : cases) {
        DxbcSignature signature;
        std::string reason;
        EXPECT_FALSE(platform::readDxbcSignature(ShaderStage::Vertex, c.blob.data(), c.blob.size(), &signature,
                                                 &reason)) << c.what;
        // Just the common prefix is compared, so a case doesn't pin down which check refused it.
        EXPECT_EQ(reason.rfind("malformed DXBC: ", 0), 0u) << c.what << ": " << reason;
    }
    // The other stage's chunk is not read: a vertex shader's inputs face the vertex buffers.
    const auto pixelSide = container("ISGN", kVertexOutputs, 1000);
    DxbcSignature signature;
    std::string reason;
    // Three records under a count of 1000 would be refused if walked, so success with an empty
    // list shows the chunk was passed over.
    EXPECT_TRUE(platform::readDxbcSignature(ShaderStage::Vertex, pixelSide.data(), pixelSide.size(), &signature,
                                            &reason));
    EXPECT_TRUE(signature.elements.empty());
}

}  // namespace
