#include "draw_lights.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "../geometry/transform.h"

namespace platform {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kFarRange = std::numeric_limits<float>::max();
constexpr double kPi = 3.14159265358979323846;

struct Candidate {
    int place = 0;
    float diffuseAmbient[3] = {0, 0, 0};  // bound of the diffuse and ambient terms together
    float specular[3] = {0, 0, 0};
    bool withSpecular = true;
    bool dropped = false;
    bool pointWithoutAmbient = false;  // what the shader's group without specular terms can evaluate
};

float largest(const float v[3]) { return std::max(v[0], std::max(v[1], v[2])); }

// Bound over the box of the factor the light's colours are multiplied by; 0 when no point of the box is in
// range, infinity when nothing can be said.
float attenuationBound(const shader::ShaderLight& light, const BoundingBox& box) {
    if (light.direction.w == SHADER_LIGHT_DIRECTIONAL) return 1.0f;
    const float p[3] = {light.position.x, light.position.y, light.position.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    double nearest2 = 0.0;
    double extent = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double gap = std::max({double(lo[k]) - p[k], double(p[k]) - hi[k], 0.0});
        nearest2 += gap * gap;
        extent = std::max({extent, std::fabs(double(lo[k])), std::fabs(double(hi[k])), std::fabs(double(p[k]))});
    }
    // NOTE: the shader's distance comes from interpolated single-precision positions: keep a margin so that
    // a pixel on the box's face can never see the light where this bound says none does.
    const double margin = 1e-4 * (1.0 + extent);
    const double nearest = std::max(0.0, std::sqrt(nearest2) - margin);
    const double a0 = light.attenuation.x, a1 = light.attenuation.y, a2 = light.attenuation.z;
    const double range = light.attenuation.w;
    if (!std::isfinite(nearest) || !std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(a2) ||
        std::isnan(range))
        return kInfinity;
    if (nearest >= range) return 0.0f;
    if (a0 < 0 || a1 < 0 || a2 < 0) return kInfinity;
    const double denominator = std::max(a0 + a1 * nearest + a2 * nearest * nearest, 1e-20);
    return static_cast<float>(1.0 / denominator);
}

// True when N.(light - P) < 0 for every N in the cone and every P in the box, with a margin for the
// shader's rounding of interpolated normals and positions. For N within `spread` of the axis A and v the
// vector to the light, N.v <= cos(spread) A.v + sin(spread) |v| wherever A.v < 0; over the box, A.v and |v|
// are largest at a corner.
bool facesAway(const shader::ShaderLight& light, const BoundingBox& box, const NormalCone& cone) {
    if (!(cone.cosSpread > 0.0f)) return false;
    const bool directional = light.direction.w == SHADER_LIGHT_DIRECTIONAL;
    const double axis[3] = {cone.axis.x, cone.axis.y, cone.axis.z};
    double along = -kInfinity, longest2 = 0.0, extent = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const Vector p = boxCorner(box, corner);
        const double c[3] = {p.x, p.y, p.z};
        double v[3], a = 0.0, l2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            v[k] = directional ? -double((&light.direction.x)[k]) : double((&light.position.x)[k]) - c[k];
            a += axis[k] * v[k];
            l2 += v[k] * v[k];
            extent = std::max(extent, std::fabs(c[k]));
        }
        along = std::max(along, a);
        longest2 = std::max(longest2, l2);
    }
    const double length = std::sqrt(longest2);
    const double cosSpread = cone.cosSpread;
    const double sinSpread = std::sqrt(std::max(0.0, 1.0 - cosSpread * cosSpread));
    const double margin = 1e-4 * (length + (directional ? 0.0 : extent));
    const double bound = cosSpread * along + sinSpread * length;
    return std::isfinite(bound) && bound < -margin;
}

// Bound of max(N.H, 0)^power over the box and the cone, H = normalize(L + V). L lies within aL of the
// direction from the box's centre to the light (sin aL = r / d for a box of half-diagonal r at d), V within aV
// of the direction to the eye; |L + V - (cL + cV)| <= 2 sin(aL / 2) + 2 sin(aV / 2) = e, so H lies within
// asin(e / |cL + cV|) of their sum's direction, and N within the cone's spread of its axis. What depends on
// the light alone is left to bound(); the rest is worked out once per draw.
class HighlightBound {
public:
    HighlightBound(const BoundingBox& box, const NormalCone& cone, double power) : power_(power) {
        if (!(cone.cosSpread > 0.0f) || !(power > 0.0)) return;
        double half[3];
        for (int k = 0; k < 3; ++k) {
            centre_[k] = 0.5 * (double((&box.min.x)[k]) + (&box.max.x)[k]);
            half[k] = 0.5 * (double((&box.max.x)[k]) - (&box.min.x)[k]);
        }
        radius_ = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
        const double eyeDistance =
            std::sqrt(centre_[0] * centre_[0] + centre_[1] * centre_[1] + centre_[2] * centre_[2]);
        if (!std::isfinite(radius_) || !(eyeDistance > radius_)) return;
        for (int k = 0; k < 3; ++k) toEye_[k] = -centre_[k] / eyeDistance;
        eyeChord_ = chord(radius_ / eyeDistance);
        const double axisLength = std::sqrt(double(cone.axis.x) * cone.axis.x + double(cone.axis.y) * cone.axis.y +
                                            double(cone.axis.z) * cone.axis.z);
        if (!(axisLength > 0.0)) return;
        axis_[0] = cone.axis.x / axisLength;
        axis_[1] = cone.axis.y / axisLength;
        axis_[2] = cone.axis.z / axisLength;
        // NOTE: a thousandth of a radian more, for the shader's rounding of its normals and positions.
        slack_ = std::acos(double(cone.cosSpread)) + 1e-3;
        known_ = true;
    }

    double bound(const shader::ShaderLight& light) const {
        if (!known_) return 1.0;
        const bool directional = light.direction.w == SHADER_LIGHT_DIRECTIONAL;
        double toLight[3];
        for (int k = 0; k < 3; ++k)
            toLight[k] = directional ? -double((&light.direction.x)[k]) : double((&light.position.x)[k]) - centre_[k];
        const double distance = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
        if (!std::isfinite(distance) || !(distance > (directional ? 0.0 : radius_))) return 1.0;
        double sum[3];
        for (int k = 0; k < 3; ++k) sum[k] = toLight[k] / distance + toEye_[k];
        const double sumLength = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        const double error = (directional ? 0.0 : chord(radius_ / distance)) + eyeChord_;
        if (!(error < sumLength)) return 1.0;
        const double along = (axis_[0] * sum[0] + axis_[1] * sum[1] + axis_[2] * sum[2]) / sumLength;
        const double nearest = std::acos(std::clamp(along, -1.0, 1.0)) - std::asin(error / sumLength) - slack_;
        if (nearest <= 0.0) return 1.0;
        // The shader raises max(N.H, 1e-30): for a small power even that is far from 0.
        return std::pow(std::max(nearest >= kPi / 2.0 ? 0.0 : std::cos(nearest), 1e-30), power_);
    }

private:
    // 2 sin(a / 2) for sin a = q: the longest a unit vector moves when it turns by a.
    static double chord(double q) {
        return std::sqrt(std::max(0.0, 2.0 - 2.0 * std::sqrt(std::max(0.0, 1.0 - q * q))));
    }

    bool known_ = false;
    double power_;
    double centre_[3] = {0, 0, 0};
    double radius_ = 0;
    double toEye_[3] = {0, 0, 0};
    double eyeChord_ = 0;
    double axis_[3] = {0, 0, 0};
    double slack_ = 0;
};

// |colour| * reach * attenuation, per channel; a zero colour or reach gives 0 even for an unbounded factor.
void termBound(const shader::float4& color, const float reach[3], float attenuation, float out[3]) {
    const float c[3] = {color.x, color.y, color.z};
    for (int k = 0; k < 3; ++k) {
        const float scale = std::fabs(c[k]) * reach[k];
        out[k] = scale == 0.0f ? 0.0f : std::isnan(scale) ? kInfinity : scale * attenuation;
    }
}

shader::DrawLight emptyEntry() {
    shader::DrawLight entry{};
    entry.position = {0.0f, 0.0f, 1.0f, 0.0f};  // a unit vector: no zero length to normalise
    entry.attenuation = {1.0f, 0.0f, 0.0f, kFarRange};
    return entry;
}

shader::DrawLight entryFor(const shader::ShaderLight& light) {
    shader::DrawLight entry{};
    if (light.direction.w == SHADER_LIGHT_DIRECTIONAL) {
        entry.position = {-light.direction.x, -light.direction.y, -light.direction.z, 0.0f};
        entry.attenuation = {1.0f, 0.0f, 0.0f, kFarRange};
    } else {
        entry.position = {light.position.x, light.position.y, light.position.z, 1.0f};
        entry.attenuation = light.attenuation;
    }
    entry.diffuse = {light.diffuse.x, light.diffuse.y, light.diffuse.z, 0.0f};
    entry.specular = {light.specular.x, light.specular.y, light.specular.z, 0.0f};
    entry.ambient = {light.ambient.x, light.ambient.y, light.ambient.z, 0.0f};
    return entry;
}

// Leaves out the candidates' terms, smallest bound first, while every channel's sum stays within the budget.
template <typename Bound>
void dropWhileWithinBudget(Candidate* candidates, int count, float spent[3], Bound bound, bool wholeLights) {
    int order[SHADER_LIGHT_COUNT] = {};
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (!candidates[i].dropped && (wholeLights ? !candidates[i].withSpecular : candidates[i].withSpecular))
            order[n++] = i;
    // NOTE: an insertion sort, stable and in place: std::stable_sort takes a heap buffer, on every draw.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && largest(bound(candidates[order[j]])) < largest(bound(candidates[order[j - 1]])); --j)
            std::swap(order[j], order[j - 1]);
    for (int i = 0; i < n; ++i) {
        Candidate& c = candidates[order[i]];
        const float* b = bound(c);
        float next[3];
        for (int k = 0; k < 3; ++k) next[k] = spent[k] + b[k];
        if (!(largest(next) <= kDroppedTermBudget)) return;
        std::memcpy(spent, next, sizeof next);
        if (wholeLights) c.dropped = true;
        else c.withSpecular = false;
    }
}

}  // namespace

DrawLightList chooseDrawLights(const shader::ShaderLight* lights, const BoundingBox& box, const NormalCone& normals,
                               const MaterialReach& material) {
    Candidate candidates[SHADER_LIGHT_COUNT];
    int count = 0;
    const HighlightBound highlights(box, normals, material.lowestPower);
    for (int place = 0; place < SHADER_LIGHT_COUNT; ++place) {
        const shader::ShaderLight& light = lights[place];
        const float type = light.direction.w;
        if (type != SHADER_LIGHT_POINT && type != SHADER_LIGHT_DIRECTIONAL) continue;
        const float attenuation = attenuationBound(light, box);
        if (attenuation == 0.0f) continue;  // out of range over the whole box: it adds exactly nothing
        float diffuse[3], ambient[3], specular[3];
        termBound(light.diffuse, material.diffuse, attenuation, diffuse);
        termBound(light.ambient, material.ambient, attenuation, ambient);
        termBound(light.specular, material.specular, attenuation, specular);
        if (facesAway(light, box, normals)) {
            for (float& b : diffuse) b = 0.0f;
            // NOTE: with a negative power the shader's highlight is 0 * infinity there, not 0: it stays.
            if (std::isfinite(largest(material.specular)))
                for (float& b : specular) b = 0.0f;
            if (largest(ambient) == 0.0f && largest(specular) == 0.0f) continue;  // it adds exactly nothing
        } else if (largest(specular) != 0.0f) {
            // NOTE: even a term that is dropped anyway: the smaller its bound, the more budget is left for others.
            const double highlight = highlights.bound(light);
            // NOTE: an unbounded term stays unbounded, even where the highlight bound is 0.
            for (float& b : specular) b = std::isinf(b) ? b : static_cast<float>(b * highlight);
        }
        Candidate& c = candidates[count++];
        c.place = place;
        std::memcpy(c.specular, specular, sizeof specular);
        for (int k = 0; k < 3; ++k) c.diffuseAmbient[k] = diffuse[k] + ambient[k];
        c.pointWithoutAmbient = type == SHADER_LIGHT_POINT && largest(ambient) == 0.0f;
    }
    float spent[3] = {0, 0, 0};
    dropWhileWithinBudget(candidates, count, spent, [](const Candidate& c) { return c.specular; }, false);
    dropWhileWithinBudget(candidates, count, spent, [](const Candidate& c) { return c.diffuseAmbient; }, true);
    // The group without specular terms takes point lights without an ambient term only; the others are
    // evaluated whole, their specular term included.
    for (int i = 0; i < count; ++i)
        if (!candidates[i].pointWithoutAmbient) candidates[i].withSpecular = true;

    DrawLightList list{};
    int next = 0;
    for (int i = 0; i < count; ++i)
        if (!candidates[i].dropped && candidates[i].withSpecular) list.lights[next++] = entryFor(lights[candidates[i].place]);
    list.counts.x = static_cast<float>(next);
    for (int i = 0; i < count; ++i)
        if (!candidates[i].dropped && !candidates[i].withSpecular) list.lights[next++] = entryFor(lights[candidates[i].place]);
    list.counts.y = static_cast<float>(next);
    for (int i = next; i < SHADER_DRAW_LIGHT_COUNT; ++i) list.lights[i] = emptyEntry();
    return list;
}

const DrawLightList& noDrawLights() {
    static const DrawLightList none = [] {
        DrawLightList list{};
        for (shader::DrawLight& entry : list.lights) entry = emptyEntry();
        return list;
    }();
    return none;
}

void storeDrawLights(const DrawLightList& list, shader::DrawConstants* constants) {
    std::memcpy(&constants->drawLightCounts, &list, sizeof list);
}

int evaluatedListedCount(int listed) { return std::min(listed + listed % 2, SHADER_DRAW_LIGHT_COUNT); }

BoundingBox transformBox(const BoundingBox& box, const shader::float4x4& m) {
    BoundingBox out{{kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}};
    for (int corner = 0; corner < 8; ++corner) {
        const Vector p = transformPoint(boxCorner(box, corner), m);
        out.min = {std::min(out.min.x, p.x), std::min(out.min.y, p.y), std::min(out.min.z, p.z)};
        out.max = {std::max(out.max.x, p.x), std::max(out.max.y, p.y), std::max(out.max.z, p.z)};
    }
    return out;
}

NormalCone transformCone(const NormalCone& cone, const shader::float4x4& m) {
    if (!isRigid(m)) return NormalCone{};
    NormalCone out;
    out.axis = normalize(transformDirection(cone.axis, m));
    out.cosSpread = cone.cosSpread;
    return out;
}

void widenReach(MaterialReach* reach, const shader::float4& diffuse, const shader::float4& specular,
                const shader::float4& ambient, float power) {
    const shader::float4* colors[3] = {&diffuse, &specular, &ambient};
    float* targets[3] = {reach->diffuse, reach->specular, reach->ambient};
    for (int t = 0; t < 3; ++t) {
        const float c[3] = {colors[t]->x, colors[t]->y, colors[t]->z};
        for (int k = 0; k < 3; ++k) {
            const float v = std::isnan(c[k]) ? kInfinity : std::fabs(c[k]);
            targets[t][k] = std::max(targets[t][k], v);
        }
    }
    if (!(power >= 0.0f))
        for (float& v : reach->specular) v = kInfinity;
    reach->lowestPower = std::min(reach->lowestPower, power);
}

}  // namespace platform
