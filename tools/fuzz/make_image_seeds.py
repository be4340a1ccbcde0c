#!/usr/bin/env python3
"""Writes the texture fuzzers' seed files, so that they can be made again byte for byte.

image_corpus/: small images of every kind the decoders read (PNG: 16-bit, palette with tRNS, grey+alpha,
1-bit, interlaced; JPEG: grey and YCbCr; BMP: 1/4/8/16/24/32 bits, top-down, bitfields; TGA: plain, run-length,
grey, colour-mapped) and the hostile cases they must refuse (a cut-short HDR, a 16-bit PGM, a JPEG whose
Huffman counts pass 256, a truncated TGA, a PNG palette index past its PLTE, a 65535x65535 PNG header, GIF,
PSD and PIC files). corpus/textures_stored.mqoz: a model whose textures are stored (not deflated) in its
archive, so that the model loader's fuzzer mutates image bytes directly.

Usage: tools/fuzz/make_image_seeds.py   (writes into the folders next to this script)
"""
import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

RED, GREEN, BLUE, WHITE = b"\xff\x00\x00", b"\x00\xff\x00", b"\x00\x00\xff", b"\xff\xff\xff"


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour_type, rows, chunks=b"", interlaced=False, pixel_bytes=0, cut=None):
    if interlaced:
        raw = b""
        for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                               (0, 1, 1, 2)):
            if x0 >= width or y0 >= height:
                continue
            for y in range(y0, height, dy):
                raw += b"\0" + b"".join(rows[y][x * pixel_bytes:(x + 1) * pixel_bytes] for x in range(x0, width, dx))
    else:
        raw = b"".join(b"\0" + row for row in rows)
    data = zlib.compress(raw, 9)
    if cut is not None:
        data = data[:cut]
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlaced else 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + chunks + png_chunk(b"IDAT", data) +
            png_chunk(b"IEND", b""))


def bgr(rgb):
    return rgb[::-1]


def bmp(width, height, bits, compression, pixels, masks=b"", palette=b""):
    offset = 14 + 40 + len(masks) + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + masks + palette + pixels


def tga(image_type, width, height, bits, descriptor, pixels, colour_map=b"", map_entry_bits=0):
    entries = len(colour_map) // max(1, (map_entry_bits + 7) // 8)
    header = struct.pack("<BBBHHBHHHHBB", 0, 1 if colour_map else 0, image_type, 0, entries, map_entry_bits, 0, 0,
                         width, height, bits, descriptor)
    return header + colour_map + pixels


def jpeg(components, scan_data):
    """A baseline JPEG of 8x8 pixels with one-code Huffman tables: each block is DC 0 and at once EOB."""
    out = b"\xff\xd8" + b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0"
    out += b"\xff\xdb" + struct.pack(">H", 67) + b"\0" + b"\x01" * 64
    sof = struct.pack(">BHHB", 8, 8, 8, components) + b"".join(bytes([i + 1, 0x11, 0]) for i in range(components))
    out += b"\xff\xc0" + struct.pack(">H", 2 + len(sof)) + sof
    one_code = b"\x01" + b"\0" * 15 + b"\0"  # one code of length 1, for symbol 0 (DC: category 0; AC: EOB)
    out += b"\xff\xc4" + struct.pack(">H", 2 + 2 * 18) + b"\x00" + one_code + b"\x10" + one_code
    sos = bytes([components]) + b"".join(bytes([i + 1, 0]) for i in range(components)) + b"\x00\x3f\x00"
    out += b"\xff\xda" + struct.pack(">H", 2 + len(sos)) + sos + scan_data
    return out + b"\xff\xd9"


def jpeg_overfull_huffman():
    out = b"\xff\xd8\xff\xdb\x00\x43\x00" + b"\x01" * 64
    out += b"\xff\xc0\x00\x0b\x08\x00\x08\x00\x08\x01\x01\x11\x00"
    out += b"\xff\xc4\x01\x23\x00" + b"\x11" * 16 + b"\0" * 272  # counts add up to 272
    return out + b"\xff\xd9"


def images():
    quad_bottom_up = bgr(BLUE) + bgr(WHITE) + b"\0\0" + bgr(RED) + bgr(GREEN) + b"\0\0"
    quad_top_down = bgr(RED) + bgr(GREEN) + b"\0\0" + bgr(BLUE) + bgr(WHITE) + b"\0\0"
    palette = b"".join(bgr(c) + b"\0" for c in (RED, GREEN, BLUE, WHITE))
    interlaced_rows = [bytes(v for x in range(5) for v in (x * 40, y * 40, x + y)) for y in range(5)]
    return {
        # The hostile cases.
        "hdr_rle_cut.hdr": b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 64\n\x02\x02\x00\x40\x85",
        "pgm_16bit.pgm": b"P5\n8 8\n65535\n" + b"\x7f" * 128,
        "gif.gif": b"GIF89a\x01\x00\x01\x00\x00\x00\x00;",
        "psd.psd": b"8BPS\x00\x01" + b"\0" * 40,
        "pic.pic": b"\x53\x80\xf6\x34" + b"\0" * 100,
        "jpeg_huffman_past_256.jpg": jpeg_overfull_huffman(),
        "tga_truncated.tga": tga(2, 4, 4, 24, 0, b"\x40" * 10),
        "tga_rle_truncated.tga": tga(10, 4, 4, 24, 0, b"\x82" + bgr(RED)),
        "png_palette_index_past_plte.png": png(2, 1, 8, 3, [b"\x00\x05"], png_chunk(b"PLTE", RED)),
        "png_truncated.png": png(2, 2, 8, 2, [RED + GREEN, BLUE + WHITE], cut=8),
        "png_65535_squared.png": png(65535, 65535, 8, 0, []),
        "png_16385x2.png": png(16385, 2, 8, 0, [b"\x07" + b"\0" * 16384, b"\xc8" * 16385]),
        "bmp_top_down.bmp": bmp(2, -2, 24, 0, quad_top_down),
        # Valid images of every kind read.
        "png_16bit_rgb.png": png(1, 1, 16, 2, [b"\x12\xff\x34\x00\xff\x01"]),
        "png_palette_trns.png": png(2, 2, 2, 3, [b"\x10", b"\xb0"],
                                    png_chunk(b"PLTE", RED + GREEN + BLUE + WHITE) + png_chunk(b"tRNS", b"\x80\x00")),
        "png_grey_alpha.png": png(2, 1, 8, 4, [b"\x0a\x14\xfa\x80"]),
        "png_grey_trns.png": png(2, 1, 8, 0, [b"\x05\x09"], png_chunk(b"tRNS", b"\x00\x09")),
        "png_grey_1bit.png": png(3, 1, 1, 0, [b"\xa0"]),
        "png_interlaced.png": png(5, 5, 8, 2, interlaced_rows, interlaced=True, pixel_bytes=3),
        "jpeg_grey.jpg": jpeg(1, b"\x3f"),
        "jpeg_ycbcr.jpg": jpeg(3, b"\x03"),
        "bmp_bottom_up_24.bmp": bmp(2, 2, 24, 0, quad_bottom_up),
        "bmp_1bit.bmp": bmp(2, 2, 1, 0, b"\x40\0\0\0\x80\0\0\0", palette=b"\0\0\0\0" + bgr(WHITE) + b"\0"),
        "bmp_4bit.bmp": bmp(2, 2, 4, 0, b"\x23\0\0\0\x01\0\0\0", palette=palette),
        "bmp_8bit.bmp": bmp(2, 2, 8, 0, b"\x02\x03\0\0\x00\x01\0\0", palette=palette),
        "bmp_565_bitfields.bmp": bmp(2, 1, 16, 3, b"\xe0\x07\x1f\x00", masks=struct.pack("<III", 0xF800, 0x07E0, 0x1F)),
        "bmp_32bit_alpha.bmp": bmp(1, 1, 32, 0, b"\x01\x02\x03\x04"),
        "tga_bottom_left_24.tga": tga(2, 2, 2, 24, 0, bgr(BLUE) + bgr(WHITE) + bgr(RED) + bgr(GREEN)),
        "tga_rle_32_top_left.tga": tga(10, 4, 1, 32, 0x28, b"\x82" + bgr(RED) + b"\x80" + b"\x00" + bgr(BLUE) + b"\xff"),
        "tga_grey.tga": tga(3, 2, 1, 8, 0x20, b"\x0a\xc8"),
        "tga_mapped.tga": tga(1, 2, 2, 8, 0x20, b"\x00\x01\x02\x03", bgr(RED) + bgr(GREEN) + bgr(BLUE) + bgr(WHITE), 24),
    }


MODEL = b"""Metasequoia Document\r
Format Text Ver 1.0\r
\r
Material 4 {\r
\t"p" tex("maps\\\\t.png")\r
\t"j" tex("t.jpg")\r
\t"b" tex("t.bmp")\r
\t"t" tex("t.tga")\r
}\r
Object "quad" {\r
\tvertex 4 {\r
\t\t0 0 0\r
\t\t1 0 0\r
\t\t1 1 0\r
\t\t0 1 0\r
\t}\r
\tface 2 {\r
\t\t3 V(0 1 2) M(0) UV(0 0 1 0 1 1)\r
\t\t3 V(0 2 3) M(1) UV(0 0 1 1 0 1)\r
\t}\r
}\r
Eof\r
"""


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    corpus = os.path.join(HERE, "image_corpus")
    os.makedirs(corpus, exist_ok=True)
    seeds = images()
    for name, data in seeds.items():
        write(os.path.join(corpus, name), data)
    # Fixed times and stored entries: the same archive on every run.
    archive = os.path.join(HERE, "corpus", "textures_stored.mqoz")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
        for name, data in (("model.mqo", MODEL), ("t.png", seeds["png_palette_trns.png"]),
                           ("t.jpg", seeds["jpeg_ycbcr.jpg"]), ("t.bmp", seeds["bmp_4bit.bmp"]),
                           ("t.tga", seeds["tga_rle_32_top_left.tga"])):
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            z.writestr(info, data)


if __name__ == "__main__":
    main()
