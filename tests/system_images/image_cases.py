"""Small PNG and JPEG files for the system image decoders' tests, made here, with the RGBA8 each must give.

PNG: the pixels are chosen first and the file is encoded from them, so the expected RGBA8 follows from the
decoding rules alone (16-bit samples give their high byte; palette, grey and tRNS expand to RGBA; straight
alpha; gAMA changes nothing). JPEG: the expected pixels are libjpeg-turbo's decode (through PIL), within 2/255.
Refused files must fail with a reason that starts with the format's name and contains the given words.

WIC's JPEG decoder upsamples subsampled chroma its own way (measured under Wine: up to 11/255 from
libjpeg-turbo, 0.6/255 on average); its subsampled cases are checked against WIC_SUBSAMPLED_TOLERANCE and
WIC_SUBSAMPLED_MEAN instead, the others at 2/255 as everywhere.

As a program: image_cases.py write DIR            writes every case's file into DIR, prints their names
              image_cases.py check OUTPUT [--wic]  checks the decoder's output lines (see parse_output)
              image_cases.py run PROGRAM DIR       writes the files into DIR, decodes them with PROGRAM there
                                                   (system_image_decode) and checks its lines
"""
import io
import struct
import sys
import zlib

PNG_TOLERANCE = 0
JPEG_TOLERANCE = 2
WIC_SUBSAMPLED_TOLERANCE = 16
WIC_SUBSAMPLED_MEAN = 2.0  # over the colour channels
# The limits the test program decodes with (the platform's one-texture bounds and a side of 16384).
MAX_PIXELS = 64 * 1024 * 1024
MAX_SIDE = 16384


class Case:
    def __init__(self, name, data, expected=None, tolerance=0, refused_with=None, choices=None, subsampled=False):
        self.name = name            # also the file name
        self.data = data            # the file's bytes
        self.expected = expected    # (width, height, rgba bytes) when it must decode
        self.tolerance = tolerance  # per channel, in 1/255
        self.refused_with = refused_with  # words the reason must contain when it must be refused
        self.choices = choices or {}  # pixel index: the RGBA tuples it may be instead of the expected one
        self.subsampled = subsampled  # a JPEG with subsampled chroma


def _numbers(seed):
    """A fixed sequence of pseudo-random 32-bit numbers (the same on every run)."""
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state >> 8


# --- PNG -------------------------------------------------------------------------------------------------------

def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def _pack_row(samples, depth):
    """One row of samples (a flat list) as the PNG has it: big-endian 16-bit, or sub-byte packed MSB first."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, bits, filled = bytearray(), 0, 0
    for s in samples:
        bits = (bits << depth) | s
        filled += depth
        if filled == 8:
            out.append(bits)
            bits, filled = 0, 0
    if filled:
        out.append(bits << (8 - filled))
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def encode_png(width, height, colour_type, depth, pixels, palette=None, trns=None, interlaced=False,
               before_data=(), data_cut_to=None):
    """pixels[y][x]: a tuple of samples per pixel (1 grey or index, 2 grey + alpha, 3 RGB, 4 RGBA)."""
    def scanlines(xs, ys):
        return b"".join(b"\0" + _pack_row([s for x in xs for s in pixels[y][x]], depth) for y in ys)
    if interlaced:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, width, dx), range(y0, height, dy)
            if len(xs) and len(ys):
                raw += scanlines(xs, ys)
    else:
        raw = scanlines(range(width), range(height))
    body = _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, int(interlaced)))
    for kind, data in before_data:
        body += _chunk(kind, data)
    if palette is not None:
        body += _chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        body += _chunk(b"tRNS", trns)
    compressed = zlib.compress(raw, 9)[:data_cut_to]
    return b"\x89PNG\r\n\x1a\n" + body + _chunk(b"IDAT", compressed) + _chunk(b"IEND", b"")


def _rgba8(pixel, colour_type, depth, palette=None, alphas=None, key=None):
    """The decoding rules, for one pixel."""
    def eight(s):
        return s >> 8 if depth == 16 else s * (255 // ((1 << depth) - 1))
    if colour_type == 3:
        index = pixel[0]
        alpha = alphas[index] if alphas and index < len(alphas) else 255
        return tuple(palette[index]) + (alpha,)
    if colour_type == 0:
        alpha = 0 if key is not None and pixel[0] == key else 255
        return (eight(pixel[0]),) * 3 + (alpha,)
    if colour_type == 4:
        return (eight(pixel[0]),) * 3 + (eight(pixel[1]),)
    if colour_type == 2:
        alpha = 0 if key is not None and tuple(pixel) == tuple(key) else 255
        return tuple(eight(s) for s in pixel) + (alpha,)
    return tuple(eight(s) for s in pixel)


def png_case(name, width, height, colour_type, depth, interlaced=False, with_key=False, before_data=(), seed=1):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    top = (1 << depth) - 1
    numbers = _numbers(seed)
    palette = alphas = key = trns = None
    if colour_type == 3:
        entries = min(1 << depth, 11)  # fewer entries than indices: the image uses only those it has
        palette = [(next(numbers) & 255, next(numbers) & 255, next(numbers) & 255) for _ in range(entries)]
        alphas = [next(numbers) & 255 for _ in range(entries - 2)] + [0]  # the last entry keeps 255
        trns = bytes(alphas)
        sample = lambda: (next(numbers) % entries,)
    else:
        def sample():
            values = [next(numbers) & top for _ in range(channels)]
            if depth == 16:  # low bytes that make rounding and the high byte differ
                values = [(v & 0xFF00) | (0xFF, 0x80, 0x7F, 0x01)[i % 4] for i, v in enumerate(values)]
            return tuple(values)
    pixels = [[sample() for _ in range(width)] for _ in range(height)]
    if colour_type in (4, 6):  # transparent and nearly transparent pixels keep their colour
        pixels[0][0] = pixels[0][0][:-1] + (0,)
        pixels[0][1] = pixels[0][1][:-1] + (1 if depth == 8 else 0x01FF,)
    if with_key:
        key = pixels[1][2][0] if colour_type == 0 else pixels[1][2]
        pixels[height - 1][width - 1] = pixels[1][2]
        trns = struct.pack(">H", key) if colour_type == 0 else struct.pack(">HHH", *key)
    data = encode_png(width, height, colour_type, depth, pixels, palette, trns, interlaced, before_data)
    rgba = bytes(c for row in pixels for p in row for c in _rgba8(p, colour_type, depth, palette, alphas, key))
    return Case(name, data, (width, height, rgba), PNG_TOLERANCE)


def palette_past_end():
    """4-bit indices into a palette of 3 entries. An index past the palette's end gives opaque black on every
    system (the platform fills the palette up before any decoder sees it, which on its own gives a refusal,
    black or the palette's last entry); never whatever lies past the palette in memory."""
    palette, alphas = [(200, 10, 10), (10, 200, 10), (10, 10, 200)], [128]
    entries = [palette[i] + ((alphas + [255, 255])[i],) for i in range(3)]
    pixels = [[((x + 3 * y) % 16,) for x in range(8)] for y in range(4)]
    data = encode_png(8, 4, 3, 4, pixels, palette, bytes(alphas))
    indices = [i for row in pixels for (i,) in row]
    rgba = bytes(c for i in indices for c in (entries[i] if i < 3 else (0, 0, 0, 255)))
    return Case("palette-past-end.png", data, (8, 4, rgba), PNG_TOLERANCE)


def png_header_only(width, height):
    """A PNG whose header asks for WIDTH x HEIGHT, with a few bytes of image data: refused by its size."""
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            _chunk(b"IDAT", zlib.compress(b"\0" * 64)) + _chunk(b"IEND", b""))


# --- JPEG ------------------------------------------------------------------------------------------------------

def _picture(width, height, seed):
    """Smooth gradients with a little noise: what a texture photo looks like to a JPEG coder."""
    numbers = _numbers(seed)
    return bytes(min(255, max(0, base + (next(numbers) % 9) - 4))
                 for y in range(height) for x in range(width)
                 for base in (x * 255 // width, y * 255 // height, (x + y) * 127 // (width + height) + 64))


def jpeg_case(name, width, height, mode="RGB", exif_orientation=None, seed=3, **save_options):
    from PIL import Image  # only the JPEG cases need PIL (python3-pil)
    picture = Image.frombytes("RGB", (width, height), _picture(width, height, seed)).convert(mode)
    out = io.BytesIO()
    if exif_orientation:
        exif = Image.Exif()
        exif[0x0112] = exif_orientation
        save_options["exif"] = exif.tobytes()
    picture.save(out, "JPEG", quality=90, **save_options)
    data = out.getvalue()
    decoded = Image.open(io.BytesIO(data))  # libjpeg-turbo; PIL does not turn it by its Exif orientation
    if mode == "CMYK":
        return Case(name, data, refused_with="CMYK")
    subsampled = mode == "RGB" and save_options.get("subsampling") != 0
    return Case(name, data, (width, height, decoded.convert("RGBA").tobytes()), JPEG_TOLERANCE,
                subsampled=subsampled)


def jpeg_header_only(width, height):
    """A baseline JPEG frame header asking for WIDTH x HEIGHT, and no image data."""
    sof = struct.pack(">BHHB", 8, height, width, 3) + b"\x01\x22\x00\x02\x11\x01\x03\x11\x01"
    return b"\xff\xd8" + b"\xff\xc0" + struct.pack(">H", len(sof) + 2) + sof + b"\xff\xd9"


# --- The cases -------------------------------------------------------------------------------------------------

def cases():
    gamma_chunks = [(b"gAMA", struct.pack(">I", 100000)),  # gamma 1.0: a gamma-correcting decoder changes pixels
                    (b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000))]
    made = [
        png_case("rgba8.png", 9, 7, 6, 8),
        png_case("rgba16.png", 9, 7, 6, 16),
        png_case("rgb16.png", 5, 4, 2, 16),
        png_case("rgb8-trns.png", 6, 5, 2, 8, with_key=True),
        png_case("rgb16-trns.png", 6, 5, 2, 16, with_key=True),
        png_case("grey16.png", 7, 3, 0, 16),
        png_case("grey4-trns.png", 7, 3, 0, 4, with_key=True),
        png_case("grey1.png", 13, 3, 0, 1),
        png_case("grey-alpha8.png", 5, 5, 4, 8),
        png_case("grey-alpha16.png", 5, 5, 4, 16),
        png_case("palette8-trns.png", 9, 6, 3, 8),
        png_case("palette4-trns.png", 7, 5, 3, 4),
        png_case("palette1.png", 11, 3, 3, 1),
        png_case("interlaced-rgba8.png", 13, 11, 6, 8, interlaced=True),
        png_case("interlaced-palette2.png", 11, 9, 3, 2, interlaced=True),
        png_case("interlaced-rgba16.png", 10, 9, 6, 16, interlaced=True),
        png_case("gamma-rgba8.png", 8, 4, 6, 8, before_data=gamma_chunks),
        png_case("wide-rgba8.png", 4100, 3, 6, 8),  # wider than the tiles the decoders copy in
        png_case("wide-palette1.png", 4100, 2, 3, 1),
        jpeg_case("baseline-420.jpg", 33, 17),
        jpeg_case("baseline-444.jpg", 16, 16, subsampling=0),
        jpeg_case("progressive.jpg", 24, 20, progressive=True),
        jpeg_case("grey.jpg", 17, 9, mode="L"),
        # Turned by its Exif orientation, the picture would be 9 x 17: the decoders take the pixels as stored.
        jpeg_case("exif-turned.jpg", 17, 9, exif_orientation=6),
        jpeg_case("cmyk.jpg", 8, 8, mode="CMYK"),
        Case("wide.png", png_header_only(16385, 2), refused_with="too large"),
        Case("huge.png", png_header_only(65535, 65535), refused_with="too large"),
        Case("huge.jpg", jpeg_header_only(65500, 65500), refused_with="too large"),
    ]
    made.append(palette_past_end())
    whole = made[0].data
    made.append(Case("truncated.png", whole[:len(whole) - 30], refused_with="PNG"))  # cut inside IDAT
    pixels = [[(x, y, 7, 255) for x in range(64)] for y in range(64)]
    made.append(Case("short-data.png", encode_png(64, 64, 6, 8, pixels, data_cut_to=40), refused_with="PNG"))
    made.append(Case("no-frame.jpg", b"\xff\xd8\xff\xe0\x00\x04ab\xff\xda\x00\x02", refused_with="no frame header"))
    # What one system's decoder takes and another's does not is refused on all by the header.
    baseline = next(c for c in made if c.name == "baseline-444.jpg").data
    frame = baseline.index(b"\xff\xc0")
    arithmetic = baseline[:frame] + b"\xff\xc9" + baseline[frame + 2:]  # libjpeg-turbo alone decodes it
    made.append(Case("arithmetic.jpg", arithmetic, refused_with="arithmetic-coded"))
    made.append(Case("no-palette.png", encode_png(4, 2, 3, 8, [[(0,)] * 4] * 2), refused_with="without its palette"))
    return made


# --- Checking a decoder's output -------------------------------------------------------------------------------

def parse_output(text):
    """The test program's lines: "NAME ok WIDTH HEIGHT HEX" or "NAME refused REASON"."""
    results = {}
    for line in text.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in ("ok", "refused"):
            results[parts[0]] = (parts[1], parts[2])
    return results


def check(case, result, wic=False):
    """(passed, message) for one case's result from parse_output (None when the program gave none)."""
    if result is None:
        return False, f"{case.name}: no result"
    outcome, rest = result
    if case.refused_with is not None:
        if outcome != "refused":
            return False, f"{case.name}: decoded, but should be refused"
        fine = case.refused_with in rest and rest.split(":")[0] in ("PNG", "JPEG")
        return fine, f"{case.name}: refused: {rest}"
    if outcome != "ok":
        return False, f"{case.name}: refused: {rest}"
    width, height, hex_pixels = rest.split(" ")
    want_width, want_height, want = case.expected
    if (int(width), int(height)) != (want_width, want_height):
        return False, f"{case.name}: {width} x {height}, wanted {want_width} x {want_height}"
    got = bytes.fromhex(hex_pixels)
    if len(got) != len(want):
        return False, f"{case.name}: {len(got)} bytes of pixels, wanted {len(want)}"
    worst, where, colour_total = 0, 0, 0
    for i, (a, b) in enumerate(zip(got, want)):
        pixel = i // 4
        if pixel in case.choices and tuple(got[4 * pixel:4 * pixel + 4]) in case.choices[pixel]:
            continue
        colour_total += abs(a - b) if i % 4 != 3 else 0
        if abs(a - b) > worst:
            worst, where = abs(a - b), i
    mean = colour_total / (want_width * want_height * 3)
    pixel = where // 4
    detail = (f"largest difference {worst}/255 (pixel {pixel % want_width},{pixel // want_width} channel "
              f"{where % 4}: {got[where]}, wanted {want[where]}), mean {mean:.2f}" if worst else "identical")
    if wic and case.subsampled:
        return worst <= WIC_SUBSAMPLED_TOLERANCE and mean <= WIC_SUBSAMPLED_MEAN, f"{case.name} (WIC): {detail}"
    return worst <= case.tolerance, f"{case.name}: {detail}"


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        import os
        for case in cases():
            with open(os.path.join(argv[2], case.name), "wb") as out:
                out.write(case.data)
        print(" ".join(case.name for case in cases()))
        return 0
    if len(argv) in (3, 4) and argv[1] == "check" and argv[3:] in ([], ["--wic"]):
        with open(argv[2], encoding="utf-8", errors="replace") as f:
            results = parse_output(f.read())
        failures = 0
        for case in cases():
            passed, message = check(case, results.get(case.name), wic=argv[3:] == ["--wic"])
            print(("  ok: " if passed else "  FAILED: ") + message)
            failures += not passed
        return 1 if failures else 0
    if len(argv) == 4 and argv[1] == "run":
        import os
        import subprocess
        names = [case.name for case in cases()]
        for case in cases():
            with open(os.path.join(argv[3], case.name), "wb") as out:
                out.write(case.data)
        result = subprocess.run([argv[2]] + names, cwd=argv[3], capture_output=True, text=True, timeout=60)
        results = parse_output(result.stdout)
        failures = result.returncode != 0
        for case in cases():
            passed, message = check(case, results.get(case.name))
            print(("  ok: " if passed else "  FAILED: ") + message)
            failures += not passed
        return 1 if failures else 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
