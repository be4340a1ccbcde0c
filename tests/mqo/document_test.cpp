// The text format as files really use it, and refusal of everything else with a line number.
#include <gtest/gtest.h>

#include <string>

#include "loader_test_support.h"

namespace mqo_test {
namespace {

// The tests here feed whole files or short texts built in memory to the loader and examine the
// model, the warnings or the reason for refusal. Good input is checked for triangle counts,
// materials and corner data, and one test cuts fixtures at each possible length to look for
// half-read results. A table of malformed texts then pins each refusal to its full wording and
// line number. This lookup returns the first mesh with the given material, or null when nothing is
// drawn with it.
const platform::ModelMesh* meshOf(const platform::ModelData& model, int material) {
    for (const platform::ModelMesh& mesh : model.meshes) {
        if (mesh.materialIndex == material) return &mesh;
    }
    return nullptr;
}

// everything.mqo holds the chunks nobody draws (Scene, BackImage, IncludeXml, a binary Blob holding braces
// and a line break, Thumbnail, MaterialEx2, an unknown nested chunk, vertexattr), `face 6{` with no space,
// numbers without a decimal point, a face repeating a vertex, an edge, a face without M, a face with no
// area, an object without faces, a hidden object, CRLF line ends.
TEST(Document, ReadsEveryChunkKindRealFilesUse) {
    const Loaded r = loadFile(fixture("everything.mqo"));
    ASSERT_TRUE(r.ok) << r.reason;
    ASSERT_EQ(r.model.materials.size(), 3u);
    // Each quad is split into two triangles, so 2 + 2 + 1 = 5.
    EXPECT_EQ(r.model.triangleCount(), 5u);  // two quads, one triangle without M; the hidden one not drawn
    ASSERT_EQ(r.model.meshes.size(), 3u);
    EXPECT_EQ(r.model.meshes.back().materialIndex, -1);  // faces without M, last
    EXPECT_EQ(meshOf(r.model, 2), nullptr);              // its one face has no area

    const platform::ModelMaterial& red = r.model.materials[0];
    EXPECT_EQ(red.name, "red");
    EXPECT_FLOAT_EQ(red.diffuse.r, 0.8f);
    EXPECT_FLOAT_EQ(red.diffuse.g, 0.0f);
    EXPECT_FLOAT_EQ(red.ambient.r, 0.5f);
    EXPECT_FLOAT_EQ(red.specular.r, 1.0f);
    EXPECT_FLOAT_EQ(red.power, 20.0f);
    EXPECT_TRUE(red.vertexColors);
    EXPECT_FALSE(red.doubleSided);
    const platform::ModelMaterial& green = r.model.materials[1];
    EXPECT_FLOAT_EQ(green.diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(green.diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(green.ambient.b, 0.3f);  // amb_col replaces col * amb
    EXPECT_FLOAT_EQ(green.emissive.b, 0.5f);
    EXPECT_FLOAT_EQ(green.specular.g, 1.0f);
    EXPECT_TRUE(green.doubleSided);
    const platform::ModelMaterial& plain = r.model.materials[2];  // nothing given: the modeller's defaults
    EXPECT_FLOAT_EQ(plain.diffuse.r, 0.8f);
    EXPECT_FLOAT_EQ(plain.ambient.r, 0.6f);
    EXPECT_FLOAT_EQ(plain.power, 5.0f);

    // UV and COL per corner: COL is 0xAABBGGRR; corners without COL are white.
    const platform::ModelMesh* quad = meshOf(r.model, 0);
    ASSERT_NE(quad, nullptr);
    // The checks in the loop run only for vertices at the expected positions. Without this flag
    // the test would also pass if no vertex lay at the origin.
    bool sawRedCorner = false;
    for (const platform::ModelVertex& v : quad->vertices) {
        if (v.position[0] == 0 && v.position[1] == 0) {
            sawRedCorner = true;
            // Read as 0xAABBGGRR this is alpha FF, blue 00, green 00, red FF: opaque red.
            EXPECT_EQ(v.color, 0xFF0000FFu);
            EXPECT_EQ(v.uv[0], 0.0f);
        }
        if (v.position[0] == 100 && v.position[1] == 100) {
            EXPECT_EQ(v.uv[0], 1.0f);
            EXPECT_EQ(v.uv[1], 1.0f);
        }
    }
    EXPECT_TRUE(sawRedCorner);
    for (const platform::ModelVertex& v : meshOf(r.model, 1)->vertices) EXPECT_EQ(v.color, 0xFFFFFFFFu);
}

// Classic Mac OS wrote lone CRs: such a file reads as its LF twin, line numbers and binary data included.
TEST(Document, LoneCrLineEndsReadLikeLf) {
    // The blob's three bytes are "a", a line break and "b", so its data contains the very byte
    // that is swapped below. A loader that read the payload as text, or miscounted its length,
    // would lose its place before the Material chunk.
    const std::string lf = document("Blob [3]\na\nb\nMaterial 1 {\n\t\"m\" col(1 0 0 1)\n}\n"
                                    "Object \"o\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
                                    "\tface 1 {\n\t\t3 V(0 1 2) M(0)\n\t}\n}\n");
    std::string cr = lf;
    // One byte replaces one byte, so the declared blob size of 3 stays right.
    for (char& c : cr) c = c == '\n' ? '\r' : c;
    const Loaded fromLf = parseBytes(lf), fromCr = parseBytes(cr);
    ASSERT_TRUE(fromLf.ok) << fromLf.reason;
    ASSERT_TRUE(fromCr.ok) << fromCr.reason;
    EXPECT_EQ(fromCr.model.triangleCount(), 1u);
    EXPECT_EQ(fromCr.model.materials.size(), 1u);
    // The second corner lies away from the origin in this triangle, so comparing it shows that the
    // vertex lines were split correctly and not just counted.
    EXPECT_EQ(triangles(fromCr.model).at(0).b, triangles(fromLf.model).at(0).b);

    std::string broken = document("Object \"o\" {\n\tvertex 1 {\n\t\t0 0 x\n\t}\n}\n");
    const std::string lfReason = parseBytes(broken).reason;
    // The LF reason was taken before this rewrites the text in place. The CR text must then give
    // the identical reason, line number included.
    for (char& c : broken) c = c == '\n' ? '\r' : c;
    EXPECT_EQ(parseBytes(broken).reason, lfReason);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(lfReason.rfind("line 5: ", 0), 0u) << lfReason;
}

TEST(Document, CurvedSurfacesLoadAsTheirControlMeshWithAWarning) {
    const Loaded r =
        parseBytes(document("Object \"bent\" {\n\tpatch 3\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
                            "\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n"));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.model.triangleCount(), 1u);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "line 3: object \"bent\" is a curved surface; it is drawn as its control mesh");
}

// A text document called .txt and an archive called .mqo both load, while a PNG signature under
// the .mqo name is refused. A file that does not exist gets a reason of its own, so it cannot be
// mistaken for one with the wrong content.
TEST(Document, RecognisedByContentNotByName) {
    ScratchDir dir;
    writeFile(dir.path() / "box.txt", readFile(std::filesystem::path(MQO_ASSET_DIR) / "NormalBox.mqo"));
    writeFile(dir.path() / "archive.mqo", readFile(fixture("textured.mqoz")));
    writeFile(dir.path() / "picture.mqo", "\x89PNG\r\n\x1a\n not a model");
    EXPECT_TRUE(loadFile(dir.path() / "box.txt").ok);
    EXPECT_TRUE(loadFile(dir.path() / "archive.mqo").ok);
    const Loaded picture = loadFile(dir.path() / "picture.mqo");
    EXPECT_FALSE(picture.ok);
    EXPECT_EQ(picture.reason, "not a Metasequoia document or .mqoz archive");
    const Loaded missing = loadFile(dir.path() / "nothing_here.mqo");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.reason, "file not found");
}

// Where each top-level Object chunk starts and where its closing brace is, in a fixture that indents
// everything inside chunks.
std::vector<std::pair<std::size_t, std::size_t>> objectChunks(const std::string& bytes) {
    std::vector<std::pair<std::size_t, std::size_t>> chunks;
    // Requiring the line break directly before the word skips indented text. The first unindented
    // brace after it is the object's own, because braces of inner chunks are indented. Both stored
    // offsets step over the line break: the first is that of the "O", the second that of the "}".
    // CRLF files match too, since the LF still comes right before the word.
    for (std::size_t start = bytes.find("\nObject "); start != std::string::npos;
         start = bytes.find("\nObject ", start + 1)) {
        chunks.emplace_back(start + 1, bytes.find("\n}", start) + 1);
    }
    return chunks;
}

// A cut between chunks may leave a shorter but valid document, so loading is allowed there. What
// is not allowed is a refusal without a reason, a refusal that leaves meshes or materials behind,
// or more triangles than the whole file has. An archive must be refused at each cut.
TEST(Document, EveryTruncatedPrefixLoadsOrIsRefusedCleanly) {
    for (const char* name : {"everything.mqo", "sjis_paths.mqo", "textured.mqoz"}) {
        const std::string bytes = readFile(fixture(name));
        ASSERT_FALSE(bytes.empty()) << name;
        const Loaded whole = parseBytes(bytes);
        ASSERT_TRUE(whole.ok) << whole.reason;
        const auto chunks = objectChunks(bytes);
        // Zip archives begin with "PK", so the fixture's content decides this and not its name.
        const bool archive = bytes.compare(0, 2, "PK") == 0;
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            const Loaded r = parseBytes(bytes.substr(0, length));
            if (!r.ok) {
                EXPECT_FALSE(r.reason.empty()) << name << " cut at " << length;
                EXPECT_TRUE(r.model.meshes.empty() && r.model.materials.empty()) << name << " cut at " << length;
                continue;
            }
            EXPECT_FALSE(archive) << "a cut archive loaded at " << length;
            EXPECT_LE(r.model.triangleCount(), whole.model.triangleCount());
            // A prefix that ends inside an object (after its opening line, before its closing brace) would
            // be a half-read object: it must be refused.
            for (const auto& [start, close] : chunks) {
                // A prefix of this length holds the bytes before index `length`. If the opening
                // line ends at 20 and the brace is at 90, lengths 21 to 90 contain the full
                // opening line but not the brace. At 91 the object is complete. A cut within the
                // opening line itself is left open, since it may or may not load.
                EXPECT_FALSE(length > bytes.find('\n', start) && length <= close)
                    << name << " loaded although cut inside an object at " << length;
            }
        }
    }
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. The text is a std::string because some inputs contain zero bytes.
struct BadInput {
    const char* name;
    std::string text;
    std::string reason;  // the whole reason, line number first
};

class Malformed : public testing::TestWithParam<BadInput> {};

// The reason is compared in full, so a change to a message or to the line it reports must be made
// in the table as well. The model must come back without meshes even when the fault lies late in
// the file.
TEST_P(Malformed, IsRefusedWithLineAndReason) {
    const Loaded r = parseBytes(GetParam().text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, GetParam().reason);
    EXPECT_TRUE(r.model.meshes.empty());
}

std::string object(const std::string& vertices, const std::string& faces) {
    return "Object \"o\" {\n" + vertices + faces + "}\n";
}
const std::string kTriangleVertices = "\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n";
std::string faces(const std::string& lines, int count = 1) {
    return "\tface " + std::to_string(count) + " {\n" + lines + "\t}\n";
}

INSTANTIATE_TEST_SUITE_P(
    Loader, Malformed,
    testing::Values(
        BadInput{"empty", "", "not a Metasequoia document or .mqoz archive"},
        BadInput{"no_format_line", "Metasequoia Document\n", "line 2: file ends after its first line"},
        BadInput{"compressed_format", "Metasequoia Document\nFormat Compress Ver 1.0\n",
                 "line 2: the compressed format is not supported"},
        BadInput{"unknown_major_version", document("", "2.0"),
                 "line 2: unsupported format version (\"Format Text Ver 2.0\")"},
        BadInput{"trial_noise", document("TrialNoise {\n}\n"),
                 "line 3: file was saved by an unlicensed copy of Metasequoia (TrialNoise)"},
        BadInput{"stray_brace", document("}\n"), "line 3: '}' closes no chunk"},
        BadInput{"unterminated_scene", document("Scene {\n\tpos 0 0 0\n"),
                 "line 3: Scene chunk is not closed before the end of the file"},
        BadInput{"binary_past_end", document("Blob [100]\nabc\n"), "line 3: binary data runs past the end of the file"},
        BadInput{"unterminated_object", document("Object \"o\" {\n" + kTriangleVertices),
                 "line 3: object chunk is not closed before the end of the file"},
        BadInput{"unterminated_material", document("Material 1 {\n\t\"m\" col(1 1 1 1)\n"),
                 "line 3: Material chunk is not closed before the end of the file"},
        BadInput{"material_count", document("Material 2 {\n\t\"m\"\n}\n"),
                 "line 5: Material chunk holds 1 of 2 materials"},
        BadInput{"material_colour_short", document("Material 1 {\n\t\"m\" col(1 1 1)\n}\n"),
                 "line 4: material: bad col(...) value"},
        BadInput{"material_nan", document("Material 1 {\n\t\"m\" dif(nan)\n}\n"),
                 "line 4: material: bad dif(...) value"},
        BadInput{"material_unquoted", document("Material 1 {\n\tm col(1 1 1 1)\n}\n"),
                 "line 4: material line does not start with a quoted name"},
        BadInput{"vertex_nan", document(object("\tvertex 1 {\n\t\tnan 0 0\n\t}\n", "")),
                 "line 5: malformed vertex (three numbers of magnitude up to 1e8 expected)"},
        BadInput{"vertex_huge", document(object("\tvertex 1 {\n\t\t1e39 0 0\n\t}\n", "")),
                 "line 5: malformed vertex (three numbers of magnitude up to 1e8 expected)"},
        BadInput{"vertex_inf", document(object("\tvertex 1 {\n\t\t0 -inf 0\n\t}\n", "")),
                 "line 5: malformed vertex (three numbers of magnitude up to 1e8 expected)"},
        BadInput{"vertex_short", document(object("\tvertex 1 {\n\t\t0 0\n\t}\n", "")),
                 "line 5: malformed vertex (three numbers of magnitude up to 1e8 expected)"},
        BadInput{"vertex_count_absurd", document(object("\tvertex 99999999999 {\n\t}\n", "")),
                 "line 4: malformed vertex chunk header"},
        BadInput{"vertex_count_short", document(object("\tvertex 2 {\n\t\t0 0 0\n\t}\n", "")),
                 "line 6: vertex chunk holds 1 of 2 vertices"},
        BadInput{"vertex_unterminated", document("Object \"o\" {\n\tvertex 2 {\n\t\t0 0 0\n"),
                 "line 4: vertex chunk is not closed before the end of the file"},
        BadInput{"index_out_of_range", document(object(kTriangleVertices, faces("\t\t3 V(0 1 3)\n"))),
                 "line 10: vertex index 3 out of range (object has 3 vertices)"},
        BadInput{"index_negative", document(object(kTriangleVertices, faces("\t\t3 V(0 -1 2)\n"))),
                 "line 10: vertex index -1 out of range (object has 3 vertices)"},
        BadInput{"material_out_of_range", document(object(kTriangleVertices, faces("\t\t3 V(0 1 2) M(0)\n"))),
                 "line 10: material index 0 out of range (file has 0 materials)"},
        BadInput{"face_too_few_indices", document(object(kTriangleVertices, faces("\t\t3 V(0 1)\n"))),
                 "line 10: face V(...) holds fewer indices than its count"},
        BadInput{"face_too_many_indices", document(object(kTriangleVertices, faces("\t\t3 V(0 1 2 0)\n"))),
                 "line 10: face V(...) holds too many values"},
        BadInput{"face_no_points", document(object(kTriangleVertices, faces("\t\t0 V()\n"))),
                 "line 10: face point count must be 1 to 1024"},
        BadInput{"face_too_many_points", document(object(kTriangleVertices, faces("\t\t5000 V(0 1 2)\n"))),
                 "line 10: face point count must be 1 to 1024"},
        BadInput{"face_without_v", document(object(kTriangleVertices, faces("\t\t3 UV(0 0 1 0 0 1)\n"))),
                 "line 10: face without V(...)"},
        BadInput{"face_uv_short", document(object(kTriangleVertices, faces("\t\t3 V(0 1 2) UV(0 0 1 0)\n"))),
                 "line 10: face UV(...) needs two finite numbers per point"},
        BadInput{"face_colour_too_big",
                 document(object(kTriangleVertices, faces("\t\t3 V(0 1 2) COL(1 1 4294967296)\n"))),
                 "line 10: face COL(...) needs one 32-bit colour per point"},
        BadInput{"face_unclosed_parameter", document(object(kTriangleVertices, faces("\t\t3 V(0 1 2) UID(7\n"))),
                 "line 10: unclosed face parameter UID"},
        BadInput{"face_count_long", document(object(kTriangleVertices, faces("\t\t3 V(0 1 2)\n\t\t3 V(0 1 2)\n"))),
                 "line 11: more faces than the chunk declares"},
        BadInput{"bvertex_size_mismatch",
                 document(object("\tBVertex 2 {\n\t\tVector 2 [12]\n" + std::string(12, '\0') + "\n\t}\n", "")),
                 "line 5: Vector header does not match the BVertex count"},
        BadInput{"bvertex_past_end", document(object("\tBVertex 1 {\n\t\tVector 1 [12]\n\x01\x02", "")),
                 "line 5: binary data runs past the end of the file"},
        BadInput{"bvertex_nan",
                 document(object("\tBVertex 1 {\n\t\tVector 1 [12]\n" + std::string("\x00\x00\xc0\x7f", 4) +
                                     std::string(8, '\0') + "\n\t}\n",
                                 "")),
                 "line 5: binary vertex 0 is not a finite position"},
        BadInput{"zip_no_directory", std::string("PK\x03\x04", 4) + std::string(40, '\0'),
                 "zip archive has no end-of-central-directory record"}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

}  // namespace
}  // namespace mqo_test
