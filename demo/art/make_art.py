#!/usr/bin/env python3
"""Draws the demo's images (run once; the PNG files are kept): the splash
the runner shows while the game starts, and a ship packed onto the demo's
texture page."""
import math
import struct
import zlib


def write_png(name, width, height, pixel):
    rows = b"".join(b"\x00" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def splash(x, y):
    # A ring on a dark field, brighter towards its middle.
    dx, dy = x - 127.5, y - 95.5
    d = math.hypot(dx, dy)
    ring = max(0.0, 1.0 - abs(d - 60) / 14)
    glow = 0.15 + 0.85 * ring
    return (int(40 + 180 * glow), int(30 + 140 * glow), int(60 + 60 * ring), 255)


def ship(x, y):
    # A small arrow pointing right, inside a transparent margin.
    cx, cy = x - 4, y - 16
    inside = 0 <= cx <= 22 and abs(cy) <= 10 - cx * 10 / 22
    return (230, 200, 90, 255) if inside else (0, 0, 0, 0)


write_png("../splash.png", 256, 192, splash)
write_png("ship.png", 32, 32, ship)
