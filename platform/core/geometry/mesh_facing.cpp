/*
 * Works out whether a mesh is one flat sheet with a single winding, and whether a given eye is
 * behind it. meshFacingPlane derives the plane in model space, eyeInModelSpace brings the eye into
 * that same space, and facesAwayFromEye compares the two. A check that fails gives a plane that is
 * not planar, or false, so the mesh stays drawn.
 */
#include "mesh_facing.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

struct Point {
    double x, y, z;
};

Point vertexAt(const GpuModel& model, const GpuMesh& mesh, std::uint32_t i) {
    const float* p = model.vertices[static_cast<std::size_t>(mesh.baseVertex + model.indices[i])].position;
    return {p[0], p[1], p[2]};
}

}  // namespace

FacingPlane meshFacingPlane(const GpuModel& model, const GpuMesh& mesh) {
    FacingPlane plane;
    bool found = false;
    double extent = 0;
    for (std::uint32_t i = mesh.firstIndex; i < mesh.firstIndex + mesh.indexCount; ++i) {
        const Point p = vertexAt(model, mesh, i);
        extent = std::max({extent, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    if (!std::isfinite(extent)) return FacingPlane{};
    // Grows with the coordinates because rounding does: an extent of 99 allows 0.001.
    const double tolerance = 1e-5 * (1.0 + extent);
    for (std::uint32_t i = mesh.firstIndex; i + 2 < mesh.firstIndex + mesh.indexCount; i += 3) {
        const Point a = vertexAt(model, mesh, i), b = vertexAt(model, mesh, i + 1), c = vertexAt(model, mesh, i + 2);
        const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The length is twice the triangle's area, so it is held against the tolerance squared.
        if (!(length > tolerance * tolerance)) continue;  // degenerate: not drawn
        const double unit[3] = {n[0] / length, n[1] / length, n[2] / length};
        if (!found) {
            found = true;
            for (int k = 0; k < 3; ++k) plane.normal[k] = unit[k];
            // The first triangle that counts fixes the reference; later ones are compared with it
            // and not with their neighbour, so small tilts cannot add up.
            plane.offset = unit[0] * a.x + unit[1] * a.y + unit[2] * a.z;
        }
        // Same plane: the same winding direction and every corner on it.
        const double along = unit[0] * plane.normal[0] + unit[1] * plane.normal[1] + unit[2] * plane.normal[2];
        // Allows a tilt of about 0.08 degrees. A triangle wound the other way gives -1 and fails
        // here even when it lies in the plane.
        if (!(along > 1.0 - 1e-6)) return FacingPlane{};
        for (const Point& p : {a, b, c}) {
            const double d = plane.normal[0] * p.x + plane.normal[1] * p.y + plane.normal[2] * p.z - plane.offset;
            if (!(std::fabs(d) <= tolerance)) return FacingPlane{};
        }
    }
    plane.planar = found;
    plane.extent = extent;
    return plane;
}

bool eyeInModelSpace(const Matrix& worldView, Vector* eye) {
    // The transpose used below inverts the linear part only when its rows are orthonormal.
    if (!isRigid(worldView)) return false;
    // NOTE: a mirroring matrix turns windings over: nothing is then known about which side is culled.
    const auto& m = worldView.m;
    const double det = double(m[0][0]) * (double(m[1][1]) * m[2][2] - double(m[1][2]) * m[2][1]) -
                       double(m[0][1]) * (double(m[1][0]) * m[2][2] - double(m[1][2]) * m[2][0]) +
                       double(m[0][2]) * (double(m[1][0]) * m[2][1] - double(m[1][1]) * m[2][0]);
    if (!(det > 0.0)) return false;
    // p * R + t = 0, so p = -t * R^T.
    double p[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = 0;
        // With no rotation and a translation of (0, 0, 5), the eye comes out at (0, 0, -5).
        for (int j = 0; j < 3; ++j) p[i] -= double(worldView.m[3][j]) * worldView.m[i][j];
    }
    *eye = {float(p[0]), float(p[1]), float(p[2])};
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

bool facesAwayFromEye(const FacingPlane& plane, Vector eye) {
    if (!plane.planar) return false;
    const double e[3] = {eye.x, eye.y, eye.z};
    const double distance = plane.normal[0] * e[0] + plane.normal[1] * e[1] + plane.normal[2] * e[2] - plane.offset;
    // For a reach of 9 the margin is 0.001, at least ten times the tolerance that meshFacingPlane
    // grants the corners.
    const double reach = std::max({plane.extent, std::fabs(e[0]), std::fabs(e[1]), std::fabs(e[2])});
    // NOTE: a margin for the device's rounding of the projected corners; an eye nearly in the plane is left
    // to the rasterizer.
    return distance < -1e-4 * (1.0 + reach);
}

}  // namespace platform
