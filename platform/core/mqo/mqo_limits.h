// Caps on what one model may hold. A file past a cap is refused; the caps sit far above real models and
// keep a hostile file from taking the machine's memory or time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::mqo {

constexpr std::size_t kMaxFileBytes = 512u << 20;       // a model file, or the document inside a .mqoz
constexpr std::size_t kMaxVertices = 16u << 20;         // vertices, all objects, also after mirroring
constexpr std::size_t kMaxFaces = 16u << 20;            // faces, all objects, also after mirroring
constexpr std::size_t kMaxCorners = 32u << 20;          // face points, all objects, also after mirroring
constexpr std::size_t kMaxOutputVertices = 32u << 20;   // after mirroring and splitting corners
constexpr std::size_t kMaxOutputTriangles = 32u << 20;  // after mirroring and triangulation
constexpr std::size_t kMaxFacePoints = 1024;            // points in one face
constexpr std::size_t kMaxMaterials = 65536;
constexpr std::size_t kMaxTexturePixels = 64u << 20;  // one texture (256 MiB of RGBA8)
constexpr std::size_t kMaxTotalTexturePixels = 256u << 20;
// Texture file bytes: one file or archive entry, and all that one model's textures may read or inflate.
// Textures of real models are a few MB each; 512 MiB holds the pixel cap's worth of compressed images and
// takes a few seconds at most to read and inflate, so a model naming one huge file many times (each source
// is also read only once) or many huge files costs seconds, not hours.
constexpr std::size_t kMaxTextureFileBytes = 256u << 20;
constexpr std::size_t kMaxTotalTextureBytes = 512u << 20;
constexpr std::size_t kMaxSmoothFan = 1024;  // faces around one vertex that smoothing compares pairwise

// Steps that ear clipping and smoothing may take over a whole file (each well under a second). Real models
// use a small fraction; past it, faces are cut as fans and corners take their face's normal, so a hostile
// file cannot stall the loader.
constexpr std::size_t kMaxTriangulationWork = std::size_t(1) << 28;
constexpr std::size_t kMaxSmoothingWork = std::size_t(1) << 30;

constexpr double kMaxCoordinate = 1e8;  // positions; past this, normals lose all precision in float
constexpr double kMaxParameter = 1e6;   // uv, colours, material factors, angles

}  // namespace platform::mqo
