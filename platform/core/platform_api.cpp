// The operations of platform.h: one process-wide PlatformCore, every call serialised by its lock.
#include <cstdlib>
#include <mutex>

#include <point_lights/platform.h>
#include "platform_core.h"

namespace {

using platform::PlatformCore;
using platform::ShaderStage;

// The mutex is built on first use, so a call made while other files' statics are still being
// initialised finds it ready. Because locked() asks for it before the core, it also outlives the
// core at exit: statics are destroyed in reverse order of construction.
std::mutex& platformLock() {
    static std::mutex lock;
    return lock;
}

// Built by the first operation that gets here, whichever that is, and with the lock already held.
// Go through locked() to reach the reference; using it elsewhere would bypass the serialisation.
PlatformCore& core() {
    static PlatformCore instance(platform::systemBackends(), [](const char* name) -> const char* {
        return platform::environmentValue(name);
    });
    return instance;
}

template <typename Call>
auto locked(Call&& call) {
    // Taken before core() runs and held until the result has been computed, so a slow operation
    // keeps other threads waiting for its full length. The mutex is not recursive: an operation
    // that called back into one of the functions below on the same thread would lock it twice.
    std::lock_guard<std::mutex> guard(platformLock());
    return call(core());
}

}  // namespace

int ChangeWindowMode(int windowed) { return locked([&](PlatformCore& c) { return c.changeWindowMode(windowed); }); }
int InitPlatform() { return locked([](PlatformCore& c) { return c.initialise(); }); }
int EndPlatform() { return locked([](PlatformCore& c) { return c.end(); }); }
int ProcessMessage() { return locked([](PlatformCore& c) { return c.processMessage(); }); }
int CheckKeyHeld(int keyCode) { return locked([&](PlatformCore& c) { return c.checkKeyHeld(keyCode); }); }

Handle LoadVertexShader(const char* fileName) {
    // Capturing by reference is fine here and below, since the lambda runs before the function
    // returns.
    return locked([&](PlatformCore& c) { return c.loadShader(ShaderStage::Vertex, fileName); });
}
Handle LoadPixelShader(const char* fileName) {
    return locked([&](PlatformCore& c) { return c.loadShader(ShaderStage::Pixel, fileName); });
}
int DeleteShader(Handle shader) { return locked([&](PlatformCore& c) { return c.deleteShader(shader); }); }
int SetVertexShader(Handle shader) {
    return locked([&](PlatformCore& c) { return c.setShader(ShaderStage::Vertex, shader); });
}
int SetPixelShader(Handle shader) {
    return locked([&](PlatformCore& c) { return c.setShader(ShaderStage::Pixel, shader); });
}
void UseOwnShaderForModels(int on) {
    locked([&](PlatformCore& c) {
        // Any non-zero value counts as on: 1, 2 and -1 all pass true, and only 0 passes false.
        c.useOwnShaderForModels(on != 0);
        return 0;
    });
}

Handle LoadModel(const char* fileName) { return locked([&](PlatformCore& c) { return c.loadModel(fileName); }); }
int DeleteModel(Handle model) { return locked([&](PlatformCore& c) { return c.deleteModel(model); }); }
int SetModelPosition(Handle model, Vector position) {
    return locked([&](PlatformCore& c) { return c.setModelPosition(model, position); });
}
int DrawModel(Handle model) { return locked([&](PlatformCore& c) { return c.drawModel(model); }); }

int SetDrawTarget(int target) { return locked([&](PlatformCore& c) { return c.setDrawTarget(target); }); }
int SetCameraPositionAndTarget(Vector position, Vector target) {
    // Both arguments are of type Vector, so swapping them would still compile.
    return locked([&](PlatformCore& c) { return c.setCameraPositionAndTarget(position, target); });
}
int ClearDrawTarget() { return locked([](PlatformCore& c) { return c.clearDrawTarget(); }); }
int PresentFrame() { return locked([](PlatformCore& c) { return c.present(); }); }

Handle GetDefaultLightHandle() { return locked([](PlatformCore& c) { return c.defaultLight(); }); }
int SetLightEnable(Handle light, int enable) {
    // Unlike the model shader switch, the number is handed on without a comparison to 0 here.
    return locked([&](PlatformCore& c) { return c.setLightEnable(light, enable); });
}
Handle CreatePointLight(Vector position, float range, float attenuation0, float attenuation1, float attenuation2) {
    return locked([&](PlatformCore& c) {
        // The four floats convert silently into one another's places, so their order must match
        // the core's parameters.
        return c.createPointLight(position, range, attenuation0, attenuation1, attenuation2);
    });
}
int SetLightDiffuseColor(Handle light, Color color) {
    return locked([&](PlatformCore& c) { return c.setLightDiffuseColor(light, color); });
}
int SetLightAmbientColor(Handle light, Color color) {
    return locked([&](PlatformCore& c) { return c.setLightAmbientColor(light, color); });
}
int SetLightPosition(Handle light, Vector position) {
    return locked([&](PlatformCore& c) { return c.setLightPosition(light, position); });
}
