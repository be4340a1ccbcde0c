/*
 * Stands in for the platform with functions that write each call as a line of text and answer from
 * the installed Script. Lights keep state of their own: creation adds an entry to a small table,
 * and the colour and position setters find it by handle. The record, counters and table are
 * global, so reset has to come before a run, and tests read the results afterwards.
 */
#include "recording_platform.h"

#include <cstdarg>
#include <cstdio>

namespace recording {

bool recordCalls = true;
std::vector<std::string> calls;
bool defaultLightEnabled = true;

namespace {

Script script;
int processMessageCalls = 0;
int keyTestCalls = 0;
std::size_t lightsCreated = 0;

void record(const char* format, ...) {
    if (!recordCalls) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    calls.emplace_back(line);
}

// A flat table: the stall test makes over a hundred million light calls.
constexpr std::size_t kMaxLights = 16;
// Entry i of both arrays belongs to one light, and only entries below lightsStored count. reset
// just sets that count to 0; CreatePointLight writes a fresh LightState before an entry is used
// again.
Handle lightHandles[kMaxLights];
LightState lightStates[kMaxLights];
std::size_t lightsStored = 0;

LightState* findLight(Handle light) {
    if (light == kInvalidHandle) return nullptr;
    for (std::size_t i = 0; i < lightsStored; ++i)
        if (lightHandles[i] == light) return &lightStates[i];
    return nullptr;
}

// A script can make the load fail with model = kInvalidHandle. Without the second test, -1 would
// then equal script.model and pass for a loaded model.
bool isModel(Handle model) { return model == script.model && model != kInvalidHandle; }
bool isShader(Handle shader) {
    return shader != kInvalidHandle && (shader == script.vertexShader || shader == script.pixelShader);
}

}  // namespace

void reset(const Script& newScript) {
    script = newScript;
    recordCalls = true;
    calls.clear();
    lightsStored = 0;
    defaultLightEnabled = true;
    processMessageCalls = 0;
    keyTestCalls = 0;
    lightsCreated = 0;
}

LightState& light(Handle handle) {
    static LightState none;
    LightState* found = findLight(handle);
    // The assignment belongs to the last operand: a miss sets none back to its defaults, with
    // colours of -1, so nothing written through an earlier reference survives.
    return found ? *found : none = LightState{};
}

bool hasLight(Handle handle) { return findLight(handle) != nullptr; }
std::size_t lightCount() { return lightsStored; }

std::vector<std::string> callsNamed(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    return found;
}

}  // namespace recording

using namespace recording;

// Nine significant digits are enough to tell any two different floats apart in the text.
#define V3 "(%.9g, %.9g, %.9g)"
#define C4 "(%.9g, %.9g, %.9g, %.9g)"

int ChangeWindowMode(int windowed) {
    record("ChangeWindowMode(%d)", windowed);
    return 0;
}
int InitPlatform() {
    record("InitPlatform()");
    return script.initResult;
}
int EndPlatform() {
    record("EndPlatform()");
    return 0;
}
int ProcessMessage() {
    record("ProcessMessage()");
    // The count is compared before it goes up: with passesBeforeClose = 2 the results are 0, 0,
    // -1, and -1 from then on.
    return processMessageCalls++ < script.passesBeforeClose ? 0 : -1;
}
int CheckKeyHeld(int keyCode) {
    record("CheckKeyHeld(%d)", keyCode);
    // Counted before the comparison and for any key, which makes escapeHeldFromCall 1-based: with
    // 3, calls one and two return 0, and the third returns 1 if it asks for Escape.
    ++keyTestCalls;
    return keyCode == kKeyEscape && script.escapeHeldFromCall > 0 && keyTestCalls >= script.escapeHeldFromCall;
}

Handle LoadVertexShader(const char* fileName) {
    record("LoadVertexShader(%s)", fileName);
    return script.vertexShader;
}
Handle LoadPixelShader(const char* fileName) {
    record("LoadPixelShader(%s)", fileName);
    return script.pixelShader;
}
int DeleteShader(Handle shader) {
    record("DeleteShader(%d)", shader);
    return isShader(shader) ? 0 : -1;
}
int SetVertexShader(Handle shader) {
    record("SetVertexShader(%d)", shader);
    // Handles below 1 are accepted, so the -1 of a failed load returns 0 here, unlike in DrawModel
    // or DeleteShader.
    return shader < 1 || shader == script.vertexShader ? 0 : -1;
}
int SetPixelShader(Handle shader) {
    record("SetPixelShader(%d)", shader);
    return shader < 1 || shader == script.pixelShader ? 0 : -1;
}
void UseOwnShaderForModels(int on) { record("UseOwnShaderForModels(%d)", on); }

Handle LoadModel(const char* fileName) {
    record("LoadModel(%s)", fileName);
    return script.model;
}
int DeleteModel(Handle model) {
    record("DeleteModel(%d)", model);
    return isModel(model) ? 0 : -1;
}
int SetModelPosition(Handle model, Vector p) {
    record("SetModelPosition(%d, " V3 ")", model, p.x, p.y, p.z);
    return isModel(model) ? 0 : -1;
}
int DrawModel(Handle model) {
    record("DrawModel(%d)", model);
    return isModel(model) ? 0 : -1;
}

int SetDrawTarget(int target) {
    record("SetDrawTarget(%d)", target);
    return target == kBackBuffer ? 0 : -1;
}
int SetCameraPositionAndTarget(Vector p, Vector t) {
    record("SetCameraPositionAndTarget(" V3 ", " V3 ")", p.x, p.y, p.z, t.x, t.y, t.z);
    return 0;
}
int ClearDrawTarget() {
    record("ClearDrawTarget()");
    return 0;
}
int PresentFrame() {
    record("PresentFrame()");
    return 0;
}

Handle GetDefaultLightHandle() {
    record("GetDefaultLightHandle()");
    return script.defaultLight;
}
int SetLightEnable(Handle light, int enable) {
    record("SetLightEnable(%d, %d)", light, enable);
    if (light != script.defaultLight) return -1;
    defaultLightEnabled = enable != 0;
    return 0;
}
Handle CreatePointLight(Vector p, float range, float a0, float a1, float a2) {
    record("CreatePointLight(" V3 ", %.9g, %.9g, %.9g, %.9g)", p.x, p.y, p.z, range, a0, a1, a2);
    // A failed creation uses up its place in the list too: with {11, 12, -1, 14}, the third call
    // returns -1 and the fourth 14. Past the end of the list the result is kInvalidHandle.
    const Handle light = lightsCreated < script.lights.size() ? script.lights[lightsCreated] : kInvalidHandle;
    ++lightsCreated;
    if (light != kInvalidHandle && !findLight(light) && lightsStored < kMaxLights) {
        lightHandles[lightsStored] = light;
        lightStates[lightsStored++] = LightState{};
    }
    return light;
}
namespace {
int storeColor(Handle light, Color c, Color LightState::*which) {
    LightState* state = findLight(light);
    if (!state) return -1;
    // Alpha is stored as 0 whatever the caller passed; the recorded line still shows the passed
    // value.
    state->*which = {c.r, c.g, c.b, 0.0f};
    return 0;
}
}  // namespace

int SetLightDiffuseColor(Handle light, Color c) {
    record("SetLightDiffuseColor(%d, " C4 ")", light, c.r, c.g, c.b, c.a);
    return storeColor(light, c, &LightState::diffuse);
}
int SetLightAmbientColor(Handle light, Color c) {
    record("SetLightAmbientColor(%d, " C4 ")", light, c.r, c.g, c.b, c.a);
    return storeColor(light, c, &LightState::ambient);
}
int SetLightPosition(Handle light, Vector p) {
    // Checked here too: the stall test makes over a hundred million of these calls with recording off.
    if (recordCalls) record("SetLightPosition(%d, " V3 ")", light, p.x, p.y, p.z);
    LightState* state = findLight(light);
    if (!state) return -1;
    state->position = p;
    ++state->positionUpdates;
    return 0;
}
