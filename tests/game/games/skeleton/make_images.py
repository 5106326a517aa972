#!/usr/bin/env python3
"""Writes sk.png: the skeleton's atlas page, 32 x 32 opaque red."""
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
with open(os.path.join(here, "sk.png"), "wb") as f:
    f.write(png(32, 32, bytes([255, 0, 0, 255]) * 32 * 32))
