// A model as plain CPU data: what a loader produces and a graphics backend uploads.
//
// Space: left-handed, y up, world units. Triangles are clockwise seen from their front. UV origin top-left,
// v down. One mesh per material that has faces; a mesh's material index points into `materials`, and a
// material's texture index into `textures` (-1: untextured).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <point_lights/platform.h>  // Color

namespace platform {

struct ModelVertex {
    float position[3];
    float normal[3];  // unit length
    float uv[2];
    std::uint32_t color;  // RGBA8, red in the low byte; 0xFFFFFFFF when the file gives none
};
static_assert(sizeof(ModelVertex) == 36, "vertex layout is shared with the backends' input layouts");

struct ModelMaterial {
    std::string name;  // UTF-8
    Color diffuse;
    Color ambient;
    Color specular;
    Color emissive;
    float power;  // specular exponent
    bool doubleSided;
    bool vertexColors;  // the material asks for the vertices' own colours
    int textureIndex;   // -1 when untextured
};

struct ModelTexture {
    std::string path;  // the file it was read from
    int width;
    int height;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, top row first
};

struct ModelMesh {
    int materialIndex;  // -1: faces that name no material (drawn with a default white material)
    std::vector<ModelVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
};

struct ModelData {
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<ModelTexture> textures;

    std::size_t vertexCount() const {
        std::size_t n = 0;
        for (const ModelMesh& mesh : meshes) n += mesh.vertices.size();
        return n;
    }
    std::size_t triangleCount() const {
        std::size_t n = 0;
        for (const ModelMesh& mesh : meshes) n += mesh.indices.size() / 3;
        return n;
    }
};

// The material a mesh with materialIndex -1 is drawn with.
ModelMaterial defaultModelMaterial();

}  // namespace platform
