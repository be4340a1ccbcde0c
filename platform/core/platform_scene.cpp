// PlatformCore's scene: model positions, the camera and the lights, and the scene constants made of them.
#include "platform_core.h"

#include <cmath>

namespace platform {
namespace {

// The code is a float because it travels in the w of the light's direction. A value outside the
// enumeration falls through to SHADER_LIGHT_NONE.
float lightTypeCode(LightType type) {
    switch (type) {
        case LightType::Point: return SHADER_LIGHT_POINT;
        case LightType::Spot: return SHADER_LIGHT_SPOT;
        case LightType::Directional: return SHADER_LIGHT_DIRECTIONAL;
    }
    return SHADER_LIGHT_NONE;
}

// Lights are moved into view space, the same space in which fillDrawConstants() hands a mesh's box
// and normals to chooseDrawLights().
shader::ShaderLight toShaderLight(const Light& light, const Matrix& view) {
    shader::ShaderLight out{};
    const Vector p = transformPoint(light.position, view);
    // Normalised after the transform, so the length the caller gave the direction does not matter.
    const Vector d = normalize(transformDirection(light.direction, view));
    out.position = {p.x, p.y, p.z, 1.0f};
    out.direction = {d.x, d.y, d.z, lightTypeCode(light.type)};
    out.diffuse = toFloat4(light.diffuse);
    out.specular = toFloat4(light.specular);
    out.ambient = toFloat4(light.ambient);
    out.attenuation = {light.attenuation0, light.attenuation1, light.attenuation2, light.range};
    // The angles span the whole cone, so half of each is measured from the axis. An outer angle of
    // 60 degrees gives cos 30 = 0.866 and an inner one of 45 gives cos 22.5 = 0.924: the narrower
    // cone has the larger cosine.
    out.spot = {std::cos(light.outerAngle * 0.5f), std::cos(light.innerAngle * 0.5f), light.falloff, 0.0f};
    return out;
}

}  // namespace

int PlatformCore::setModelPosition(Handle model, Vector position) {
    if (!running_) return -1;
    ModelObject* object = models_.get(model);
    if (!object) return -1;
    object->position = position;
    return 0;
}

// Rebuilds the constants only when the camera's or the lights' version differs from the one they
// were last made from. The reference is to scene_ itself, so a later rebuild changes what it
// shows.
const shader::SceneConstants& PlatformCore::sceneConstants() {
    if (sceneCameraVersion_ == cameraVersion_ && sceneLightsVersion_ == lights_.version()) return scene_;
    scene_.view = view_;
    scene_.projection = projection_;
    const PlacedLights placed = lights_.placeLights();
    // Places past the count are zeroed, or lights of the previous scene would linger there. With
    // two lights placed, places 0 and 1 are filled and the rest are blank.
    for (int place = 0; place < kMaxPlacedLights; ++place)
        scene_.lights[place] = place < placed.count ? toShaderLight(*placed.lights[place], view_) : shader::ShaderLight{};
    sceneCameraVersion_ = cameraVersion_;
    sceneLightsVersion_ = lights_.version();
    // drawModel() passes this number to the frame along with the constants, so it must change
    // whenever they do.
    ++sceneVersion_;
    return scene_;
}

void PlatformCore::resetCamera() {
    const CameraDefaults defaults = cameraDefaultsFor(width_, height_);
    view_ = lookAtLeftHanded(defaults.eye, defaults.target, {0, 1, 0});
    projection_ = perspectiveLeftHanded(defaults.xScale, defaults.yScale, defaults.nearPlane, defaults.farPlane);
    // Whatever changes view_ or projection_ must raise this, or sceneConstants() goes on returning
    // the old matrices.
    ++cameraVersion_;
}

// Choosing the back buffer also resets the camera, so a position and target set earlier are lost
// and have to be set after this call.
int PlatformCore::setDrawTarget(int target) {
    if (!running_ || target != kBackBuffer) return -1;
    resetCamera();
    return 0;
}

// Only the view changes; the projection stays as resetCamera() made it.
int PlatformCore::setCameraPositionAndTarget(Vector position, Vector target) {
    if (!running_) return -1;
    view_ = lookAtLeftHanded(position, target, {0, 1, 0});
    ++cameraVersion_;
    return 0;
}

Handle PlatformCore::defaultLight() const { return running_ ? lights_.defaultLight() : kInvalidHandle; }

// Like the light setters below, this only forwards to lights_. Nothing is rebuilt here:
// sceneConstants() compares lights_.version() when the next model is drawn.
int PlatformCore::setLightEnable(Handle light, int enable) {
    return running_ ? lights_.setEnabled(light, enable != 0) : -1;
}

Handle PlatformCore::createPointLight(Vector position, float range, float attenuation0, float attenuation1,
                                      float attenuation2) {
    if (!running_) return kInvalidHandle;
    return lights_.createPoint(position, range, attenuation0, attenuation1, attenuation2);
}

int PlatformCore::setLightDiffuseColor(Handle light, Color color) {
    return running_ ? lights_.setDiffuse(light, color) : -1;
}

int PlatformCore::setLightAmbientColor(Handle light, Color color) {
    return running_ ? lights_.setAmbient(light, color) : -1;
}

int PlatformCore::setLightPosition(Handle light, Vector position) {
    return running_ ? lights_.setPosition(light, position) : -1;
}

}  // namespace platform
