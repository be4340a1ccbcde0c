// Texture images from outside: recognised by signature, decoded only for the formats the platform documents.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
namespace platform {
enum class ImageFormat { Unknown, Png, Jpeg, Bmp, Tga };
// By content: PNG and JPEG by their signatures, BMP by "BM" and a plausible header, TGA by a plausible header
// (TGA has no signature: checked last).
ImageFormat recogniseImage(const std::uint8_t* bytes, std::size_t size);
const char* imageFormatName(ImageFormat format);  // "PNG", "JPEG", "BMP", "TGA"
// RGBA8, top row first, width * height * 4 bytes.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};
// Refused before any pixel memory is taken: read from the header first.
struct ImageLimits {
    long long maxPixels = 0;
    int maxSide = 0;  // 0: no bound on a side
};
// PNG and JPEG: the portable rules first (png_jpeg_header.h: the header read, the size within the limits,
// what the platform takes, a palette filled up), so that a file gets one verdict on every system; then the
// system's decoder (system_decoder.h): libpng and libjpeg-turbo on Linux, WIC on Windows, the browser's in
// the page. false with a reason ("PNG: ...", for the log) on a damaged or refused file; never reads or writes
// outside `bytes` or the output, never returns uninitialised pixels.
bool decodeSystemImage(ImageFormat format, const std::uint8_t* bytes, std::size_t size, const ImageLimits& limits,
                       DecodedImage* out, std::string* reason);
// BMP and TGA: our own small decoders, the same on every system (platform/core/image/bmp_decoder.cpp,
// tga_decoder.cpp), with the same contract.
bool decodeBmp(const std::uint8_t* bytes, std::size_t size, const ImageLimits& limits, DecodedImage* out,
               std::string* reason);
bool decodeTga(const std::uint8_t* bytes, std::size_t size, const ImageLimits& limits, DecodedImage* out,
               std::string* reason);
// Dispatch: recognise, then decode with the right one; "not a PNG, JPEG, BMP or TGA image" otherwise.
bool decodeImage(const std::uint8_t* bytes, std::size_t size, const ImageLimits& limits, DecodedImage* out,
                 std::string* reason);
}  // namespace platform
