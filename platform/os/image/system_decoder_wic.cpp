// PNG and JPEG through the Windows Imaging Component (WIC). The header is read and the limits checked before
// WIC sees the file (Wine's PNG decoder inflates the whole image when it is initialised). The pixels are
// taken in the decoder's own layout and expanded here, so that each rule holds by our code: the format
// converter's reduction of 16-bit channels is not documented, and for an index past the palette's end it
// gives whatever lies past the palette (measured under Wine).
#include "image_decode.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "decoder_support.h"
#include "png_jpeg_header.h"
#include "system_decoder.h"

namespace platform {
namespace {

template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p_) p_->Release();
    }
    T** put() { return &p_; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }

private:
    T* p_ = nullptr;
};

// COM on this thread for one decode. S_FALSE (already initialised here) is balanced as well; a thread that
// is already in the multithreaded apartment (RPC_E_CHANGED_MODE) is left so, and WIC works there too.
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

std::string resultText(HRESULT result) {
    struct Named {
        HRESULT result;
        const char* name;
    };
    static const Named kNames[] = {
        {WINCODEC_ERR_BADIMAGE, "damaged image data, WINCODEC_ERR_BADIMAGE"},
        {WINCODEC_ERR_BADHEADER, "damaged header, WINCODEC_ERR_BADHEADER"},
        {WINCODEC_ERR_BADSTREAMDATA, "damaged data, WINCODEC_ERR_BADSTREAMDATA"},
        {WINCODEC_ERR_STREAMREAD, "the file ends early, WINCODEC_ERR_STREAMREAD"},
        {WINCODEC_ERR_FRAMEMISSING, "no image in the file, WINCODEC_ERR_FRAMEMISSING"},
        {WINCODEC_ERR_UNKNOWNIMAGEFORMAT, "the decoder does not take it, WINCODEC_ERR_UNKNOWNIMAGEFORMAT"},
        {WINCODEC_ERR_COMPONENTNOTFOUND, "no decoder installed, WINCODEC_ERR_COMPONENTNOTFOUND"},
        {WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT, "unsupported pixel format, WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT"},
        {E_OUTOFMEMORY, "out of memory, E_OUTOFMEMORY"},
        {REGDB_E_CLASSNOTREG, "WIC is not installed, REGDB_E_CLASSNOTREG"},
        {E_FAIL, "E_FAIL"},
    };
    for (const Named& named : kNames)
        if (named.result == result) return named.name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(result));
    return hex;
}

// How a row of the decoder's pixels is laid out.
enum class Layout { Grey, Indexed, Bgr, Rgb, Bgrx, Bgra, Rgba, Grey16, Rgb16, Bgr16, Rgba16, Bgra16 };

struct NativeFormat {
    const GUID* guid;
    Layout layout;
    int bitsPerPixel;
};

// What WIC's PNG and JPEG decoders give, on Windows and Wine.
const NativeFormat kNativeFormats[] = {
    {&GUID_WICPixelFormatBlackWhite, Layout::Grey, 1},    {&GUID_WICPixelFormat2bppGray, Layout::Grey, 2},
    {&GUID_WICPixelFormat4bppGray, Layout::Grey, 4},      {&GUID_WICPixelFormat8bppGray, Layout::Grey, 8},
    {&GUID_WICPixelFormat1bppIndexed, Layout::Indexed, 1}, {&GUID_WICPixelFormat2bppIndexed, Layout::Indexed, 2},
    {&GUID_WICPixelFormat4bppIndexed, Layout::Indexed, 4}, {&GUID_WICPixelFormat8bppIndexed, Layout::Indexed, 8},
    {&GUID_WICPixelFormat24bppBGR, Layout::Bgr, 24},      {&GUID_WICPixelFormat24bppRGB, Layout::Rgb, 24},
    {&GUID_WICPixelFormat32bppBGR, Layout::Bgrx, 32},     {&GUID_WICPixelFormat32bppBGRA, Layout::Bgra, 32},
    {&GUID_WICPixelFormat32bppRGBA, Layout::Rgba, 32},    {&GUID_WICPixelFormat16bppGray, Layout::Grey16, 16},
    {&GUID_WICPixelFormat48bppRGB, Layout::Rgb16, 48},    {&GUID_WICPixelFormat48bppBGR, Layout::Bgr16, 48},
    {&GUID_WICPixelFormat64bppRGBA, Layout::Rgba16, 64},  {&GUID_WICPixelFormat64bppBGRA, Layout::Bgra16, 64},
};

const NativeFormat* findNativeFormat(const GUID& guid) {
    for (const NativeFormat& format : kNativeFormats)
        if (IsEqualGUID(*format.guid, guid)) return &format;
    return nullptr;
}

bool hasAlpha(Layout layout) {
    return layout == Layout::Indexed || layout == Layout::Bgra || layout == Layout::Rgba ||
           layout == Layout::Rgba16 || layout == Layout::Bgra16;
}

int bitsPerSample(const NativeFormat& format) {
    switch (format.layout) {
        case Layout::Grey:
        case Layout::Indexed: return format.bitsPerPixel;
        case Layout::Grey16:
        case Layout::Rgb16:
        case Layout::Bgr16:
        case Layout::Rgba16:
        case Layout::Bgra16: return 16;
        default: return 8;
    }
}

// What the expansion of a row needs besides the row: the palette (always 256 entries, past the file's
// palette opaque black, as libpng gives), and the PNG's transparent colour where the decoder leaves it out.
struct Expansion {
    const NativeFormat* format = nullptr;
    std::uint32_t palette[256] = {};  // 0xAARRGGBB, as WIC gives it
    bool applyColourKey = false;
    std::uint16_t colourKey[3] = {0, 0, 0};
};

// WIC's 16-bit channels are in memory order (little-endian); the high byte is the 8-bit value.
std::uint16_t sample16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

void expandRow(const Expansion& how, const std::uint8_t* row, int count, std::uint8_t* out) {
    const int bits = how.format->bitsPerPixel;
    const bool keyed = how.applyColourKey;
    for (int x = 0; x < count; ++x, out += 4) {
        std::uint16_t r = 0, g = 0, b = 0;  // the samples as the file has them, for the colour key
        switch (how.format->layout) {
            case Layout::Grey:
            case Layout::Indexed: {
                const unsigned bitOffset = unsigned(x) * unsigned(bits);
                const unsigned shift = 8 - bits - bitOffset % 8;
                const unsigned value = (row[bitOffset / 8] >> shift) & ((1u << bits) - 1);
                if (how.format->layout == Layout::Indexed) {
                    const std::uint32_t argb = how.palette[value];
                    out[0] = std::uint8_t(argb >> 16);
                    out[1] = std::uint8_t(argb >> 8);
                    out[2] = std::uint8_t(argb);
                    out[3] = std::uint8_t(argb >> 24);
                    continue;
                }
                r = g = b = std::uint16_t(value);
                const std::uint8_t grey = std::uint8_t(value * (255u / ((1u << bits) - 1)));
                out[0] = out[1] = out[2] = grey;
                out[3] = 255;
                break;
            }
            case Layout::Bgr:
            case Layout::Bgrx:
            case Layout::Bgra: {
                const std::uint8_t* p = row + x * (bits / 8);
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = how.format->layout == Layout::Bgra ? p[3] : 255;
                r = p[2], g = p[1], b = p[0];
                break;
            }
            case Layout::Rgb:
            case Layout::Rgba: {
                const std::uint8_t* p = row + x * (bits / 8);
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                out[3] = how.format->layout == Layout::Rgba ? p[3] : 255;
                r = p[0], g = p[1], b = p[2];
                break;
            }
            case Layout::Grey16: {
                r = g = b = sample16(row + 2 * x);
                out[0] = out[1] = out[2] = std::uint8_t(r >> 8);
                out[3] = 255;
                break;
            }
            case Layout::Rgb16:
            case Layout::Bgr16:
            case Layout::Rgba16:
            case Layout::Bgra16: {
                const int channels = bits / 16;
                const std::uint8_t* p = row + std::size_t(x) * channels * 2;
                const bool bgr = how.format->layout == Layout::Bgr16 || how.format->layout == Layout::Bgra16;
                r = sample16(p + (bgr ? 4 : 0));
                g = sample16(p + 2);
                b = sample16(p + (bgr ? 0 : 4));
                out[0] = std::uint8_t(r >> 8);
                out[1] = std::uint8_t(g >> 8);
                out[2] = std::uint8_t(b >> 8);
                out[3] = channels == 4 ? std::uint8_t(sample16(p + 6) >> 8) : 255;
                break;
            }
        }
        if (keyed && r == how.colourKey[0] && g == how.colourKey[1] && b == how.colourKey[2]) out[3] = 0;
    }
}

bool failed(HRESULT result, std::string* reason, const char* formatName, const char* step) {
    return image::refuse(formatName, std::string(step) + " (" + resultText(result) + ")", reason);
}

// Copies the frame's pixels in tiles of at most about 1 MiB, each expanded into `out` as it comes.
bool copyExpanded(IWICBitmapSource* source, const Expansion& how, int width, int height, DecodedImage* out,
                  std::string* reason, const char* formatName) {
    // Tiles start at multiples of 8 pixels, so that rows of 1-, 2- and 4-bit pixels start on a byte.
    const int tileWidth = std::min(width, 4096);
    const UINT stride = UINT((std::uint64_t(tileWidth) * how.format->bitsPerPixel + 7) / 8);
    const int tileRows = std::max(1, std::min(height, int((1u << 20) / stride)));
    std::vector<std::uint8_t> tile(std::size_t(stride) * tileRows);
    for (int y = 0; y < height; y += tileRows) {
        const int rows = std::min(tileRows, height - y);
        for (int x = 0; x < width; x += tileWidth) {
            const int columns = std::min(tileWidth, width - x);
            const WICRect rect = {x, y, columns, rows};
            const HRESULT result = source->CopyPixels(&rect, stride, stride * UINT(rows), tile.data());
            if (FAILED(result)) return failed(result, reason, formatName, "the system's decoder failed");
            for (int r = 0; r < rows; ++r)
                expandRow(how, tile.data() + std::size_t(r) * stride, columns,
                          out->rgba.data() + (std::size_t(y + r) * width + x) * 4);
        }
    }
    return true;
}

}  // namespace

bool decodeWithSystemDecoder(ImageFormat format, const std::uint8_t* bytes, std::size_t size, const PngHeader& png,
                             int width, int height, const ImageLimits&, DecodedImage* out, std::string* reason) {
    *out = DecodedImage();
    const char* name = imageFormatName(format);
    if (size > MAXDWORD) return image::refuse(name, "file too large", reason);

    ComScope com;
    if (!com.usable()) return failed(com.result(), reason, name, "COM cannot start on this thread");
    ComRef<IWICImagingFactory> factory;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()));
    if (FAILED(result)) return failed(result, reason, name, "no Windows Imaging Component");
    ComRef<IWICStream> stream;
    result = factory->CreateStream(stream.put());
    // WIC only reads the memory it is given.
    if (SUCCEEDED(result))
        result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size));
    if (FAILED(result)) return failed(result, reason, name, "cannot read from memory");

    // The decoder of the recognised format only: WIC's own recognition would also take GIF, TIFF and more.
    ComRef<IWICBitmapDecoder> decoder;
    result = factory->CreateDecoder(format == ImageFormat::Png ? GUID_ContainerFormatPng : GUID_ContainerFormatJpeg,
                                    nullptr, decoder.put());
    if (FAILED(result)) return failed(result, reason, name, "no system decoder");
    result = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
    ComRef<IWICBitmapFrameDecode> frame;
    if (SUCCEEDED(result)) result = decoder->GetFrame(0, frame.put());
    if (FAILED(result)) return failed(result, reason, name, "the system's decoder refused it");
    UINT frameWidth = 0, frameHeight = 0;
    result = frame->GetSize(&frameWidth, &frameHeight);
    if (FAILED(result)) return failed(result, reason, name, "the system's decoder gives no size");
    if (frameWidth != UINT(width) || frameHeight != UINT(height))
        return image::refuse(name, "the system's decoder gives another size than the header", reason);

    WICPixelFormatGUID pixelFormat;
    result = frame->GetPixelFormat(&pixelFormat);
    if (FAILED(result)) return failed(result, reason, name, "the system's decoder gives no pixel format");
    Expansion how;
    how.format = findNativeFormat(pixelFormat);
    ComRef<IWICFormatConverter> converter;
    IWICBitmapSource* source = frame.get();
    static const NativeFormat kConverted = {&GUID_WICPixelFormat32bppRGBA, Layout::Rgba, 32};
    if (!how.format) {
        // A layout this file does not know: WIC's converter makes straight RGBA8 of it.
        result = factory->CreateFormatConverter(converter.put());
        if (SUCCEEDED(result))
            result = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                                           nullptr, 0.0, WICBitmapPaletteTypeCustom);
        if (FAILED(result)) return failed(result, reason, name, "no conversion to RGBA");
        how.format = &kConverted;
        source = converter.get();
    } else if (how.format->layout == Layout::Indexed) {
        std::fill(std::begin(how.palette), std::end(how.palette), 0xff000000u);
        ComRef<IWICPalette> palette;
        UINT colours = 0;
        result = factory->CreatePalette(palette.put());
        if (SUCCEEDED(result)) result = frame->CopyPalette(palette.get());
        if (SUCCEEDED(result)) result = palette->GetColors(256, how.palette, &colours);
        if (FAILED(result)) return failed(result, reason, name, "the system's decoder gives no palette");
        std::fill(how.palette + std::min(colours, 256u), std::end(how.palette), 0xff000000u);
    }
    // A grey or RGB file's transparent colour, where the decoder gives its samples as they are but no alpha
    // (Wine's decoder applies it itself).
    if (format == ImageFormat::Png && png.hasColourKey && !hasAlpha(how.format->layout) &&
        bitsPerSample(*how.format) == png.bitDepth) {
        how.applyColourKey = true;
        for (int c = 0; c < 3; ++c) how.colourKey[c] = png.colourKey[png.colourType == 0 ? 0 : c];
    }

    image::allocatePixels(width, height, out);
    if (!copyExpanded(source, how, width, height, out, reason, name)) {
        *out = DecodedImage();
        return false;
    }
    return true;
}

}  // namespace platform
