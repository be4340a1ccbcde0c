// Parse throughput (MB/s) and peak heap of the Metasequoia loader, on a generated model of about 500k
// faces and on each fixture that is present. Figures only; nothing is asserted.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/model_loader.h"
#include "heap_counter.h"
#include "zip_writer.h"

namespace {

// A smooth height field of n x n vertices cut into 2 (n-1)^2 triangles, with UVs, as a modeller writes it.
std::string generatedModel(int n) {
    // For n = 501 this gives 251,001 vertices and 500,000 triangles. The text is built in memory,
    // so no disk time enters the figures.
    std::string text =
        "Metasequoia Document\r\nFormat Text Ver 1.1\r\n\r\nMaterial 1 {\r\n"
        "\t\"ground\" shader(3) col(1.000 1.000 1.000 1.000) dif(0.800) amb(0.600) emi(0.000) spc(0.000) "
        "power(5.00)\r\n}\r\nObject \"terrain\" {\r\n\tvisible 15\r\n\tshading 1\r\n\tfacet 59.5\r\n";
    // 160 bytes hold the longest line made here: the two face lines have 32 fixed characters, and
    // six ints of at most 11 characters bring them to 98.
    char line[160];
    text += "\tvertex " + std::to_string(n * n) + " {\r\n";
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const double y = 20 * std::sin(x * 0.05) * std::cos(z * 0.07);
            std::snprintf(line, sizeof line, "\t\t%d %.3f %d\r\n", x * 10, y, z * 10);
            text += line;
        }
    }
    // Each of the (n-1)^2 cells yields two triangles. The count is written ahead of the list, so
    // it has to match what the loops below emit.
    const int faces = 2 * (n - 1) * (n - 1);
    text += "\t}\r\n\tface " + std::to_string(faces) + " {\r\n";
    for (int z = 0; z + 1 < n; ++z) {
        for (int x = 0; x + 1 < n; ++x) {
            // Vertices are numbered row by row, so the one below is n further on. With n = 501, x
            // = 2, z = 1: a = 503, b = 504, c = 1004, d = 1005. The triangles a-c-d and a-d-b
            // share the diagonal a-d and wind the same way.
            const int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
            std::snprintf(line, sizeof line, "\t\t3 V(%d %d %d) M(0)\r\n\t\t3 V(%d %d %d) M(0)\r\n", a, c, d, a, d, b);
            text += line;
        }
    }
    text += "\t}\r\n}\r\nEof\r\n";
    return text;
}

// Counts capacity rather than size, because reserved but unused space is also held on the heap.
// Whatever else the model allocates is left out here, so measure() reports it as overhead.
std::size_t outputBytes(const platform::ModelData& model) {
    std::size_t bytes = 0;
    for (const platform::ModelMesh& mesh : model.meshes) {
        bytes += mesh.vertices.capacity() * sizeof(platform::ModelVertex) + mesh.indices.capacity() * 4;
    }
    for (const platform::ModelTexture& texture : model.textures) bytes += texture.rgba.capacity();
    return bytes;
}

void measure(const std::string& name, const std::string& bytes) {
    platform::ModelParseOptions options;
    options.readTextureFiles = false;  // parsing alone; texture decoding is stb's time
    // Small files are parsed many times so that the clock sees more than its own resolution.
    const int runs = static_cast<int>(std::clamp<std::size_t>((64u << 20) / (bytes.size() + 1), 5, 20000));
    double best = 1e30;
    std::size_t peak = 0, output = 0, vertices = 0, triangles = 0;
    std::string reason;
    bool ok = false;
    for (int i = 0; i < runs; ++i) {
        // Declared inside the loop so that each run's model is freed before the next baseline is
        // taken; otherwise one result would count towards the next.
        platform::ModelData model;
        const std::size_t before = bench::heapInUse();
        bench::resetHeapPeak();
        const auto start = std::chrono::steady_clock::now();
        ok = platform::parseModel(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), options, &model,
                                  &reason);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        // The baseline takes out what was already held, such as the input text itself. The time is
        // the best of all runs, but the peak and the counts are those of the last.
        peak = bench::heapPeak() - before;
        output = outputBytes(model);
        vertices = model.vertexCount();
        triangles = model.triangleCount();
    }
    const double mb = bytes.size() / 1e6;
    if (!ok) {
        std::printf("%-58s %9.3f MB  refused: %s\n", name.c_str(), mb, reason.c_str());
        return;
    }
    // Both are unsigned, so a plain subtraction would wrap if the output exceeded the measured
    // peak. A peak of 74 MB with 30 MB of output from a 22 MB file prints as 2.00 x file.
    const double overhead = peak > output ? double(peak - output) : 0.0;
    std::printf("%-58s %9.3f MB %9.1f MB/s %8zu v %8zu t  peak %8.2f MB = output %8.2f MB + %5.2f x file\n",
                name.c_str(), mb, mb / best, vertices, triangles, peak / 1e6, output / 1e6, overhead / bytes.size());
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps CR LF pairs and archive bytes unchanged. A file that cannot be opened
    // gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void measureFolder(const std::filesystem::path& root) {
    if (!std::filesystem::is_directory(root)) {
        std::printf("(no %s)\n", root.string().c_str());
        return;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".mqo" || ext == ".mqoz")) files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting keeps the rows in the same order from
    // run to run.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::string name = path.lexically_relative(root).generic_string();
        // The name column is 58 wide: a longer path keeps its last 55 characters, which include
        // the file name, behind three dots.
        if (name.size() > 58) name = "..." + name.substr(name.size() - 55);
        measure(name, readFile(path));
    }
}

// Hostile archives: the time and heap that bounded texture reading leaves them, one load each.
void measureHostile(const std::string& name, const std::string& bytes) {
    platform::ModelParseOptions options;
    options.readTextureFiles = false;
    platform::ModelData model;
    std::string reason;
    std::vector<std::string> warnings;
    // The archive is already in memory here, so its own bytes are in the baseline and not in the
    // printed peak.
    const std::size_t before = bench::heapInUse();
    bench::resetHeapPeak();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = platform::parseModel(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), options,
                                         &model, &reason, &warnings);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-58s %9.3f MB  %s in %.2f s, %zu warnings, peak %.1f MB\n", name.c_str(), bytes.size() / 1e6,
                ok ? "loaded" : reason.c_str(), seconds, warnings.size(), (bench::heapPeak() - before) / 1e6);
}

std::string materialsNaming(std::size_t count, const std::function<std::string(std::size_t)>& texture) {
    // The document has materials and no objects, so the work lies in the material list and its
    // texture names.
    std::string text = "Metasequoia Document\r\nFormat Text Ver 1.1\r\nMaterial " + std::to_string(count) + " {\r\n";
    for (std::size_t i = 0; i < count; ++i)
        text += "\t\"m" + std::to_string(i) + "\" tex(\"" + texture(i) + "\")\r\n";
    return text + "}\r\nEof\r\n";
}

void measureHostileArchives() {
    std::printf("Hostile .mqoz files, made here:\n");
    // 65,536 materials naming one 200 MiB entry, each through a folder of its own.
    const std::string manyNames =
        materialsNaming(65536, [](std::size_t i) { return "folder" + std::to_string(i) + "\\big.png"; });
    measureHostile("65536 materials, one 200 MiB entry by 65536 folders",
                   zip_writer::archive({{"model.mqo", manyNames, {}}, {"big.png", std::string(200u << 20, '\0'), {}}}));
    // Eight distinct 255 MiB entries: the byte cap stops reading after two.
    const std::string eight = materialsNaming(4096, [](std::size_t i) { return "e" + std::to_string(i % 8) + ".png"; });
    std::vector<zip_writer::File> files{{"model.mqo", eight, {}}};
    // Filling each entry with its own byte value k makes the eight differ in content as well as in
    // name. The i % 8 above spreads the 4,096 materials evenly, 512 to an entry.
    for (int k = 0; k < 8; ++k) files.push_back({"e" + std::to_string(k) + ".png", std::string(255u << 20, char(k)), {}});
    measureHostile("4096 materials, eight 255 MiB entries", zip_writer::archive(files));
}

}  // namespace

int main(int argc, char** argv) {
    // The smallest grid is 2, a single cell of two triangles. atoi gives 0 for text that is not a
    // number, so such an argument also ends up as 2.
    const int n = argc > 1 ? std::max(2, std::atoi(argv[1])) : 501;  // 501: 500k faces
    std::printf("Metasequoia loader: best of several parses from memory; peak = heap held during the parse\n");
    const std::string big = generatedModel(n);
    measure("generated " + std::to_string(n) + "x" + std::to_string(n) + " height field", big);
    measure("NormalBox.mqo", readFile(std::filesystem::path(MQO_ASSET_DIR) / "NormalBox.mqo"));
    measureFolder(MQO_FIXTURE_DIR);
    measureFolder(MQO_SHARED_FIXTURE_DIR);
    measureHostileArchives();
    return 0;
}
