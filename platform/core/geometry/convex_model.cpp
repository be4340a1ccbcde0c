#include "convex_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {
namespace {

// Each triangle is tested against every vertex and every other triangle: enough for the boxes and simple
// solids this pays off for.
constexpr double kMostChecks = 1 << 16;
// Of the model's largest coordinate: how far from a plane a point may lie by rounding.
constexpr double kTolerance = 1.0e-5;

struct Point {
    double x, y, z;
};

struct Face {
    Point corner[3];
    Point normal;  // unit winding normal
    double offset;  // normal . p on its plane
};

Point pointOf(const ModelVertex& vertex) { return {vertex.position[0], vertex.position[1], vertex.position[2]}; }
double dotOf(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Whether two triangles of one plane share more than an edge or a corner: no edge direction of either
// separates them.
bool overlapInPlane(const Face& f, const Face& g, double tolerance) {
    const double ax = std::fabs(f.normal.x), ay = std::fabs(f.normal.y), az = std::fabs(f.normal.z);
    const int drop = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
    auto flat = [drop](const Point& p, double* u, double* v) {
        *u = drop == 0 ? p.y : p.x;
        *v = drop == 2 ? p.y : p.z;
    };
    double fu[3], fv[3], gu[3], gv[3];
    for (int i = 0; i < 3; ++i) {
        flat(f.corner[i], &fu[i], &fv[i]);
        flat(g.corner[i], &gu[i], &gv[i]);
    }
    for (int t = 0; t < 2; ++t) {
        const double* eu = t == 0 ? fu : gu;
        const double* ev = t == 0 ? fv : gv;
        for (int e = 0; e < 3; ++e) {
            const double axisU = -(ev[(e + 1) % 3] - ev[e]);
            const double axisV = eu[(e + 1) % 3] - eu[e];
            double fMin = INFINITY, fMax = -INFINITY, gMin = INFINITY, gMax = -INFINITY;
            for (int i = 0; i < 3; ++i) {
                const double pf = fu[i] * axisU + fv[i] * axisV;
                const double pg = gu[i] * axisU + gv[i] * axisV;
                fMin = std::min(fMin, pf);
                fMax = std::max(fMax, pf);
                gMin = std::min(gMin, pg);
                gMax = std::max(gMax, pg);
            }
            const double slack = tolerance * std::sqrt(axisU * axisU + axisV * axisV);
            if (fMax <= gMin + slack || gMax <= fMin + slack) return false;
        }
    }
    return true;
}

}  // namespace

bool facesNeverOverlap(const GpuModel& model) {
    if (model.meshes.empty() || model.vertices.empty()) return false;
    double triangles = 0;
    for (const GpuMesh& mesh : model.meshes) {
        if (mesh.cull != CullMode::Back) return false;
        triangles += mesh.indexCount / 3;
    }
    if (triangles * static_cast<double>(model.vertices.size() + triangles) > kMostChecks) return false;
    double extent = 0;
    for (const ModelVertex& vertex : model.vertices) {
        const Point p = pointOf(vertex);
        extent = std::max({extent, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    const double tolerance = kTolerance * extent;
    std::vector<Face> faces;
    for (const GpuMesh& mesh : model.meshes) {
        for (std::uint32_t i = 0; i < mesh.indexCount; i += 3) {
            const std::uint32_t* index = &model.indices[mesh.firstIndex + i];
            Face face;
            for (int k = 0; k < 3; ++k) face.corner[k] = pointOf(model.vertices[mesh.baseVertex + index[k]]);
            const Point& a = face.corner[0];
            const Point u{face.corner[1].x - a.x, face.corner[1].y - a.y, face.corner[1].z - a.z};
            const Point v{face.corner[2].x - a.x, face.corner[2].y - a.y, face.corner[2].z - a.z};
            const Point n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            const double length = std::sqrt(dotOf(n, n));
            if (!(length > 0)) continue;  // degenerate: never drawn
            face.normal = {n.x / length, n.y / length, n.z / length};
            face.offset = dotOf(face.normal, a);
            faces.push_back(face);
        }
    }
    // A convex solid: every vertex on one side of every face's plane, the same side for all faces.
    int side = 0;
    for (const Face& face : faces) {
        for (const ModelVertex& vertex : model.vertices) {
            const double distance = dotOf(face.normal, pointOf(vertex)) - face.offset;
            if (std::fabs(distance) <= tolerance) continue;
            const int here = distance > 0 ? 1 : -1;
            if (side == 0) side = here;
            else if (here != side) return false;
        }
    }
    // Faces of one plane wound the same way are both kept or both culled: they must not overlap.
    for (std::size_t i = 0; i < faces.size(); ++i) {
        for (std::size_t j = i + 1; j < faces.size(); ++j) {
            const Face& f = faces[i];
            const Face& g = faces[j];
            bool samePlane = dotOf(f.normal, g.normal) > 0;
            for (int k = 0; k < 3 && samePlane; ++k)
                samePlane = std::fabs(dotOf(f.normal, g.corner[k]) - f.offset) <= tolerance;
            if (samePlane && overlapInPlane(f, g, tolerance)) return false;
        }
    }
    return true;
}

}  // namespace platform
