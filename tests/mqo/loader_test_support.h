// Helpers shared by the loader tests: loading from text or files, a scratch folder, and triangle geometry.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/model_loader.h"

namespace mqo_test {

struct Loaded {
    bool ok = false;
    platform::ModelData model;
    std::string reason;
    std::vector<std::string> warnings;
};

// From bytes in memory; texture files are not read.
Loaded parseBytes(const std::string& bytes);
Loaded loadFile(const std::filesystem::path& path);
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::filesystem::path fixture(const std::string& name);

// A 2x2 image, rows top first: red, green / blue, white (alpha 255). format: "png", "bmp" or "tga"; "jpg"
// gives a red one.
std::string tinyImage(const std::string& format);
constexpr std::uint32_t kTinyImageTopLeft = 0xFF0000FFu;  // red, as RGBA8 read little-endian

// "Metasequoia Document" and a Format line, then `body`.
std::string document(const std::string& body, const std::string& version = "1.1");

// A folder of its own under the system's temp folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

using Vec = std::array<double, 3>;
struct Triangle {
    Vec a, b, c;
    Vec normalA, normalB, normalC;
    int material;
};
std::vector<Triangle> triangles(const platform::ModelData& model);
Vec sub(Vec a, Vec b);
Vec cross(Vec a, Vec b);
double dot(Vec a, Vec b);
double length(Vec a);
Vec normalized(Vec a);
Vec centroid(const Triangle& t);
// Seen from the front of a clockwise triangle in the left-handed world, this is the side it faces.
Vec windingNormal(const Triangle& t);

}  // namespace mqo_test
