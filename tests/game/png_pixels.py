#!/usr/bin/env python3
"""Reads the pixels of 8-bit PNG files (what the runner writes) and checks
them against a list of expected colours.

    png_pixels.py dump FILE            prints the image as hex RGBA rows
    png_pixels.py check SPEC [DIR]     checks SPEC's lines; DIR replaces {dir}

A SPEC line (blank lines and lines starting with '#' are skipped):

    PATH size W H                  the image is W x H
    PATH X Y COLOUR                the pixel at (X, Y) has COLOUR
    PATH X1..X2 Y1..Y2 COLOUR      every pixel of the inclusive ranges has it

COLOUR is RRGGBB (alpha not compared) or RRGGBBAA, in hex. Coordinates are
pixels from the top-left corner.
"""
import struct
import sys
import zlib


def read_png(path):
    """(width, height, rows): rows of (r, g, b, a) tuples, top first."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG file" % path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    channels = {6: 4, 2: 3, 0: 1, 4: 2}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError("%s: only 8-bit, non-interlaced grey, RGB and RGBA images are read" % path)
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 0xFF
        previous = line
        pixels = []
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if channels == 4:
                pixels.append(tuple(px))
            elif channels == 3:
                pixels.append((px[0], px[1], px[2], 255))
            elif channels == 2:
                pixels.append((px[0], px[0], px[0], px[1]))
            else:
                pixels.append((px[0], px[0], px[0], 255))
        rows.append(pixels)
    return width, height, rows


def span(text):
    if ".." in text:
        a, b = text.split("..")
        return range(int(a), int(b) + 1)
    return range(int(text), int(text) + 1)


def check(spec, folder):
    """The problems found, as texts."""
    problems, images = [], {}
    with open(spec, encoding="utf-8") as f:
        lines = [l.split() for l in f if l.strip() and not l.lstrip().startswith("#")]
    for fields in lines:
        path = fields[0].replace("{dir}", folder)
        if path not in images:
            try:
                images[path] = read_png(path)
            except (OSError, ValueError) as e:
                problems.append(str(e))
                images[path] = None
        image = images[path]
        if image is None:
            continue
        width, height, rows = image
        if fields[1] == "size":
            if (width, height) != (int(fields[2]), int(fields[3])):
                problems.append("%s: size %dx%d, expected %sx%s" % (fields[0], width, height, fields[2], fields[3]))
            continue
        want = fields[3]
        colour = tuple(int(want[i:i + 2], 16) for i in range(0, len(want), 2))
        for y in span(fields[2]):
            for x in span(fields[1]):
                if not (0 <= x < width and 0 <= y < height):
                    problems.append("%s: (%d, %d) lies outside the %dx%d image" % (fields[0], x, y, width, height))
                    continue
                got = rows[y][x][:len(colour)]
                if got != colour:
                    problems.append("%s: pixel (%d, %d) is %s, expected %s" %
                                    (fields[0], x, y, "".join("%02X" % c for c in rows[y][x]), want.upper()))
    return problems


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "dump":
        width, height, rows = read_png(sys.argv[2])
        print("%d x %d" % (width, height))
        for row in rows:
            print(" ".join("%02X%02X%02X%02X" % p for p in row))
        return 0
    if len(sys.argv) >= 3 and sys.argv[1] == "check":
        problems = check(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else ".")
        for p in problems:
            print(p)
        return 1 if problems else 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
