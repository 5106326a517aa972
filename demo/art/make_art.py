#!/usr/bin/env python3
"""Draws the demo's images (run once; the PNG files are kept): the splash
the runner shows while the game starts, the ship, a spinning coin strip,
the sky the room's background layer tiles across, the bricks its tiles
come from, and the drop each water particle is drawn with."""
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


def coin_strip(x, y):
    # Four 16 x 16 frames of a coin turning: an ellipse narrowing and widening.
    frame, fx = divmod(x, 16)
    half = [7.5, 5, 2, 5][frame]
    dx, dy = (fx - 7.5) / half, (y - 7.5) / 7.5
    d = dx * dx + dy * dy
    if d > 1:
        return (0, 0, 0, 0)
    return (250, 210, 60, 255) if d < 0.6 else (200, 140, 30, 255)


def sky(x, y):
    # 64 x 360: night blue to dusk orange downwards, a few stars above.
    t = y / 359
    star = (x * 7 + y * 13) % 251 == 0 and y < 200
    if star:
        return (255, 255, 230, 255)
    return (int(32 + 160 * t), int(24 + 70 * t), int(80 - 20 * t), 255)


def bricks(x, y):
    # Two 32 x 32 tiles side by side: red bricks and grey stone.
    tile, tx = divmod(x, 32)
    row = y // 8
    mortar = y % 8 == 7 or (tx + (row % 2) * 8) % 16 == 15
    if mortar:
        return (90, 80, 70, 255)
    return (170, 70, 50, 255) if tile == 0 else (120, 120, 130, 255)


write_png("coin.png", 64, 16, coin_strip)
write_png("sky.png", 64, 360, sky)
write_png("bricks.png", 64, 32, bricks)


def drop(x, y):
    # 8 x 8: a white disc, softer towards its edge (particles tint it).
    d = ((x - 3.5) ** 2 + (y - 3.5) ** 2) ** 0.5 / 4
    return (255, 255, 255, 0 if d > 1 else int(255 * min(1.0, 1.6 * (1 - d))))


write_png("drop.png", 8, 8, drop)


def walker(x, y):
    # The walker's atlas page (walker.atlas names the regions): a body, a
    # head, a leg, an arm and the night skin's body, each filled with its
    # colour.
    parts = [((0, 0, 10, 16), (60, 120, 200)), ((12, 0, 10, 10), (240, 200, 160)),
             ((24, 0, 4, 12), (50, 60, 90)), ((28, 0, 4, 10), (240, 200, 160)),
             ((34, 0, 10, 16), (110, 50, 140))]
    for (px, py, w, h), rgb in parts:
        if px <= x < px + w and py <= y < py + h:
            return rgb + (255,)
    return (0, 0, 0, 0)


write_png("walker.png", 48, 16, walker)


def sword(x, y):
    # 20 x 4: a brown hilt on the left, a steel blade with a lighter edge.
    if x < 5:
        return (120, 80, 40, 255)
    if x == 5:
        return (200, 170, 60, 255)
    return (230, 235, 245, 255) if y == 1 else (170, 175, 190, 255)


write_png("sword.png", 20, 4, sword)
