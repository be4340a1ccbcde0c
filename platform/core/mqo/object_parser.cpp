/*
 * Fills one object from the lines after its opening brace. parseBody pulls lines from the shared
 * cursor, hands vertex, BVertex and face chunks to their own readers, steps over other blocks and
 * binary data, and passes what is left to parseParameter. Vertices have to come before the faces
 * that use them, because indices are checked against the vertices stored so far. The file totals
 * carry over from object to object. A failure is recorded through fail and ends the parse, leaving
 * the object partly filled.
 */
#include "object_parser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ascii_case.h"
#include "line_parser.h"
#include "mqo_limits.h"

namespace platform::mqo {
namespace {

// The shortest vertex line ("0 0 0") and face line ("3 V(0 0 0)") with their line breaks: a declared count
// is never trusted for allocation beyond what the remaining bytes could hold.
constexpr std::size_t kMinVertexLineBytes = 6;
// Both figures only size reservations. A shorter line such as "1 V(0)" is still read; the vectors
// then simply grow.
constexpr std::size_t kMinFaceLineBytes = 11;
constexpr std::size_t kBinaryVertexBytes = 12;

// Up to 8 points every pair is compared in place, at most 28 comparisons. Larger faces are sorted
// in `scratch`, which brings equal indices side by side and leaves the face's own point order
// untouched.
bool repeatsIndex(const std::vector<std::uint32_t>& indices, std::vector<std::uint32_t>* scratch) {
    if (indices.size() <= 8) {
        for (std::size_t i = 0; i < indices.size(); ++i) {
            for (std::size_t j = i + 1; j < indices.size(); ++j) {
                if (indices[i] == indices[j]) return true;
            }
        }
        return false;
    }
    scratch->assign(indices.begin(), indices.end());
    std::sort(scratch->begin(), scratch->end());
    return std::adjacent_find(scratch->begin(), scratch->end()) != scratch->end();
}

// `name N {`: the count before the brace.
bool readCount(LineParser* p, std::size_t cap, std::size_t* count) {
    std::int64_t n = 0;
    // Zero and `cap` itself are accepted. The sign is tested first, so the cast only sees
    // non-negative values.
    if (!p->integer(&n) || n < 0 || static_cast<std::uint64_t>(n) > cap) return false;
    *count = static_cast<std::size_t>(n);
    // Nothing may follow the brace: data on the header line is refused rather than lost, since the
    // chunk readers start at the next line.
    return p->consume('{') && p->atEnd();
}

// An unclosed chunk is reported at its opening line, a bad binary size at the line where the
// cursor stopped.
bool skipNested(TextCursor* cursor, int line, ParseError* error) {
    bool unterminated = false;
    if (skipBlock(cursor, &unterminated)) return true;
    return fail(error, unterminated ? line : cursor->lineNumber(),
                unterminated ? "chunk is not closed before the end of the file" : "malformed binary data size");
}

// Lives for one object body. The pointers are borrowed and must outlive it; the cursor and totals
// are shared with the caller, so progress made here is visible there.
class ObjectParser {
public:
    ObjectParser(TextCursor* cursor, std::size_t materialCount, FileTotals* totals, MqoObject* object,
                 ParseError* error)
        : cursor_(cursor), materialCount_(materialCount), totals_(totals), object_(object), error_(error) {}

    bool parseBody(int openingLine);

private:
    bool parseParameter(std::string_view key, LineParser* p, int line);
    bool parseVertexChunk(std::size_t count, int line);
    bool parseBinaryVertexChunk(std::size_t count, int line);
    bool parseFaceChunk(std::size_t count, int line);
    bool parseFaceLine(std::string_view text, int line);
    bool reserveVertices(std::size_t count, std::size_t bytesEach, int line);

    TextCursor* cursor_;
    std::size_t materialCount_;
    FileTotals* totals_;
    MqoObject* object_;
    ParseError* error_;
    // Scratch for the face line being read, kept as members so that their capacity is reused from
    // one face to the next.
    std::vector<std::uint32_t> faceVertices_;
    std::vector<Vec2> faceUv_;
    std::vector<std::uint32_t> faceColors_;
    std::vector<std::uint32_t> sortScratch_;
};

// True once the object's own '}' has been consumed. Nested chunks consume their closing braces
// themselves, so a '}' seen by this loop belongs to the object.
bool ObjectParser::parseBody(int openingLine) {
    std::string_view text;
    while (cursor_->nextLine(&text)) {
        const int line = cursor_->lineNumber();
        if (text.empty()) continue;
        if (text.front() == '}') return true;
        LineParser p(text);
        const std::string_view key = p.word();
        // Chunk names match in either case, while parseParameter compares its keys exactly. These
        // names are tested before the generic block skip below, which would otherwise swallow
        // them.
        if (equalsIgnoreAsciiCase(key, "vertex") || equalsIgnoreAsciiCase(key, "BVertex") || equalsIgnoreAsciiCase(key, "face")) {
            std::size_t count = 0;
            const bool isFace = equalsIgnoreAsciiCase(key, "face");
            if (!readCount(&p, isFace ? kMaxFaces : kMaxVertices, &count)) {
                return fail(error_, line, "malformed " + std::string(key) + " chunk header");
            }
            if (isFace) {
                // An object may have several face chunks, and each appends to the same lists. A
                // vertex chunk is refused once vertices are stored, though one declaring 0 leaves
                // the list empty and so does not block a later one.
                if (!parseFaceChunk(count, line)) return false;
            } else if (!object_->vertices.empty()) {
                return fail(error_, line, "object has a second vertex chunk");
            } else if (equalsIgnoreAsciiCase(key, "vertex") ? !parseVertexChunk(count, line)
                                                       : !parseBinaryVertexChunk(count, line)) {
                return false;
            }
            continue;
        }
        if (opensBlock(text)) {
            if (!skipNested(cursor_, line, error_)) return false;
            continue;
        }
        std::size_t binarySize = 0;
        bool malformed = false;
        if (binaryDataSize(text, &binarySize, &malformed)) {
            if (!cursor_->skipBytes(binarySize)) return fail(error_, line, "binary data runs past the end of the file");
            continue;
        }
        // binaryDataSize also returns false for a line without brackets, so this flag is what
        // separates a bad size from an ordinary parameter.
        if (malformed) return fail(error_, line, "malformed binary data size");
        if (!parseParameter(key, &p, line)) return false;
    }
    return fail(error_, openingLine, "object chunk is not closed before the end of the file");
}

// Keys not listed here succeed without their value being read, so an unusual value in them cannot
// refuse the file.
bool ObjectParser::parseParameter(std::string_view key, LineParser* p, int line) {
    double value = 0;
    const auto readValue = [&](double limit) {
        if (p->number(&value, limit)) return true;
        return fail(error_, line, "bad value for " + std::string(key));
    };
    if (key == "visible") {
        if (!readValue(kMaxParameter)) return false;
        object_->visible = value != 0;
    } else if (key == "shading") {
        if (!readValue(kMaxParameter)) return false;
        object_->smooth = value != 0;
    } else if (key == "facet") {
        if (!readValue(kMaxParameter)) return false;
        // Clamped to 0 to 180 degrees: -5 becomes 0 and 200 becomes 180.
        object_->facetDegrees = static_cast<float>(value < 0 ? 0 : value > 180 ? 180 : value);
    } else if (key == "mirror") {
        if (!readValue(kMaxParameter)) return false;
        // Only exactly 1 and 2 select a mirror; another value, such as 3 or 1.5, gives None.
        object_->mirror = value == 1 ? MirrorKind::Separate : value == 2 ? MirrorKind::Connected : MirrorKind::None;
    } else if (key == "mirror_axis") {
        if (!readValue(kMaxParameter)) return false;
        // The fraction is dropped and the low three bits are kept, so 5 stays 5 (bits 0 and 2) and
        // 9 becomes 1.
        object_->mirrorAxes = static_cast<int>(value) & 7;
    } else if (key == "patch") {
        if (!readValue(kMaxParameter)) return false;
        object_->curvedSurface = value != 0;
    } else if (key == "lathe") {
        if (!readValue(kMaxParameter)) return false;
        object_->lathe = value != 0;
    }
    // Other parameters (depth, folding, scale, rotation, translation, locking, color, mirror_dis, ...) do
    // not change the stored geometry: the vertices are already where the modeller shows them.
    return true;
}

// Checks the cap without raising the total, which the callers do once the chunk closes with the
// right count. The reservation is held to what the remaining bytes could supply: a text chunk
// declaring 1000000 vertices with 600 bytes left reserves 100.
bool ObjectParser::reserveVertices(std::size_t count, std::size_t bytesEach, int line) {
    if (totals_->vertices + count > kMaxVertices) {
        return fail(error_, line, "more than " + std::to_string(kMaxVertices) + " vertices in the file");
    }
    object_->vertices.reserve(std::min(count, cursor_->remaining() / bytesEach));
    return true;
}

bool ObjectParser::parseVertexChunk(std::size_t count, int line) {
    if (!reserveVertices(count, kMinVertexLineBytes, line)) return false;
    std::string_view text;
    while (cursor_->nextLine(&text)) {
        const int at = cursor_->lineNumber();
        if (text.empty()) continue;
        if (text.front() == '}') {
            // The list was empty when the chunk began, so its size is the number of vertices read
            // here.
            if (object_->vertices.size() != count) {
                return fail(error_, at,
                            "vertex chunk holds " + std::to_string(object_->vertices.size()) + " of " +
                                std::to_string(count) + " vertices");
            }
            totals_->vertices += count;
            return true;
        }
        // Tested before the line is parsed, so the list never grows past the declared count.
        if (object_->vertices.size() == count) return fail(error_, at, "more vertices than the chunk declares");
        LineParser p(text);
        Vec3 v{};
        if (!p.number(&v.x, kMaxCoordinate) || !p.number(&v.y, kMaxCoordinate) || !p.number(&v.z, kMaxCoordinate) ||
            !p.atEnd()) {
            return fail(error_, at, "malformed vertex (three numbers of magnitude up to 1e8 expected)");
        }
        v.z = -v.z;  // the modeller's right-handed space into the left-handed world
        object_->vertices.push_back(v);
    }
    return fail(error_, line, "vertex chunk is not closed before the end of the file");
}

// Looks for one header such as `Vector 2 [24]`, followed by 24 raw bytes: the count must equal the
// chunk's and the size must be 12 bytes per vertex. Nested chunks and other binary entries are
// stepped over.
bool ObjectParser::parseBinaryVertexChunk(std::size_t count, int line) {
    if (!reserveVertices(count, kBinaryVertexBytes, line)) return false;
    bool haveVector = false;
    std::string_view text;
    while (cursor_->nextLine(&text)) {
        const int at = cursor_->lineNumber();
        if (text.empty()) continue;
        if (text.front() == '}') {
            // A flag is needed because a chunk of 0 vertices leaves the list empty even when its
            // Vector was present.
            if (!haveVector) return fail(error_, at, "BVertex chunk has no Vector data");
            totals_->vertices += count;
            return true;
        }
        if (opensBlock(text)) {
            if (!skipNested(cursor_, at, error_)) return false;
            continue;
        }
        std::size_t size = 0;
        bool malformed = false;
        // Worked out before the name is looked at, because an entry that is not Vector needs its
        // size too in order to be skipped.
        const bool binary = binaryDataSize(text, &size, &malformed);
        if (malformed) return fail(error_, at, "malformed binary data size");
        LineParser p(text);
        if (!equalsIgnoreAsciiCase(p.word(), "Vector")) {
            if (binary && !cursor_->skipBytes(size))
                return fail(error_, at, "binary data runs past the end of the file");
            continue;
        }
        std::int64_t n = 0;
        // A second Vector is refused here as well, since it would append another `count` vertices.
        if (haveVector || !binary || !p.integer(&n) || n < 0 || static_cast<std::uint64_t>(n) != count ||
            size != count * kBinaryVertexBytes) {
            return fail(error_, at, "Vector header does not match the BVertex count");
        }
        // The loop below reads through a raw pointer, so the whole block has to be known to fit
        // first. nextLine has already consumed the line break, which puts position() on the first
        // data byte.
        if (size > cursor_->remaining()) return fail(error_, at, "binary data runs past the end of the file");
        const auto* bytes = reinterpret_cast<const unsigned char*>(cursor_->position());
        for (std::size_t i = 0; i < count; ++i) {
            float xyz[3];
            for (int k = 0; k < 3; ++k) {
                // Vertex i starts at byte 12 * i, with 4 bytes per coordinate. For example, the
                // bytes 00 00 80 3F assemble to 0x3F800000, which is 1.0.
                const unsigned char* b = bytes + i * kBinaryVertexBytes + k * 4;
                // Little-endian IEEE whatever the host's byte order.
                const std::uint32_t bits = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                           std::uint32_t(b[3]) << 24;
                std::memcpy(&xyz[k], &bits, 4);
                // Written as a negated range test so that NaN, for which both comparisons are
                // false, is refused along with infinities.
                if (!(xyz[k] >= -kMaxCoordinate && xyz[k] <= kMaxCoordinate)) {
                    return fail(error_, at, "binary vertex " + std::to_string(i) + " is not a finite position");
                }
            }
            // z is negated just as in the text chunk, so both forms give the same space and the
            // same face winding.
            object_->vertices.push_back({xyz[0], xyz[1], -xyz[2]});
        }
        // Cannot fail after the size check above. Without this step the next nextLine would read
        // vertex bytes as text.
        cursor_->skipBytes(size);
        haveVector = true;
    }
    return fail(error_, line, "BVertex chunk is not closed before the end of the file");
}

// Reads one face per line until '}'. The vertices must already be stored by then, as each line's
// indices are checked at once.
bool ObjectParser::parseFaceChunk(std::size_t count, int line) {
    if (totals_->faces + count > kMaxFaces) {
        return fail(error_, line, "more than " + std::to_string(kMaxFaces) + " faces in the file");
    }
    const std::size_t affordable = std::min(count, cursor_->remaining() / kMinFaceLineBytes);
    // Added to the current sizes because an earlier face chunk may have filled the lists. Four
    // corners per face is only an estimate; larger faces make the list grow.
    object_->faces.reserve(object_->faces.size() + affordable);
    object_->cornerVertex.reserve(object_->cornerVertex.size() + affordable * 4);
    // Counts lines rather than stored faces: edges, points and degenerate faces are dropped but
    // still belong to the declared count.
    std::size_t seen = 0;
    std::string_view text;
    while (cursor_->nextLine(&text)) {
        const int at = cursor_->lineNumber();
        if (text.empty()) continue;
        if (text.front() == '}') {
            if (seen != count) {
                return fail(error_, at,
                            "face chunk holds " + std::to_string(seen) + " of " + std::to_string(count) + " faces");
            }
            totals_->faces += count;
            return true;
        }
        if (seen == count) return fail(error_, at, "more faces than the chunk declares");
        if (!parseFaceLine(text, at)) return false;
        ++seen;
    }
    return fail(error_, line, "face chunk is not closed before the end of the file");
}

// A line is a point count followed by groups in free order, such as `3 V(0 1 2) M(0)`. The whole
// line is validated before anything is appended to the object, so a refused line adds no partial
// face.
bool ObjectParser::parseFaceLine(std::string_view text, int line) {
    LineParser p(text);
    std::int64_t n = 0;
    if (!p.integer(&n) || n < 1 || static_cast<std::uint64_t>(n) > kMaxFacePoints) {
        return fail(error_, line, "face point count must be 1 to " + std::to_string(kMaxFacePoints));
    }
    const auto points = static_cast<std::size_t>(n);
    faceVertices_.clear();
    faceUv_.clear();
    faceColors_.clear();
    // -1 stands for no material, whether M is absent or written as M(-1).
    std::int64_t material = -1;
    while (!p.atEnd()) {
        const std::string_view key = p.word();
        if (key.empty() || !p.consume('(')) return fail(error_, line, "malformed face parameter");
        if (key == "V") {
            if (!faceVertices_.empty()) return fail(error_, line, "face repeats V(...)");
            for (std::size_t i = 0; i < points; ++i) {
                std::int64_t index = 0;
                if (!p.integer(&index)) return fail(error_, line, "face V(...) holds fewer indices than its count");
                // With 4 vertices stored, 0 to 3 pass and 4 is refused. A face chunk placed ahead
                // of the vertices fails here on its first index.
                if (index < 0 || static_cast<std::uint64_t>(index) >= object_->vertices.size()) {
                    return fail(error_, line,
                                "vertex index " + std::to_string(index) + " out of range (object has " +
                                    std::to_string(object_->vertices.size()) + " vertices)");
                }
                faceVertices_.push_back(static_cast<std::uint32_t>(index));
            }
        } else if (key == "M") {
            if (!p.integer(&material)) return fail(error_, line, "malformed material index");
            if (material < -1 || (material >= 0 && static_cast<std::uint64_t>(material) >= materialCount_)) {
                return fail(error_, line,
                            "material index " + std::to_string(material) + " out of range (file has " +
                                std::to_string(materialCount_) + " materials)");
            }
        } else if (key == "UV") {
            for (std::size_t i = 0; i < points; ++i) {
                Vec2 uv{};
                if (!p.number(&uv.u, kMaxParameter) || !p.number(&uv.v, kMaxParameter)) {
                    return fail(error_, line, "face UV(...) needs two finite numbers per point");
                }
                faceUv_.push_back(uv);
            }
        } else if (key == "COL") {
            for (std::size_t i = 0; i < points; ++i) {
                std::int64_t color = 0;
                // Checked in 64 bits before narrowing, so a larger value is refused instead of
                // wrapping.
                if (!p.integer(&color) || color < 0 || color > 0xFFFFFFFFll) {
                    return fail(error_, line, "face COL(...) needs one 32-bit colour per point");
                }
                faceColors_.push_back(static_cast<std::uint32_t>(color));
            }
        } else {
            // CRS, UID, N and newer ones: skipped.
            if (!p.skipGroup()) return fail(error_, line, "unclosed face parameter " + std::string(key));
            // Passes over the ')' check below, which is meant for the groups read value by value.
            continue;
        }
        // A count of 3 with V(0 1 2 3) fails here: three indices are taken and the fourth stands
        // where ')' should be.
        if (!p.consume(')')) return fail(error_, line, "face " + std::string(key) + "(...) holds too many values");
    }
    if (faceVertices_.empty()) return fail(error_, line, "face without V(...)");
    // Faces dropped below count towards the cap too, so the total follows what the file holds and
    // not what is drawn.
    if (totals_->corners + points > kMaxCorners) {
        return fail(error_, line, "more than " + std::to_string(kMaxCorners) + " face points in the file");
    }
    totals_->corners += points;
    if (points < 3) return true;                                  // an edge or a point: not drawn
    if (repeatsIndex(faceVertices_, &sortScratch_)) return true;  // degenerate: skipped
    MqoObject& o = *object_;
    // Taken before the corners are appended, so it is the offset of this face's first corner in
    // cornerVertex and in the UV and colour lists.
    const std::size_t first = o.cornerVertex.size();
    o.faces.push_back(
        {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(points), static_cast<std::int32_t>(material)});
    o.cornerVertex.insert(o.cornerVertex.end(), faceVertices_.begin(), faceVertices_.end());
    // The UV list stays empty until a face brings UVs. If that face starts at corner 8, the 8
    // earlier corners are first padded with zeros; from then on a face without UVs adds zeros for
    // its own points.
    if (!faceUv_.empty() || !o.cornerUv.empty()) {
        o.cornerUv.resize(first, Vec2{0, 0});
        if (faceUv_.empty()) faceUv_.assign(points, Vec2{0, 0});
        o.cornerUv.insert(o.cornerUv.end(), faceUv_.begin(), faceUv_.end());
    }
    // The same scheme for colours, with kNoVertexColor marking corners that have none.
    if (!faceColors_.empty() || !o.cornerColor.empty()) {
        o.cornerColor.resize(first, kNoVertexColor);
        if (faceColors_.empty()) faceColors_.assign(points, kNoVertexColor);
        o.cornerColor.insert(o.cornerColor.end(), faceColors_.begin(), faceColors_.end());
    }
    return true;
}

}  // namespace

bool parseObjectBody(TextCursor* cursor, int openingLine, std::size_t materialCount, FileTotals* totals,
                     MqoObject* object, ParseError* error) {
    return ObjectParser(cursor, materialCount, totals, object, error).parseBody(openingLine);
}

}  // namespace platform::mqo
