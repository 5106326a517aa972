#!/usr/bin/env python3
"""Writes the page images of this test game (run once; the files are kept).

Each PNG is written by hand (zlib, filter 0) so its colour type, depth and
chunks are exactly what the test needs.
"""
import struct
import zlib


def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))


def png(width, height, colour_type, depth, rows, extra=b""):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
            + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


# 2 x 2 RGBA.
write("rgba.png", png(2, 2, 6, 8, [[10, 20, 30, 40, 50, 60, 70, 80], [90, 100, 110, 120, 130, 140, 150, 160]]))
# 2 x 1 grey.
write("grey.png", png(2, 1, 0, 8, [[0x40, 0xC0]]))
# 2 x 1 palette, index 0 half transparent through tRNS.
write("palette.png", png(2, 1, 3, 8, [[0, 1]], chunk(b"PLTE", bytes([255, 0, 0, 0, 0, 255])) + chunk(b"tRNS", bytes([0x80]))))
# 2 x 1 RGBA for the 4-4-4-4 page.
write("nibbles.png", png(2, 1, 6, 8, [[0x12, 0x34, 0x56, 0x78, 0xFF, 0x00, 0xA0, 0x0F]]))
# 5 x 3 RGBA for halving: red 0 1 4 5 9 / 1 1 4 6 9 / 7 7 7 7 7.
reds = [[0, 1, 4, 5, 9], [1, 1, 4, 6, 9], [7, 7, 7, 7, 7]]
write("odd.png", png(5, 3, 6, 8, [sum(([r, 0, 0, 255] for r in row), []) for row in reds]))
# Starts like a PNG and is not one.
write("bad.png", b"\x89PNG" + bytes(range(40)))
# An image with a transparent margin: 6 x 5, opaque 3 x 2 at (2, 1).
rows = []
for y in range(5):
    row = []
    for x in range(6):
        row += [200, 100, 50, 255] if 2 <= x < 5 and 1 <= y < 3 else [0, 0, 0, 0]
    rows.append(row)
write("ship.png", png(6, 5, 6, 8, rows))
