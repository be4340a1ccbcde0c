// Point Lights: nine boxes in a 3 x 3 grid, lit by six coloured point lights circling above them.
#include <point_lights/platform.h>
#include "light_rig.h"

extern "C" int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ChangeWindowMode(1);
    if (InitPlatform() < 0) return -1;

    const Handle vertexShader = LoadVertexShader("NormalMesh_PointLight6_PhongVS.vso");
    const Handle pixelShader = LoadPixelShader("NormalMesh_PointLight6_PhongPS.pso");
    const Handle model = LoadModel("NormalBox.mqo");

    SetDrawTarget(kBackBuffer);  // resets the camera: set it afterwards
    UseOwnShaderForModels(1);
    SetVertexShader(vertexShader);
    SetPixelShader(pixelShader);
    SetCameraPositionAndTarget({800.0f, 400.0f, -800.0f}, {0.0f, 0.0f, 0.0f});
    SetUpLightRig();

    while (ProcessMessage() == 0 && CheckKeyHeld(kKeyEscape) == 0) {
        ClearDrawTarget();
        UpdateLightRig();
        for (float z = -512.0f; z <= 512.0f; z += 512.0f) {
            for (float x = -512.0f; x <= 512.0f; x += 512.0f) {
                SetModelPosition(model, {x, 0.0f, z});
                DrawModel(model);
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
