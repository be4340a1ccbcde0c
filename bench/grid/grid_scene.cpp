// The demo's scene with a G x G grid of its box, 512 apart and centred on the origin, for the cost per draw
// beside a peer engine drawing the same grid. G comes from POINT_LIGHTS_GRID (default 3: the demo's own
// frame); POINT_LIGHTS_GRID_REPEAT=R draws each box R times (overdraw: the draws per frame grow, the
// picture does not). Everything else is the demo's main: the same lights, camera and calls.
#include <cstdlib>

#include "../../demo/light_rig.h"
#include <point_lights/platform.h>

namespace {

int ReadCount(const char* name, int fallback, int most) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value >= 1 && value <= most ? static_cast<int>(value) : fallback;
}

}  // namespace

extern "C" int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const int grid = ReadCount("POINT_LIGHTS_GRID", 3, 200);
    const int repeat = ReadCount("POINT_LIGHTS_GRID_REPEAT", 1, 1000);
    ChangeWindowMode(1);
    if (InitPlatform() < 0) return -1;

    const Handle vertexShader = LoadVertexShader("NormalMesh_PointLight6_PhongVS.vso");
    const Handle pixelShader = LoadPixelShader("NormalMesh_PointLight6_PhongPS.pso");
    const Handle model = LoadModel("NormalBox.mqo");

    SetDrawTarget(kBackBuffer);
    UseOwnShaderForModels(1);
    SetVertexShader(vertexShader);
    SetPixelShader(pixelShader);
    SetCameraPositionAndTarget({800.0f, 400.0f, -800.0f}, {0.0f, 0.0f, 0.0f});
    SetUpLightRig();

    const float first = -256.0f * static_cast<float>(grid - 1);
    while (ProcessMessage() == 0 && CheckKeyHeld(kKeyEscape) == 0) {
        ClearDrawTarget();
        UpdateLightRig();
        for (int row = 0; row < grid; ++row) {
            for (int column = 0; column < grid; ++column) {
                SetModelPosition(model, {first + 512.0f * static_cast<float>(column), 0.0f,
                                         first + 512.0f * static_cast<float>(row)});
                for (int i = 0; i < repeat; ++i) DrawModel(model);
            }
        }
        PresentFrame();
    }

    DeleteShader(vertexShader);
    DeleteShader(pixelShader);
    DeleteModel(model);
    EndPlatform();
    return 0;
}
