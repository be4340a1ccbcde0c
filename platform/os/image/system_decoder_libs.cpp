// PNG through libpng and JPEG through libjpeg-turbo (Debian's, security-maintained). Both report errors by
// longjmp, so each library call runs in a function of C-like code whose locals have no destructors; what
// must outlive an error (pixels, rows) is owned by the caller's frame. Sizes are checked from the header
// before any pixel memory is taken. No gamma, ICC or colour-space conversion is applied.
#include <png.h>

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h: the message codes

#include "decoder_support.h"
#include "system_decoder.h"

namespace platform {
namespace {

using image::refuse;

// ---- PNG ----------------------------------------------------------------------------------------------

struct PngState {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t pos;
    char message[200];
};

void pngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}  // damage libpng can read past is not worth a log line

void pngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (state->size - state->pos < length) png_error(png, "file is truncated");
    std::memcpy(data, state->bytes + state->pos, length);
    state->pos += length;
}

// What reading the header found: the size, the layout, and the palette when the rows are its indices.
struct PngLayout {
    png_uint_32 width = 0, height = 0;
    int colourType = 0;
    bool interlaced = false;
    bool indexed = false;
    int paletteSize = 0;
    png_color palette[256];
    int transparentSize = 0;
    png_byte transparent[256];
};

// Reads the chunks up to the first image data. False after a libpng error, with the message in state.
// NOTE: nothing here may size a buffer by the image: libpng's row buffers come with png_read_update_info,
// which waits until the caller has checked the size.
bool readPngHeader(png_structp png, png_infop info, PngLayout* layout) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    int depth = 0, interlace = 0;
    png_get_IHDR(png, info, &layout->width, &layout->height, &depth, &layout->colourType, &interlace, nullptr,
                 nullptr);
    layout->interlaced = interlace != PNG_INTERLACE_NONE;
    layout->indexed = layout->colourType == PNG_COLOR_TYPE_PALETTE;
    if (!layout->indexed) return true;
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) && count > 0) {
        layout->paletteSize = count > 256 ? 256 : count;
        std::memcpy(layout->palette, palette, sizeof(png_color) * layout->paletteSize);
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) && alpha && alphaCount > 0) {
        layout->transparentSize = alphaCount > 256 ? 256 : alphaCount;
        std::memcpy(layout->transparent, alpha, layout->transparentSize);
    }
    return true;
}

// Sets the transforms to 8-bit RGBA (or 8-bit palette indices) and reads every row into `rows`.
bool readPngRows(png_structp png, png_infop info, const PngLayout& layout, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    if (layout.indexed) {
        png_set_packing(png);  // 1, 2 and 4-bit indices one to a byte
    } else {
        png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        png_set_strip_16(png);  // the high byte
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // opaque where there is no alpha
    }
    if (layout.interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != layout.width * (layout.indexed ? 1u : 4u)) {
        auto* state = static_cast<PngState*>(png_get_error_ptr(png));
        std::snprintf(state->message, sizeof state->message, "unexpected row layout");
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);  // the image data's checksum and anything cut short
    return true;
}

bool decodePng(const std::uint8_t* bytes, std::size_t size, const ImageLimits& limits, DecodedImage* out,
               std::string* reason) {
    PngState state{bytes, size, 0, "cannot be read"};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return refuse("PNG", "out of memory", reason);
    }
    png_set_read_fn(png, &state, pngRead);
    // libpng's own side limit (a million) would refuse images the caller allows; the caller's limits rule.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);

    PngLayout layout;
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> indices;
    bool ok = readPngHeader(png, info, &layout);
    if (ok && !image::checkImageSize("PNG", layout.width, layout.height, limits, reason)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (ok) {
        image::allocatePixels(static_cast<int>(layout.width), static_cast<int>(layout.height), out);
        const std::size_t rowBytes = std::size_t(layout.width) * (layout.indexed ? 1 : 4);
        std::uint8_t* base = out->rgba.data();
        if (layout.indexed) {
            indices.assign(rowBytes * layout.height, 0);
            base = indices.data();
        }
        rows.resize(layout.height);
        for (png_uint_32 y = 0; y < layout.height; ++y) rows[y] = base + y * rowBytes;
        ok = readPngRows(png, info, layout, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        *out = DecodedImage();
        return refuse("PNG", state.message, reason);
    }
    if (!layout.indexed) return true;
    // Expanded here rather than by libpng, so that an index past the palette is refused, not drawn in
    // whatever colour a decoder happens to pick.
    for (std::size_t i = 0, count = indices.size(); i < count; ++i) {
        const int index = indices[i];
        if (index >= layout.paletteSize) {
            *out = DecodedImage();
            return refuse("PNG", "a pixel's colour index is past its palette", reason);
        }
        std::uint8_t* dst = out->rgba.data() + i * 4;
        dst[0] = layout.palette[index].red;
        dst[1] = layout.palette[index].green;
        dst[2] = layout.palette[index].blue;
        dst[3] = index < layout.transparentSize ? layout.transparent[index] : 255;
    }
    return true;
}

// ---- JPEG ---------------------------------------------------------------------------------------------

// A progressive file may hold any number of scans, each a pass over the whole image: past this many, the
// time it takes is the file's attack, not its picture (real files have about ten).
constexpr int kMaxJpegScans = 256;

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings (damaged data that libjpeg reads past) are not errors, except a file that ends early: libjpeg
// would make the missing rows up. NOTE: its entropy decoder reads ahead, so a file that lacks only its end
// marker cannot be told from one cut in its last row; both are refused.
void jpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
        std::snprintf(error->message, sizeof error->message, "file is truncated");
        std::longjmp(error->jump, 1);
    }
}

void jpegProgress(j_common_ptr cinfo) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaxJpegScans) {
        auto* error = reinterpret_cast<JpegError*>(cinfo->err);
        std::snprintf(error->message, sizeof error->message, "more than %d scans", kMaxJpegScans);
        std::longjmp(error->jump, 1);
    }
}

struct JpegLayout {
    JDIMENSION width = 0, height = 0;
    bool cmyk = false;
};

bool readJpegHeader(jpeg_decompress_struct* cinfo, JpegError* error, const std::uint8_t* bytes, std::size_t size,
                    JpegLayout* layout) {
    if (setjmp(error->jump)) return false;
    jpeg_mem_src(cinfo, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    layout->width = cinfo->image_width;
    layout->height = cinfo->image_height;
    layout->cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    if (!layout->cmyk) cinfo->out_color_space = JCS_EXT_RGBA;  // grey and YCbCr alike, alpha 255
    return true;
}

bool readJpegRows(jpeg_decompress_struct* cinfo, JpegError* error, std::uint8_t* rgba) {
    if (setjmp(error->jump)) return false;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 4 || cinfo->output_width != cinfo->image_width ||
        cinfo->output_height != cinfo->image_height) {
        std::snprintf(error->message, sizeof error->message, "unexpected output layout");
        return false;
    }
    const std::size_t stride = std::size_t(cinfo->output_width) * 4;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = rgba + cinfo->output_scanline * stride;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            std::snprintf(error->message, sizeof error->message, "file is truncated");
            return false;
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

bool decodeJpeg(const std::uint8_t* bytes, std::size_t size, const ImageLimits& limits, DecodedImage* out,
                std::string* reason) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    std::snprintf(error.message, sizeof error.message, "cannot be read");
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegProgress;
    if (setjmp(error.jump)) return refuse("JPEG", error.message, reason);  // jpeg_create_decompress ran out of memory
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;

    JpegLayout layout;
    bool ok = readJpegHeader(&cinfo, &error, bytes, size, &layout);
    if (ok && layout.cmyk) {
        jpeg_destroy_decompress(&cinfo);
        return refuse("JPEG", "CMYK images are not supported", reason);
    }
    if (ok && !image::checkImageSize("JPEG", layout.width, layout.height, limits, reason)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (ok) {
        image::allocatePixels(static_cast<int>(layout.width), static_cast<int>(layout.height), out);
        ok = readJpegRows(&cinfo, &error, out->rgba.data());
    }
    jpeg_destroy_decompress(&cinfo);
    if (!ok) {
        *out = DecodedImage();
        return refuse("JPEG", error.message, reason);
    }
    return true;
}

}  // namespace

// libpng and libjpeg-turbo read the header again themselves: the size they find is checked once more.
bool decodeWithSystemDecoder(ImageFormat format, const std::uint8_t* bytes, std::size_t size, const PngHeader&, int,
                             int, const ImageLimits& limits, DecodedImage* out, std::string* reason) {
    switch (format) {
    case ImageFormat::Png: return decodePng(bytes, size, limits, out, reason);
    case ImageFormat::Jpeg: return decodeJpeg(bytes, size, limits, out, reason);
    default: break;
    }
    *out = DecodedImage();
    return refuse(imageFormatName(format), "not decoded by the system's image decoder", reason);
}

}  // namespace platform
