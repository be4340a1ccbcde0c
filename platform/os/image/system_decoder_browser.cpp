// PNG and JPEG in the page: the browser's own image decoder (createImageBitmap), after our reading of the
// header and the limits. The pixels come back through a WebGL2 texture and framebuffer, as decoded: a 2D
// canvas would premultiply alpha and round the colour of translucent pixels.
#include "image_decode.h"

#include <emscripten.h>

#include <vector>

#include "decoder_support.h"
#include "png_jpeg_header.h"
#include "system_decoder.h"

namespace platform {
namespace {

// What decodeInPage returns (its script returns the numbers).
enum PageResult { kDecoded = 0, kNotDecoded = 1, kOtherSize = 2, kNoWebGl = 3, kWebGlError = 4 };

// Decodes size bytes at `bytes` into the width x height RGBA8 at `out`, top row first. The decode awaits
// the browser (the program waits through -sASYNCIFY). Large images are read back in tiles: a texture's
// side is bounded by the context (8192 on SwiftShader).
EM_ASYNC_JS(int, decodeInPage, (const std::uint8_t* bytes, int size, int isPng, std::uint8_t* out, int width,
                                int height), {
    const file = new Blob([HEAPU8.slice(bytes, bytes + size)], {type: isPng ? "image/png" : "image/jpeg"});
    let bitmap;
    try {
        bitmap = await createImageBitmap(file, {premultiplyAlpha: "none", colorSpaceConversion: "none"});
    } catch (error) {
        return 1;
    }
    try {
        if (bitmap.width != width || bitmap.height != height) return 2;
        let gl = Module.imageDecodeContext;
        if (!gl || gl.isContextLost()) {
            gl = new OffscreenCanvas(1, 1).getContext("webgl2", {antialias: false, depth: false});
            Module.imageDecodeContext = gl;
        }
        if (!gl) return 3;
        const tile = Math.min(gl.getParameter(gl.MAX_TEXTURE_SIZE), 4096);
        const texture = gl.createTexture();
        const framebuffer = gl.createFramebuffer();
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
        gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
        gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
        gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
        gl.pixelStorei(gl.PACK_ALIGNMENT, 1);
        gl.pixelStorei(gl.PACK_ROW_LENGTH, width);
        for (let y = 0; y < height; y += tile) {
            for (let x = 0; x < width; x += tile) {
                const w = Math.min(tile, width - x);
                const h = Math.min(tile, height - y);
                // The tile's part of the bitmap: WebGL2 takes the unpack skips from an image source too.
                gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, x);
                gl.pixelStorei(gl.UNPACK_SKIP_ROWS, y);
                gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
                gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
                // The texture's first row is the bitmap's top row: no flip on the way back.
                gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, HEAPU8, out + (y * width + x) * 4);
            }
        }
        const error = gl.getError();
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        gl.deleteFramebuffer(framebuffer);
        gl.deleteTexture(texture);
        return error == gl.NO_ERROR ? 0 : 4;
    } finally {
        bitmap.close();
    }
});

// The JPEG without its APP1 segments (Exif, XMP): the browser turns a picture by its Exif orientation, which
// the other systems' decoders do not. The rest is copied as it is, from the first segment that is not a
// plain one before the scan.
std::vector<std::uint8_t> withoutOrientation(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::uint8_t> kept(bytes, bytes + 2);
    std::size_t at = 2;
    while (size - at >= 4 && bytes[at] == 0xff) {
        const std::uint8_t marker = bytes[at + 1];
        const bool withLength = marker >= 0xc0 && marker != 0xff && !(marker >= 0xd0 && marker <= 0xd9);
        if (!withLength || marker == 0xda) break;
        const std::size_t length = (std::size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length < 2 || length > size - at - 2) break;
        if (marker != 0xe1) kept.insert(kept.end(), bytes + at, bytes + at + 2 + length);
        at += 2 + length;
    }
    kept.insert(kept.end(), bytes + at, bytes + size);
    return kept;
}

}  // namespace

bool decodeWithSystemDecoder(ImageFormat format, const std::uint8_t* bytes, std::size_t size, const PngHeader&,
                             int width, int height, const ImageLimits&, DecodedImage* out, std::string* reason) {
    *out = DecodedImage();
    const char* name = imageFormatName(format);
    if (size > 0x7fffffff) return image::refuse(name, "file too large", reason);

    std::vector<std::uint8_t> jpeg;
    if (format == ImageFormat::Jpeg) {
        jpeg = withoutOrientation(bytes, size);
        bytes = jpeg.data();
        size = jpeg.size();
    }
    image::allocatePixels(width, height, out);
    const int result =
        decodeInPage(bytes, int(size), format == ImageFormat::Png, out->rgba.data(), width, height);
    if (result == kDecoded) return true;
    *out = DecodedImage();
    switch (result) {
        case kNotDecoded: return image::refuse(name, "the browser cannot decode it", reason);
        case kOtherSize: return image::refuse(name, "the browser gives another size than the header", reason);
        case kNoWebGl: return image::refuse(name, "no WebGL2 context for reading the pixels", reason);
        case kWebGlError:
        default: return image::refuse(name, "WebGL failed while reading the pixels", reason);
    }
}

}  // namespace platform
