/*
 * Appends each object's triangles to the model, in one mesh per material. addObject mirrors the
 * object, computes face normals and cuts each face into triangles of face-local corner numbers; it
 * then makes an output vertex per corner, reusing an identical one found through a linked list
 * kept for each source vertex. Output totals and work budgets run on across objects, while the
 * weld lists restart with each. finish reorders the meshes and so invalidates the indices in
 * meshOfMaterial_, which is why it has to follow the last addObject.
 */
#include "model_assembler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "mirror.h"
#include "mqo_limits.h"

namespace platform::mqo {
namespace {

// When an equal vertex lies further back than this, the corner gets a duplicate: more memory, same
// picture.
constexpr int kMaxWeldCandidates = 64;

}  // namespace

// Material -1 uses key 0, so no lower value may be passed. The reference lasts only until the next
// mesh is added, as push_back may move them all; addObject therefore asks again for each face.
ModelMesh& ModelAssembler::meshFor(std::int32_t material, std::uint32_t* slot) {
    const std::size_t key = static_cast<std::size_t>(material + 1);
    if (key >= meshOfMaterial_.size()) meshOfMaterial_.resize(key + 1, -1);
    if (meshOfMaterial_[key] < 0) {
        meshOfMaterial_[key] = static_cast<std::int32_t>(out_->meshes.size());
        out_->meshes.push_back(ModelMesh{material, {}, {}});
    }
    *slot = static_cast<std::uint32_t>(meshOfMaterial_[key]);
    return out_->meshes[*slot];
}

bool ModelAssembler::addObject(MqoObject* object, ParseError* error) {
    MqoObject& o = *object;
    if (!o.visible || o.faces.empty()) return true;
    if (!applyMirror(&o, error)) return false;

    computeFaceNormals(o, &faceNormals_);
    // Without smoothing, vertexFaces_ may still describe an earlier object. That does no harm,
    // since cornerNormal is called only for smooth objects.
    if (o.smooth) collectVertexFaces(o, faceNormals_, &vertexFaces_);
    const CornerSmoother smoother(faceNormals_, vertexFaces_, o.facetDegrees);
    weldHead_.assign(o.vertices.size(), -1);
    weldNodes_.clear();

    for (std::size_t f = 0; f < o.faces.size(); ++f) {
        const MqoFace& face = o.faces[f];
        const Vec3 faceNormal = faceNormals_[f];
        if (faceNormal.x == 0 && faceNormal.y == 0 && faceNormal.z == 0) continue;  // no area: not drawn
        const std::uint32_t* corners = o.cornerVertex.data() + face.firstCorner;

        faceTriangles_.clear();
        if (face.cornerCount == 3) {
            faceTriangles_.insert(faceTriangles_.end(), {0u, 1u, 2u});
        } else {
            facePoints_.resize(face.cornerCount);
            for (std::uint32_t k = 0; k < face.cornerCount; ++k) facePoints_[k] = toDouble(o.vertices[corners[k]]);
            triangulateFace(facePoints_.data(), face.cornerCount, toDouble(faceNormal), &faceTriangles_,
                            &triangulation_, &triangulationWork_, kMaxTriangulationWork);
        }
        // Checked before this face adds any vertex or index, so the total never passes the cap.
        if (outputTriangles_ + faceTriangles_.size() / 3 > kMaxOutputTriangles) {
            return fail(error, 0, "model would have more than " + std::to_string(kMaxOutputTriangles) + " triangles");
        }

        std::uint32_t slot = 0;
        ModelMesh& mesh = meshFor(face.material, &slot);
        cornerOut_.resize(face.cornerCount);
        for (std::uint32_t k = 0; k < face.cornerCount; ++k) {
            const std::uint32_t c = face.firstCorner + k;
            const std::uint32_t v = corners[k];
            const Vec3 n =
                o.smooth ? smoother.cornerNormal(v, static_cast<std::uint32_t>(f), &smoothingWork_, kMaxSmoothingWork)
                         : faceNormal;
            // Zeroed so that uv has equal bytes in all corners of an object without UVs; the
            // memcmp below depends on it.
            ModelVertex out{};
            out.position[0] = o.vertices[v].x, out.position[1] = o.vertices[v].y, out.position[2] = o.vertices[v].z;
            out.normal[0] = n.x, out.normal[1] = n.y, out.normal[2] = n.z;
            if (!o.cornerUv.empty()) out.uv[0] = o.cornerUv[c].u, out.uv[1] = o.cornerUv[c].v;
            out.color = o.cornerColor.empty() ? kNoVertexColor : o.cornerColor[c];

            std::int32_t found = -1;
            // Only the most recent candidates are compared: a vertex shared by a huge fan of faces with
            // different normals would otherwise cost a comparison with every earlier corner.
            int scanned = 0;
            for (std::int32_t node = weldHead_[v]; node >= 0 && scanned < kMaxWeldCandidates;
                 node = weldNodes_[node].next, ++scanned) {
                const WeldNode& w = weldNodes_[node];
                // outIndex counts within one mesh, so the slot has to match first. The comparison
                // is bitwise: 0.0 and -0.0 differ and keep two corners apart.
                if (w.mesh == slot && std::memcmp(&mesh.vertices[w.outIndex], &out, sizeof out) == 0) {
                    found = static_cast<std::int32_t>(w.outIndex);
                    break;
                }
            }
            if (found < 0) {
                if (++outputVertices_ > kMaxOutputVertices) {
                    return fail(error, 0,
                                "model would have more than " + std::to_string(kMaxOutputVertices) + " vertices");
                }
                found = static_cast<std::int32_t>(mesh.vertices.size());
                mesh.vertices.push_back(out);
                // The new node goes to the front of its vertex's list, which makes the scan above
                // run from newest to oldest.
                weldNodes_.push_back({slot, static_cast<std::uint32_t>(found), weldHead_[v]});
                weldHead_[v] = static_cast<std::int32_t>(weldNodes_.size() - 1);
            }
            cornerOut_[k] = static_cast<std::uint32_t>(found);
        }
        // Turns local corners into mesh indices: triangles 0 1 2 and 0 2 3 with cornerOut_ 7, 8,
        // 2, 9 become 7 8 2 and 7 2 9.
        for (std::uint32_t local : faceTriangles_) mesh.indices.push_back(cornerOut_[local]);
        outputTriangles_ += faceTriangles_.size() / 3;
    }
    *object = MqoObject{};  // free the object's working data before the next one is read
    return true;
}

void ModelAssembler::finish() {
    // Indices refer to vertices of their own mesh, so whole meshes can change places without being
    // renumbered.
    std::stable_sort(out_->meshes.begin(), out_->meshes.end(), [](const ModelMesh& a, const ModelMesh& b) {
        const unsigned ka = static_cast<unsigned>(a.materialIndex), kb = static_cast<unsigned>(b.materialIndex);
        return ka < kb;  // -1 becomes the largest key
    });
}

}  // namespace platform::mqo
