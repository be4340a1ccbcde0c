/*
 * Keeps the lights in a handle pool beside a list of their handles in creation order. Lights enter
 * through create(), the default one included, and it alone extends that list. The setters return
 * -1 and change nothing when find() gives null; otherwise they store the value, raise version_ and
 * return 0. placeLights() walks the list once per light type and reads each light back from the
 * pool.
 */
#include "light_table.h"

namespace platform {
namespace {

Color withZeroAlpha(Color c) { return {c.r, c.g, c.b, 0.0f}; }

Light defaultDirectionalLight() {
    Light light;
    light.type = LightType::Directional;
    // Each component is 1/sqrt(3) in size, so the vector has unit length.
    light.direction = {0.57735026f, -0.57735026f, 0.57735026f};  // down and away, over the right shoulder
    light.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.specular = {1.0f, 1.0f, 1.0f, 1.0f};
    light.ambient = {0.33f, 0.33f, 0.33f, 0.0f};
    return light;
}

}  // namespace

LightTable::LightTable() { defaultLight_ = create(defaultDirectionalLight()); }

void LightTable::reset() {
    lights_.clear();
    creationOrder_.clear();
    // version_ is not set back to its start: it carries on rising through create().
    defaultLight_ = create(defaultDirectionalLight());
}

Handle LightTable::create(const Light& light) {
    const Handle handle = lights_.add(light);
    if (handle != kInvalidHandle) {
        creationOrder_.push_back(handle);
        ++version_;
    }
    return handle;
}

Handle LightTable::createPoint(Vector position, float range, float attenuation0, float attenuation1,
                               float attenuation2) {
    Light light;
    light.type = LightType::Point;
    light.position = position;
    light.range = range;
    light.attenuation0 = attenuation0;
    light.attenuation1 = attenuation1;
    light.attenuation2 = attenuation2;
    return create(light);
}

int LightTable::setEnabled(Handle handle, bool enabled) {
    Light* light = find(handle);
    if (!light) return -1;
    light->enabled = enabled;
    ++version_;
    return 0;
}

int LightTable::setDiffuse(Handle handle, Color color) {
    Light* light = find(handle);
    if (!light) return -1;
    light->diffuse = withZeroAlpha(color);
    ++version_;
    return 0;
}

int LightTable::setAmbient(Handle handle, Color color) {
    Light* light = find(handle);
    if (!light) return -1;
    light->ambient = withZeroAlpha(color);
    ++version_;
    return 0;
}

int LightTable::setPosition(Handle handle, Vector position) {
    Light* light = find(handle);
    if (!light) return -1;
    light->position = position;
    ++version_;
    return 0;
}

PlacedLights LightTable::placeLights() const {
    PlacedLights placed;
    // With the default light and seven point lights, all enabled, the default takes place 0, the
    // first five points take 1 to 5, and the last two are dropped.
    for (LightType group : {LightType::Directional, LightType::Spot, LightType::Point}) {
        for (Handle handle : creationOrder_) {
            if (placed.count == kMaxPlacedLights) return placed;
            const Light* light = lights_.get(handle);
            if (light && light->enabled && light->type == group) placed.lights[placed.count++] = light;
        }
    }
    return placed;
}

}  // namespace platform
