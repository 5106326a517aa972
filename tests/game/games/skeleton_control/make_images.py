#!/usr/bin/env python3
"""Writes the images: sk.png, the skeleton's atlas page (64 x 32: the red
region "body" on the left, the blue region "blue" on the right), and
sword.png, a 16 x 4 green sprite frame."""
import os
import struct
import zlib


def png(width, height, rgba):
    rows = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


here = os.path.dirname(os.path.abspath(__file__))
row = bytes([255, 0, 0, 255]) * 32 + bytes([0, 0, 255, 255]) * 32
with open(os.path.join(here, "sk.png"), "wb") as f:
    f.write(png(64, 32, row * 32))
with open(os.path.join(here, "sword.png"), "wb") as f:
    f.write(png(16, 4, bytes([0, 255, 0, 255]) * 16 * 4))
