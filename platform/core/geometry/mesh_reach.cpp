/*
 * Condenses a mesh part into a box, a normal cone, a facing plane and a material reach, which
 * meshReach gathers into one value. The helpers walk the mesh's index range and add baseVertex to
 * each index before the vertex lookup.
 */
#include "mesh_reach.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

BoundingBox meshBounds(const GpuModel& model, const GpuMesh& mesh) {
    const float inf = std::numeric_limits<float>::infinity();
    // Starts inside out so that the first vertex sets both ends; a mesh without indices returns it
    // this way.
    BoundingBox box{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (std::uint32_t i = mesh.firstIndex; i < mesh.firstIndex + mesh.indexCount; ++i) {
        const ModelVertex& v = model.vertices[static_cast<std::size_t>(mesh.baseVertex + model.indices[i])];
        box.min = {std::min(box.min.x, v.position[0]), std::min(box.min.y, v.position[1]),
                   std::min(box.min.z, v.position[2])};
        box.max = {std::max(box.max.x, v.position[0]), std::max(box.max.y, v.position[1]),
                   std::max(box.max.z, v.position[2])};
    }
    return box;
}

NormalCone meshNormals(const GpuModel& model, const GpuMesh& mesh) {
    double sum[3] = {0, 0, 0};
    const auto normalAt = [&](std::uint32_t i, double n[3]) {
        const float* f = model.vertices[static_cast<std::size_t>(mesh.baseVertex + model.indices[i])].normal;
        const double length = std::sqrt(double(f[0]) * f[0] + double(f[1]) * f[1] + double(f[2]) * f[2]);
        // A zero normal stays zero: it adds nothing to the mean, but its cosine of 0 widens the
        // cone to at least 90 degrees.
        for (int k = 0; k < 3; ++k) n[k] = length > 0.0 ? f[k] / length : 0.0;
    };
    for (std::uint32_t i = mesh.firstIndex; i < mesh.firstIndex + mesh.indexCount; ++i) {
        double n[3];
        normalAt(i, n);
        for (int k = 0; k < 3; ++k) sum[k] += n[k];
    }
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    // Normals that cancel out, such as +Z and -Z, have no mean direction to build a cone around.
    if (!(length > 0.0)) return NormalCone{};
    double cosSpread = 1.0;
    for (std::uint32_t i = mesh.firstIndex; i < mesh.firstIndex + mesh.indexCount; ++i) {
        double n[3];
        normalAt(i, n);
        // Normals +X and +Y sum to (1, 1, 0), and each gives 1 / 1.414 = 0.707, a spread of 45
        // degrees.
        cosSpread = std::min(cosSpread, (n[0] * sum[0] + n[1] * sum[1] + n[2] * sum[2]) / length);
    }
    NormalCone cone;
    cone.axis = {float(sum[0] / length), float(sum[1] / length), float(sum[2] / length)};
    cone.cosSpread = static_cast<float>(cosSpread);
    return cone;
}

MeshReach meshReach(const GpuModel& model, const GpuMesh& mesh) {
    const MeshMaterial& material = mesh.material;
    MeshReach reach;
    widenReach(&reach.material, material.diffuse, material.specular, material.ambient, material.params.x);
    reach.bounds = meshBounds(model, mesh);
    reach.normals = meshNormals(model, mesh);
    // Other cull modes keep the default plane, which is not planar, so facesAwayFromEye never
    // rejects them.
    if (mesh.cull == CullMode::Back) reach.plane = meshFacingPlane(model, mesh);
    return reach;
}

}  // namespace platform
