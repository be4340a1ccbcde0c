// The lights: their parameters, and which of them the shaders receive.
//
// The table creates the default directional light on construction. Colours set through the table keep
// their red, green and blue as given (unclamped) and get alpha 0.0. placeLights() numbers the enabled lights
// 0 to 5 — directional first, then spot, then point, each group in creation order — and drops the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "../../../shaders/shader_constants.h"
#include <point_lights/platform.h>
#include "../handle_pool.h"

namespace platform {

enum class LightType { Directional, Spot, Point };

struct Light {
    LightType type = LightType::Point;
    bool enabled = true;
    Vector position{0, 0, 0};
    Vector direction{0, 0, 1};
    float range = 0.0f;
    float attenuation0 = 1.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float outerAngle = 0.0f;  // spot cone, full angles in radians
    float innerAngle = 0.0f;
    float falloff = 1.0f;
    Color diffuse{1, 1, 1, 1};
    Color specular{1, 1, 1, 1};
    Color ambient{0, 0, 0, 0};
};

// The shaders receive this many places (their slots are written out for it).
constexpr int kMaxPlacedLights = SHADER_LIGHT_COUNT;

// Pointers into the table: valid until the next light is created.
struct PlacedLights {
    int count = 0;
    const Light* lights[kMaxPlacedLights] = {};
};

class LightTable {
public:
    LightTable();
    // Back to the default light alone; handles from before name nothing.
    void reset();

    Handle defaultLight() const { return defaultLight_; }

    Handle create(const Light& light);  // kInvalidHandle when the table is full
    Handle createPoint(Vector position, float range, float attenuation0, float attenuation1, float attenuation2);
    Light* find(Handle handle) { return lights_.get(handle); }

    int setEnabled(Handle handle, bool enabled);
    int setDiffuse(Handle handle, Color color);
    int setAmbient(Handle handle, Color color);
    int setPosition(Handle handle, Vector position);

    PlacedLights placeLights() const;

    // Bumped by every change that can alter what placeLights() or the placed parameters give.
    std::uint64_t version() const { return version_; }

private:
    HandlePool<Light, HandleKind::Light> lights_;
    std::vector<Handle> creationOrder_;
    Handle defaultLight_ = kInvalidHandle;
    std::uint64_t version_ = 1;
};

}  // namespace platform
