// Turns parsed objects into the model's meshes, one object at a time so that only one object's working
// data is alive: mirror, face normals, triangulation, corner normals, then one mesh per material.
//
// Vertices are welded: corners of one object that share a vertex and end up with the same normal, UV and
// colour become one output vertex; any difference (a hard edge, a UV seam) splits them.
#pragma once

#include <cstddef>
#include <vector>

#include "../model/model_data.h"
#include "mqo_document.h"
#include "normals.h"
#include "parse_error.h"
#include "triangulate.h"

namespace platform::mqo {

class ModelAssembler {
public:
    explicit ModelAssembler(ModelData* out) : out_(out) {}

    // Hidden objects (visible 0) are not drawn and add nothing. The object's data is consumed.
    bool addObject(MqoObject* object, ParseError* error);
    // Orders the meshes by material, the one without a material last.
    void finish();

private:
    struct WeldNode {
        std::uint32_t mesh;
        std::uint32_t outIndex;
        std::int32_t next;
    };

    ModelMesh& meshFor(std::int32_t material, std::uint32_t* slot);

    ModelData* out_;
    std::vector<std::int32_t> meshOfMaterial_;  // material + 1 -> mesh index, -1 while it has none
    std::size_t outputVertices_ = 0;
    std::size_t outputTriangles_ = 0;
    std::size_t triangulationWork_ = 0;
    std::size_t smoothingWork_ = 0;
    // Working data reused from object to object.
    std::vector<Vec3> faceNormals_;
    VertexFaces vertexFaces_;
    std::vector<std::int32_t> weldHead_;
    std::vector<WeldNode> weldNodes_;
    std::vector<DVec3> facePoints_;
    std::vector<std::uint32_t> faceTriangles_;
    std::vector<std::uint32_t> cornerOut_;
    TriangulationScratch triangulation_;
};

}  // namespace platform::mqo
