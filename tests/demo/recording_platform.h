// A double of the platform for the demo's tests: every call is recorded as text, results follow a script.
//
// It keeps the platform's rules that the demo relies on: operations on a handle that names nothing return -1
// and change nothing, light colours are stored with alpha 0.0.
#pragma once

#include <string>
#include <vector>

#include <point_lights/platform.h>

namespace recording {

struct Script {
    int initResult = 0;
    Handle vertexShader = 101;
    Handle pixelShader = 102;
    Handle model = 201;
    Handle defaultLight = 7;
    std::vector<Handle> lights = {11, 12, 13, 14, 15, 16};  // handed out by CreatePointLight in order
    int passesBeforeClose = 1;  // ProcessMessage returns 0 this many times, then -1
    int escapeHeldFromCall = 0;  // CheckKeyHeld reports Escape from this call on (1-based); 0: never
};

struct LightState {
    Color diffuse{-1, -1, -1, -1};
    Color ambient{-1, -1, -1, -1};
    Vector position{0, 0, 0};
    int positionUpdates = 0;
};

// Resets the record and installs a script.
void reset(const Script& script);

// Every call, in order, one line each, floats printed exactly (%.9g). Off for long runs.
extern bool recordCalls;
extern std::vector<std::string> calls;
// The lights created so far; light(handle) fails the test's expectations if there is none.
LightState& light(Handle handle);
bool hasLight(Handle handle);
std::size_t lightCount();
extern bool defaultLightEnabled;

std::vector<std::string> callsNamed(const std::string& prefix);

}  // namespace recording
