// A program of one's own: the demo's scene, nine boxes lit by six coloured point lights circling above them.
#include <cmath>

#include <point_lights/platform.h>

namespace {

constexpr int kLightCount = 6;

// Red, green, blue of light k, far above full intensity: only the distance attenuation tames them.
const float kLightColors[kLightCount][3] = {
    {150.0f, 0.0f, 150.0f},
    {150.0f, 0.0f, 0.0f},
    {0.0f, 150.0f, 0.0f},
    {0.0f, 0.0f, 150.0f},
    {150.0f, 150.0f, 0.0f},
    {0.0f, 150.0f, 150.0f},
};

constexpr float kRange = 1000.0f;
constexpr float kAttenuation0 = 1.016523f;  // bits 0x3F821D6D
constexpr float kAttenuation1 = 0.0101f;
constexpr float kAttenuation2 = 0.002f;
constexpr float kOrbitRadius = 700.0f;
constexpr float kOrbitHeight = 400.0f;
constexpr float kAngularSpacing = 1.0471975803375244f;  // pi/3 in single precision
constexpr float kPhaseStep = 0.02f;

Handle lights[kLightCount];
float orbitPhase;

void SetUpLightRig() {
    SetLightEnable(GetDefaultLightHandle(), 0);
    for (int k = 0; k < kLightCount; ++k) {
        lights[k] = CreatePointLight({0.0f, 0.0f, 0.0f}, kRange, kAttenuation0, kAttenuation1, kAttenuation2);
        SetLightDiffuseColor(lights[k], {kLightColors[k][0], kLightColors[k][1], kLightColors[k][2], 0.0f});
        SetLightAmbientColor(lights[k], {0.0f, 0.0f, 0.0f, 0.0f});
    }
    orbitPhase = 0.0f;
}

void UpdateLightRig() {
    orbitPhase = orbitPhase + kPhaseStep;
    for (int i = 0; i < kLightCount; ++i) {
        // NOTE: the sum is taken in double and rounded once; in float, 5 * spacing would round first.
        const float angle = static_cast<float>(i * static_cast<double>(kAngularSpacing) + orbitPhase);
        const float sine = static_cast<float>(std::sin(static_cast<double>(angle)));
        const float cosine = static_cast<float>(std::cos(static_cast<double>(angle)));
        SetLightPosition(lights[i], {kOrbitRadius * sine, kOrbitHeight, kOrbitRadius * cosine});
    }
}

}  // namespace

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
