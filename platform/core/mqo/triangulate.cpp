#include "triangulate.h"

#include <cmath>

namespace platform::mqo {
namespace {

void appendFan(std::size_t count, std::vector<std::uint32_t>* triangles) {
    for (std::uint32_t i = 1; i + 1 < count; ++i) {
        triangles->push_back(0);
        triangles->push_back(i);
        triangles->push_back(i + 1);
    }
}

// Twice the signed area of the 2D triangle abc: positive when it turns the same way as the face.
double turn(const TriangulationScratch& s, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return (s.x[b] - s.x[a]) * (s.y[c] - s.y[a]) - (s.y[b] - s.y[a]) * (s.x[c] - s.x[a]);
}

bool insideOrOnTriangle(const TriangulationScratch& s, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                        std::uint32_t p) {
    return turn(s, a, b, p) >= 0 && turn(s, b, c, p) >= 0 && turn(s, c, a, p) >= 0;
}

}  // namespace

void triangulateFace(const DVec3* points, std::size_t count, DVec3 normal, std::vector<std::uint32_t>* triangles,
                     TriangulationScratch* scratch, std::size_t* work, std::size_t workLimit) {
    if (count == 3) {
        appendFan(count, triangles);
        return;
    }
    // Project onto the plane of the face's two least dominant axes, oriented so that the face turns
    // positively in 2D.
    const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    const int drop = ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
    const double sign = (drop == 0 ? normal.x : drop == 1 ? normal.y : normal.z) >= 0 ? 1.0 : -1.0;
    TriangulationScratch& s = *scratch;
    s.x.resize(count);
    s.y.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const DVec3& p = points[i];
        if (drop == 0) s.x[i] = p.y, s.y[i] = p.z;
        if (drop == 1) s.x[i] = p.z, s.y[i] = p.x;
        if (drop == 2) s.x[i] = p.x, s.y[i] = p.y;
        s.y[i] *= sign;
    }

    s.prev.resize(count);
    s.next.resize(count);
    bool convex = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        s.prev[i] = i == 0 ? static_cast<std::uint32_t>(count - 1) : i - 1;
        s.next[i] = i + 1 == count ? 0 : i + 1;
        convex = convex && turn(s, s.prev[i], i, s.next[i]) >= 0;
    }
    *work += count;
    if (convex || *work > workLimit) {
        appendFan(count, triangles);
        return;
    }

    std::size_t remaining = count;
    std::uint32_t current = 0;
    std::size_t sinceLastEar = 0;
    while (remaining > 3) {
        const std::uint32_t a = s.prev[current], b = current, c = s.next[current];
        bool ear = turn(s, a, b, c) > 0;
        for (std::uint32_t p = s.next[c]; ear && p != a; p = s.next[p]) {
            // A point of the polygon that coincides with a, b or c does not block the ear.
            const bool sharesCorner = (s.x[p] == s.x[a] && s.y[p] == s.y[a]) ||
                                      (s.x[p] == s.x[b] && s.y[p] == s.y[b]) || (s.x[p] == s.x[c] && s.y[p] == s.y[c]);
            ear = sharesCorner || !insideOrOnTriangle(s, a, b, c, p);
        }
        *work += remaining;
        // A face that twists or crosses itself may have no ear left: cut the current point anyway, so the
        // loop always ends. Past the work limit, the rest is cut the same way.
        if (ear || sinceLastEar > remaining || *work > workLimit) {
            triangles->push_back(a);
            triangles->push_back(b);
            triangles->push_back(c);
            s.next[a] = c;
            s.prev[c] = a;
            --remaining;
            current = c;
            sinceLastEar = 0;
        } else {
            current = c;
            ++sinceLastEar;
        }
    }
    triangles->push_back(s.prev[current]);
    triangles->push_back(current);
    triangles->push_back(s.next[current]);
}

}  // namespace platform::mqo
