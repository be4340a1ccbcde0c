// The platform: every operation the demo calls, with the types they pass.
//
// What it does: owns the window, keyboard input, graphics device, shader and model loading, lights, camera,
// presentation and the log file "Log.txt". What it does not: threads, callbacks or any control flow of the
// caller's; the caller drives everything through these plain calls on one thread.
//
// Call order: ChangeWindowMode (optional, before InitPlatform), InitPlatform, then any operation, then
// EndPlatform. Every operation other than ChangeWindowMode fails with -1 (or does nothing) outside that span.
//
// Lifetimes: a handle names its object from creation until it is deleted or EndPlatform runs. -1 means a
// creation or load failed; a handle that names no live object of the operation's kind makes the operation do
// nothing and return -1. EndPlatform releases every object that is still alive.
#pragma once

#include <cstdint>

using Handle = std::int32_t;

struct Vector {
    float x, y, z;
};

// Red, green, blue, alpha; 1.0 is full intensity, larger values pass through unclamped.
struct Color {
    float r, g, b, a;
};

constexpr Handle kInvalidHandle = -1;
constexpr int kBackBuffer = -2;  // draw target: the back buffer
constexpr int kKeyEscape = 1;    // key codes are keyboard scan codes

// --- System ---------------------------------------------------------------------------------------------
int ChangeWindowMode(int windowed);  // 1 window, 0 full screen (the default); records the choice before init
int InitPlatform();                  // 0, or -1 with nothing left behind
int EndPlatform();                   // releases everything still alive
// 0, or -1 once the window was closed (close box, destroyed from outside, SIGTERM/SIGINT/SIGHUP on POSIX);
// waits while the window is inactive, painting its last frame again where it is uncovered.
int ProcessMessage();
// Non-zero while the key is held at the moment of the call, and once for a key that went down and up since
// the previous test (a tap shorter than a frame is not lost). Waits while the window is inactive.
int CheckKeyHeld(int keyCode);

// --- Shaders and models ---------------------------------------------------------------------------------
Handle LoadVertexShader(const char* fileName);
Handle LoadPixelShader(const char* fileName);
int DeleteShader(Handle shader);
int SetVertexShader(Handle shader);  // a handle below 1 clears the current vertex shader
int SetPixelShader(Handle shader);   // a handle below 1 clears the current pixel shader
void UseOwnShaderForModels(int on);  // models are drawn with the current shader pair

Handle LoadModel(const char* fileName);
int DeleteModel(Handle model);
int SetModelPosition(Handle model, Vector position);
int DrawModel(Handle model);

// --- Frame ----------------------------------------------------------------------------------------------
int SetDrawTarget(int target);  // kBackBuffer; resets camera and projection to the target's defaults
int SetCameraPositionAndTarget(Vector position, Vector target);
int ClearDrawTarget();          // black with alpha 0, depth 1.0
int PresentFrame();             // shows the back buffer; waits for one vertical blank

// --- Lights ---------------------------------------------------------------------------------------------
Handle GetDefaultLightHandle();  // the directional light created by InitPlatform
int SetLightEnable(Handle light, int enable);
Handle CreatePointLight(Vector position, float range, float attenuation0, float attenuation1,
                        float attenuation2);
int SetLightDiffuseColor(Handle light, Color color);  // stored with alpha 0.0
int SetLightAmbientColor(Handle light, Color color);  // stored with alpha 0.0
int SetLightPosition(Handle light, Vector position);

// --- Entry point ----------------------------------------------------------------------------------------
// The demo's entry on every system. On Windows the process's start-up calls it; elsewhere the platform's
// own main() calls it with four null arguments and returns its result as the exit code. The types are
// declared the way the Windows headers declare them, so both can be seen in one translation unit.
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef char* LPSTR;
extern "C" int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
