#!/usr/bin/env python3
"""Draws the 14 particle shapes (white, coverage in alpha, 64 x 64) as PNG
files and writes ParticleShapes_Data.cpp with their bytes.

    tools/particles/make_shapes.py Files/Graphics_API/ParticleShapes
"""
import math
import os
import struct
import sys
import zlib

N = 64
C = (N - 1) / 2.0
NAMES = ["pixel", "disk", "square", "line", "star", "circle", "ring", "sphere",
         "flare", "spark", "explosion", "cloud", "smoke", "snow"]


def clamp(a):
    return 0.0 if a < 0 else 1.0 if a > 1 else a


def smooth_edge(d, edge, soft=1.0):
    """Coverage of a point d from the centre of a shape reaching to edge."""
    return clamp((edge - d) / soft + 0.5)


def polar(x, y):
    dx, dy = x - C, y - C
    return math.hypot(dx, dy), math.atan2(dy, dx)


# Value noise from a fixed hash, so the images never change.
def hash2(ix, iy, seed):
    h = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def noise(x, y, scale, seed):
    fx, fy = x / scale, y / scale
    ix, iy = int(math.floor(fx)), int(math.floor(fy))
    tx, ty = fx - ix, fy - iy
    tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
    a = hash2(ix, iy, seed) + (hash2(ix + 1, iy, seed) - hash2(ix, iy, seed)) * tx
    b = hash2(ix, iy + 1, seed) + (hash2(ix + 1, iy + 1, seed) - hash2(ix, iy + 1, seed)) * tx
    return a + (b - a) * ty


def fractal(x, y, seed):
    return (noise(x, y, 16, seed) * 0.5 + noise(x, y, 8, seed + 1) * 0.3 + noise(x, y, 4, seed + 2) * 0.2)


def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy))
    return math.hypot(px - ax - t * vx, py - ay - t * vy)


def star_inside(x, y, points, outer, inner):
    r, a = polar(x, y)
    step = math.pi / points
    k = (a + math.pi / 2) % (2 * step)
    # Edge of the star between an outer and an inner corner, by angle.
    t = abs(k - step) / step
    edge_r = inner + (outer - inner) * t ** 2.2
    return smooth_edge(r, edge_r)


SNOW_ARMS = []
for k in range(6):
    a = k * math.pi / 3
    ex, ey = C + 29 * math.cos(a), C + 29 * math.sin(a)
    SNOW_ARMS.append((C, C, ex, ey))
    for along, length in ((0.45, 9), (0.72, 6)):
        bx, by = C + 29 * along * math.cos(a), C + 29 * along * math.sin(a)
        for side in (-1, 1):
            b = a + side * math.pi / 4
            SNOW_ARMS.append((bx, by, bx + length * math.cos(b), by + length * math.sin(b)))


def alpha(shape, x, y):
    r, _ = polar(x, y)
    if shape == "pixel":
        return 1.0 if 30 <= x <= 33 and 30 <= y <= 33 else 0.0
    if shape == "disk":
        return smooth_edge(r, 30.5)
    if shape == "square":
        return 1.0
    if shape == "line":
        return smooth_edge(abs(y - C), 2.0) * smooth_edge(abs(x - C), 31.5)
    if shape == "star":
        return star_inside(x, y, 5, 31.0, 12.0)
    if shape == "circle":
        return smooth_edge(abs(r - 29.0), 1.5)
    if shape == "ring":
        return math.exp(-((r - 24.0) / 4.0) ** 2) * smooth_edge(r, 31.5)
    if shape == "sphere":
        return clamp(1.0 - (r / 31.5) ** 2) ** 0.8
    if shape == "flare":
        core = clamp(1.0 - r / 31.5) ** 3
        rays = max(math.exp(-(abs(x - C) / 1.2) ** 2), math.exp(-(abs(y - C) / 1.2) ** 2)) * clamp(1.0 - r / 31.5)
        return clamp(core + 0.6 * rays)
    if shape == "spark":
        d1, d2 = abs((x - C) - (y - C)) / math.sqrt(2), abs((x - C) + (y - C)) / math.sqrt(2)
        rays = max(math.exp(-(min(abs(x - C), abs(y - C)) / 1.5) ** 2) * clamp(1.0 - r / 31.5),
                   0.5 * math.exp(-(min(d1, d2) / 1.0) ** 2) * clamp(1.0 - r / 22.0))
        return clamp(rays + clamp(1.0 - r / 8.0) ** 2)
    if shape == "explosion":
        n = fractal(x, y, 11)
        return clamp((1.0 - r / 31.5) * (0.55 + 0.9 * n)) ** 0.9
    if shape == "cloud":
        n = fractal(x * 0.8, y * 1.2, 23)
        return clamp((1.0 - (r / 31.5) ** 1.5) * (0.3 + 0.8 * n))
    if shape == "smoke":
        n = fractal(x, y, 37)
        return clamp((1.0 - r / 31.5) * (1.4 * n - 0.15)) * 0.85
    if shape == "snow":
        d = min(seg_dist(x, y, *arm) for arm in SNOW_ARMS)
        return smooth_edge(d, 1.6) * smooth_edge(r, 31.5)
    raise ValueError(shape)


def png(shape):
    rows = bytearray()
    for y in range(N):
        rows.append(0)
        for x in range(N):
            rows += bytes((255, 255, 255, int(round(alpha(shape, x, y) * 255))))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = ["// Made by tools/particles/make_shapes.py; do not edit. The images are the",
             "// PNG files beside this file.",
             '#include "Graphics_API/ParticleShapes/ParticleShapes.h"', ""]
    for i, name in enumerate(NAMES):
        data = png(name)
        with open(os.path.join(out, "%02d_%s.png" % (i, name)), "wb") as f:
            f.write(data)
        lines.append("static const u8 k%s[%d] = {" % (name.capitalize(), len(data)))
        for k in range(0, len(data), 20):
            lines.append("    " + ", ".join(str(b) for b in data[k:k + 20]) + ",")
        lines.append("};")
    lines.append("")
    lines.append("const ParticleShapeImage kParticleShapeImages[kParticleShapeCount] = {")
    for name in NAMES:
        lines.append("    {k%s, (int)sizeof k%s}," % (name.capitalize(), name.capitalize()))
    lines.append("};")
    with open(os.path.join(out, "ParticleShapes_Data.cpp"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
