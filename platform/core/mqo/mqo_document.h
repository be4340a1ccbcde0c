// What the parser reads from a Metasequoia document, before any geometry is worked out. Names and file
// names stay in the file's own bytes until the code page is known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../model/model_data.h"
#include "vec_math.h"

namespace platform::mqo {

struct MqoMaterial {
    std::string rawName;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    // The modeller's defaults for a new material.
    float diffuse = 0.8f, ambient = 0.6f, emissive = 0.0f, specular = 0.0f, power = 5.0f;
    // amb_col, emi_col, spc_col replace col * factor when present.
    bool hasAmbientColor = false, hasEmissiveColor = false, hasSpecularColor = false;
    Color ambientColor{}, emissiveColor{}, specularColor{};
    bool doubleSided = false;
    bool vertexColors = false;
    std::string rawTexture;  // empty: untextured
};

struct MqoFace {
    std::uint32_t firstCorner;
    std::uint32_t cornerCount;
    std::int32_t material;  // -1: none
};

enum class MirrorKind { None = 0, Separate = 1, Connected = 2 };

constexpr std::uint32_t kNoVertexColor = 0xFFFFFFFFu;

struct MqoObject {
    std::string rawName;
    bool visible = true;
    bool smooth = true;
    float facetDegrees = 59.5f;
    MirrorKind mirror = MirrorKind::None;
    int mirrorAxes = 1;  // bit mask: 1 x, 2 y, 4 z
    // Curved surfaces (patch) and lathe are drawn as their control mesh: the modeller's own surface
    // algorithms are not reproduced.
    bool curvedSurface = false;
    bool lathe = false;
    std::vector<Vec3> vertices;  // already in the left-handed world: z negated
    std::vector<MqoFace> faces;  // only faces with 3 or more distinct points
    std::vector<std::uint32_t> cornerVertex;
    std::vector<Vec2> cornerUv;              // empty when no face gives UV
    std::vector<std::uint32_t> cornerColor;  // empty when no face gives COL
};

}  // namespace platform::mqo
