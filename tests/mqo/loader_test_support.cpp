/*
 * Turns model bytes or files into values a test can check, and supplies the files and geometry for
 * doing so. The loading wrappers gather the loader's output parameters into one Loaded, whose `ok`
 * should be tested before its model is used. Tests write generated documents and images into a
 * ScratchDir, which lasts as long as the object, so loading has to happen within its scope. A
 * loaded model can then be flattened into triangles, on which the small vector functions work.
 */
#include "loader_test_support.h"

#include <stb_image_write.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace mqo_test {

Loaded parseBytes(const std::string& bytes) {
    Loaded r;
    platform::ModelParseOptions options;
    options.readTextureFiles = false;
    r.ok = platform::parseModel(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), options, &r.model,
                                &r.reason, &r.warnings);
    return r;
}

Loaded loadFile(const std::filesystem::path& path) {
    Loaded r;
    // u8string gives UTF-8 whatever the platform's native path encoding is.
    r.ok = platform::loadModelFile(path.u8string(), &r.model, &r.reason, &r.warnings);
    return r;
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode stops Windows from translating line ends, which would alter archives and images.
    // A missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An unknown format matches none of the branches and gives an empty string.
std::string tinyImage(const std::string& format) {
    const unsigned char rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::string out;
    // It captures nothing, so it converts to the plain function pointer stb expects; `out` travels
    // through the context pointer. It appends because stb may deliver a file in several pieces.
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    // The final 8 is the row stride: 2 pixels of 4 bytes.
    if (format == "png") stbi_write_png_to_func(append, &out, 2, 2, 4, rgba, 8);
    if (format == "bmp") stbi_write_bmp_to_func(append, &out, 2, 2, 4, rgba);
    if (format == "tga") stbi_write_tga_to_func(append, &out, 2, 2, 4, rgba);
    if (format == "jpg") {
        // JPEG shares colour between neighbouring pixels, so its picture is one colour: red.
        const unsigned char red[] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
        stbi_write_jpg_to_func(append, &out, 2, 2, 4, red, 95);
    }
    return out;
}

std::filesystem::path fixture(const std::string& name) { return std::filesystem::path(MQO_FIXTURE_DIR) / name; }

std::string document(const std::string& body, const std::string& version) {
    return "Metasequoia Document\nFormat Text Ver " + version + "\n" + body;
}

ScratchDir::ScratchDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("mqo_test_" + std::to_string(random()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<Triangle> triangles(const platform::ModelData& model) {
    std::vector<Triangle> out;
    for (const platform::ModelMesh& mesh : model.meshes) {
        // Written as i + 2 because size() - 2 would wrap around for an empty mesh. One or two
        // leftover indices are ignored.
        for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            const auto& a = mesh.vertices[mesh.indices[i]];
            const auto& b = mesh.vertices[mesh.indices[i + 1]];
            const auto& c = mesh.vertices[mesh.indices[i + 2]];
            const auto p = [](const float* v) { return Vec{v[0], v[1], v[2]}; };
            out.push_back({p(a.position), p(b.position), p(c.position), p(a.normal), p(b.normal), p(c.normal),
                           mesh.materialIndex});
        }
    }
    return out;
}

Vec sub(Vec a, Vec b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(Vec a, Vec b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double dot(Vec a, Vec b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(Vec a) { return std::sqrt(dot(a, a)); }
// The vector must not have zero length, or the division gives no usable direction.
Vec normalized(Vec a) {
    const double l = length(a);
    return {a[0] / l, a[1] / l, a[2] / l};
}
Vec centroid(const Triangle& t) {
    return {(t.a[0] + t.b[0] + t.c[0]) / 3, (t.a[1] + t.b[1] + t.c[1]) / 3, (t.a[2] + t.b[2] + t.c[2]) / 3};
}
// In a left-handed frame, (b - a) x (c - a) of a triangle that is clockwise seen from a viewer points to
// that viewer.
Vec windingNormal(const Triangle& t) { return normalized(cross(sub(t.b, t.a), sub(t.c, t.a))); }

}  // namespace mqo_test
