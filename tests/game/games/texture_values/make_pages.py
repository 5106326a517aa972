#!/usr/bin/env python3
"""Writes the images of this test game (run once; the files are kept).

small.png: a 128 x 64 page, blue, with the background's image at (64, 32),
30 x 20, in red. frame0.png, frame1.png: the sprite's two 4 x 4 frames, red
and lime.
"""
import struct
import zlib


def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))


def png(width, height, pixel):
    rows = [b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height)]
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def inside(x, y, left, top, w, h):
    return left <= x < left + w and top <= y < top + h


BLUE, RED, LIME = (0, 0, 255, 255), (255, 0, 0, 255), (0, 255, 0, 255)


with open("small.png", "wb") as f:
    f.write(png(128, 64, lambda x, y: RED if inside(x, y, 64, 32, 30, 20) else BLUE))
with open("frame0.png", "wb") as f:
    f.write(png(4, 4, lambda x, y: RED))
with open("frame1.png", "wb") as f:
    f.write(png(4, 4, lambda x, y: LIME))
