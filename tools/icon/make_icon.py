#!/usr/bin/env python3
"""Draws Point Lights' icon: the scene seen from above, nine boxes in a 3 x 3 grid lit by the demo's six
coloured point lights on their ring, on a dark rounded square. One drawing, written as
  OUT/point_lights.png    256 x 256 (the Linux desktop entry, the page's favicon)
  OUT/point_lights.ico    16, 32, 48 and 256 (the Windows resource)
  INC                     32 and 48 as RGBA words, for the Linux window (glfwSetWindowIcon)
Usage: make_icon.py OUT INC   (the tree's are assets/icon and platform/os/window_icon.inc; a test draws them
                              again and compares)
"""
import math
import os
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 3  # per axis, per pixel
# The rig's six light colours, 60 degrees apart, as the demo's light_rig.cpp sets them (scaled to 0..1).
LIGHTS = [(1, 0, 1), (1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (0, 1, 1)]
RING = 0.36        # the lights' ring radius, in units of the icon's side
BOX = 0.15         # a box's side
PITCH = 0.2        # box centre to box centre
CORNER = 0.16      # the background's corner radius
DOT = 0.04         # a light's disc radius


def inside_rounded_square(x, y):
    dx = max(abs(x - 0.5) - (0.5 - CORNER), 0.0)
    dy = max(abs(y - 0.5) - (0.5 - CORNER), 0.0)
    return dx * dx + dy * dy <= CORNER * CORNER


def light_positions():
    return [(0.5 + RING * math.sin(k * math.pi / 3 + 0.3), 0.5 + RING * math.cos(k * math.pi / 3 + 0.3))
            for k in range(len(LIGHTS))]


def shade(x, y, lights):
    """Straight (not premultiplied) RGBA in 0..1 at a point of the unit square."""
    if not inside_rounded_square(x, y):
        return (0.0, 0.0, 0.0, 0.0)
    for (lx, ly), colour in zip(lights, LIGHTS):
        d = math.hypot(x - lx, y - ly)
        if d < DOT:
            return (min(1.0, colour[0] + 0.6), min(1.0, colour[1] + 0.6), min(1.0, colour[2] + 0.6), 1.0)
    on_box = False
    for row in (-1, 0, 1):
        for column in (-1, 0, 1):
            if abs(x - 0.5 - column * PITCH) <= BOX / 2 and abs(y - 0.5 - row * PITCH) <= BOX / 2:
                on_box = True
    # Each light falls off with distance as the demo's attenuation does, on the boxes more than the floor.
    strength = 0.010 if on_box else 0.0025
    base = 0.10 if on_box else 0.045
    r = g = b = base
    for (lx, ly), colour in zip(lights, LIGHTS):
        d2 = (x - lx) ** 2 + (y - ly) ** 2
        f = strength / (0.004 + d2)
        r += colour[0] * f
        g += colour[1] * f
        b += colour[2] * f
    return (min(r, 1.0), min(g, 1.0), min(b, 1.0), 1.0)


def draw():
    """SIZE x SIZE RGBA rows, supersampled; alpha-weighted so the rounded edge blends."""
    lights = light_positions()
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = shade((px + (sx + 0.5) / SAMPLES) / SIZE, (py + (sy + 0.5) / SAMPLES) / SIZE,
                                       lights)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            row.append(acc)
        rows.append(row)
    return rows


def scaled(rows, size):
    """A box filter of the drawing down to size x size, as 8-bit RGBA tuples (where size does not divide
    SIZE, the boxes differ by a pixel)."""
    out = []
    for y in range(size):
        line = []
        y0, y1 = y * SIZE // size, (y + 1) * SIZE // size
        for x in range(size):
            x0, x1 = x * SIZE // size, (x + 1) * SIZE // size
            acc = [0.0, 0.0, 0.0, 0.0]
            for yy in range(y0, y1):
                for xx in range(x0, x1):
                    for i in range(4):
                        acc[i] += rows[yy][xx][i]
            alpha = acc[3]
            if alpha == 0:
                line.append((0, 0, 0, 0))
                continue
            line.append(tuple(round(min(1.0, acc[i] / alpha) * 255) for i in range(3))
                        + (round(alpha / ((x1 - x0) * (y1 - y0) * SAMPLES * SAMPLES) * 255),))
        out.append(line)
    return out


def png(pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    size = len(pixels)
    raw = b"".join(b"\0" + bytes(c for p in line for c in p) for line in pixels)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """An icon file of PNG-coded entries (read by Windows Vista and later, and by Wine)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory, data = b"", b""
    for size, blob in images:
        side = 0 if size == 256 else size  # 0 means 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + directory + data


def window_icon_source(images):
    lines = ["// Drawn by tools/icon/make_icon.py: the window's icon, each pixel 0xRRGGBBAA. Do not edit."]
    for size, pixels in images:
        lines.append(f"constexpr unsigned kWindowIcon{size}[{size * size}] = {{")
        words = [f"0x{r:02x}{g:02x}{b:02x}{a:02x}u," for line in pixels for (r, g, b, a) in line]
        for i in range(0, len(words), 8):
            lines.append("    " + " ".join(words[i:i + 8]))
        lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    out, inc = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    rows = draw()
    sizes = {size: scaled(rows, size) for size in (16, 32, 48, 256)}
    with open(os.path.join(out, "point_lights.png"), "wb") as f:
        f.write(png(sizes[256]))
    with open(os.path.join(out, "point_lights.ico"), "wb") as f:
        f.write(ico([(size, png(sizes[size])) for size in (16, 32, 48, 256)]))
    with open(inc, "w") as f:
        f.write(window_icon_source([(32, sizes[32]), (48, sizes[48])]))


if __name__ == "__main__":
    main()
