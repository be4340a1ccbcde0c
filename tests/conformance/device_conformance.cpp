// The devices' conformance table: one program, run on every device (Vulkan on lavapipe and SwiftShader,
// Direct3D 11 under Wine), that draws the demo's grid under the demo's light rig once per frame, each frame
// reaching the same picture through another path of the device's submit: a frame handed over in parts, a
// clear inside a frame, double-sided and textured pipelines, a model slot reused after a destroy, a pair that
// cannot draw beside one that can. Frame N of the run is case N; the run writes the table of what each frame
// drew (conformance_cases.txt: frame, model file, case) so that tests/conformance/check_conformance.sh compares
// each captured frame with the reference renderer's evaluation of that model's grid at that frame.
//
// Reads NormalBox.mqo, the demo's shader pair and conformance_mismatched_vs.vso (a vertex shader of this
// system's format that writes less than the demo's pixel shader reads, which the harness puts there) from the
// working folder, and writes its model variants beside them.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../demo/light_rig.h"
#include <point_lights/platform.h>

namespace {

const char* const kBox = "NormalBox.mqo";
const char* const kTexturedBox = "conformance_textured.mqo";
const char* const kDoubleSidedBox = "conformance_double_sided.mqo";
const char* const kTexture = "conformance_texture.bmp";

// A frame holds this many draws at most before the core hands it over in parts (kMaxFrameDraws).
constexpr int kDrawsPerPart = 4096;

std::string readText(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The box with `attribute` added to its material's attributes; false when the box has no material to add to.
bool writeBoxWith(const char* name, const std::string& attribute) {
    std::string text = readText(kBox);
    const std::string anchor = "power(";
    const std::size_t at = text.find(anchor);
    if (at == std::string::npos) return false;
    const std::size_t end = text.find(')', at);
    if (end == std::string::npos) return false;
    text.insert(end + 1, " " + attribute);
    std::ofstream(name, std::ios::binary) << text;
    return true;
}

// A 2 x 2 BMP of one colour: the reference takes a texture's first texel for the whole face.
void writeTexture(const char* name) {
    const unsigned char bgr[3] = {40, 120, 200};
    std::vector<unsigned char> file(54 + 2 * 8, 0);  // two rows of 6 bytes, padded to 8
    auto put32 = [&](std::size_t at, unsigned value) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<unsigned>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    file[26] = 1;
    file[28] = 24;
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c) file[54 + row * 8 + x * 3 + c] = bgr[c];
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
}

void drawGrid(Handle model) {
    for (float z = -512.0f; z <= 512.0f; z += 512.0f)
        for (float x = -512.0f; x <= 512.0f; x += 512.0f) {
            SetModelPosition(model, {x, 0.0f, z});
            DrawModel(model);
        }
}

struct Shaders {
    Handle vertex, pixel, mismatchedVertex;
};

void useDemoPair(const Shaders& shaders) {
    SetVertexShader(shaders.vertex);
    SetPixelShader(shaders.pixel);
}

struct Case {
    const char* name;
    const char* model;  // what the frame shows: the model file of its grid
    void (*draw)(const Shaders& shaders, Handle* box, Handle* textured, Handle* doubleSided);
};

const Case kCases[] = {
    {"plain", kBox, [](const Shaders&, Handle* box, Handle*, Handle*) { drawGrid(*box); }},
    // The grid again and again at the same depth (LESS keeps the first): more draws than a part holds.
    {"in parts", kBox,
     [](const Shaders&, Handle* box, Handle*, Handle*) {
         for (int draws = 0; draws <= kDrawsPerPart; draws += 9) drawGrid(*box);
     }},
    // A grid seen from elsewhere, then a clear: nothing of it may stay, its colour nor its depth.
    {"a clear inside a frame", kBox,
     [](const Shaders&, Handle* box, Handle*, Handle*) {
         SetCameraPositionAndTarget({-300.0f, 900.0f, 300.0f}, {0.0f, 0.0f, 0.0f});
         drawGrid(*box);
         ClearDrawTarget();
         SetCameraPositionAndTarget({800.0f, 400.0f, -800.0f}, {0.0f, 0.0f, 0.0f});
         drawGrid(*box);
     }},
    {"double-sided", kDoubleSidedBox,
     [](const Shaders&, Handle*, Handle*, Handle* doubleSided) { drawGrid(*doubleSided); }},
    {"textured", kTexturedBox, [](const Shaders&, Handle*, Handle* textured, Handle*) { drawGrid(*textured); }},
    // The textured and plain boxes go and the plain one comes back into a freed slot: nothing of the
    // textured model (its texture, its buffers) may reach its draws.
    {"a slot reused after a destroy", kBox,
     [](const Shaders&, Handle* box, Handle* textured, Handle*) {
         DeleteModel(*textured);
         DeleteModel(*box);
         *textured = kInvalidHandle;
         *box = LoadModel(kBox);
         drawGrid(*box);
     }},
    // A vertex shader that writes less than the demo's pixel shader reads: that pair cannot draw and its draws
    // are skipped; the demo's pair then draws the grid.
    {"a pair that cannot draw", kBox,
     [](const Shaders& shaders, Handle* box, Handle*, Handle*) {
         SetVertexShader(shaders.mismatchedVertex);
         drawGrid(*box);
         useDemoPair(shaders);
         drawGrid(*box);
     }},
};

}  // namespace

extern "C" int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (!writeBoxWith(kTexturedBox, std::string("tex(\"") + kTexture + "\")") ||
        !writeBoxWith(kDoubleSidedBox, "dbls(1)")) {
        std::fprintf(stderr, "device_conformance: %s has no material to vary\n", kBox);
        return 1;
    }
    writeTexture(kTexture);
    {
        std::ofstream table("conformance_cases.txt", std::ios::binary);
        int frame = 1;
        for (const Case& c : kCases) table << frame++ << " " << c.model << " " << c.name << "\n";
    }

    ChangeWindowMode(1);
    if (InitPlatform() < 0) return -1;
    const Shaders shaders{LoadVertexShader("NormalMesh_PointLight6_PhongVS.vso"),
                          LoadPixelShader("NormalMesh_PointLight6_PhongPS.pso"),
                          LoadVertexShader("conformance_mismatched_vs.vso")};
    Handle box = LoadModel(kBox);
    Handle textured = LoadModel(kTexturedBox);
    Handle doubleSided = LoadModel(kDoubleSidedBox);
    int status = 0;
    if (shaders.vertex < 0 || shaders.pixel < 0 || shaders.mismatchedVertex < 0 || box < 0 || textured < 0 ||
        doubleSided < 0) {
        std::fprintf(stderr, "device_conformance: a load failed (see Log.txt)\n");
        status = 1;
    }

    SetDrawTarget(kBackBuffer);
    UseOwnShaderForModels(1);
    SetCameraPositionAndTarget({800.0f, 400.0f, -800.0f}, {0.0f, 0.0f, 0.0f});
    SetUpLightRig();
    for (const Case& c : kCases) {
        if (ProcessMessage() != 0) break;
        useDemoPair(shaders);
        ClearDrawTarget();
        UpdateLightRig();
        c.draw(shaders, &box, &textured, &doubleSided);
        PresentFrame();
    }
    EndPlatform();
    return status;
}
