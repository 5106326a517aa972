#!/usr/bin/env python3
"""Pixel checks of PNG files a game test's command wrote:

    pixels.py SPEC WORK

checks the lines of SPEC against the files under WORK (a game test's CHECK
command). One line each, paths relative to WORK; blank lines and lines
starting with '#' are skipped:

    PATH size WIDTH HEIGHT      the image's size
    PATH X Y RRGGBBAA           the pixel at (X, Y), exactly
    PATH X1..X2 Y1..Y2 RRGGBBAA every pixel of the inclusive ranges (either
                                may be a single number; X1..X2/S takes
                                every S-th from X1)
    PATH X Y !RRGGBBAA          any colour but that one (ranges as above)
    PATH absent                 no such file

Reads 8-bit RGB and RGBA PNGs without interlace (what the runner and the
tools write).
"""
import os
import sys
import zlib

# The faults one line of the rules reports one by one.
REPORTED_PER_LINE = 20


def read_png(path):
    """(width, height, rows of RGBA bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG")
    at, idat, width, height, kind = 8, b"", 0, 0, 6
    while at + 8 <= len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        tag, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if tag == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, kind, interlace = body[8], body[9], body[12]
            if depth != 8 or kind not in (2, 6) or interlace != 0:
                raise ValueError("only 8-bit RGB or RGBA without interlace is read")
        elif tag == b"IDAT":
            idat += body
        at += 12 + length
    step = 4 if kind == 6 else 3
    raw, stride = zlib.decompress(idat), width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind_of_filter, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + a) & 255
            elif kind_of_filter == 2:
                line[i] = (line[i] + b) & 255
            elif kind_of_filter == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind_of_filter == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        if step == 3:
            line = bytearray(sum(([line[i], line[i + 1], line[i + 2], 255] for i in range(0, stride, 3)), []))
        rows.append(bytes(line))
    return width, height, rows


def check(rules, work):
    """The faults the lines of the rules file find in the files under work."""
    problems, images = [], {}
    with open(rules, encoding="utf-8") as f:
        lines = [l.split() for l in f if l.strip() and not l.startswith("#")]
    for parts in lines:
        name, path = parts[0], os.path.join(work, parts[0])
        if parts[1:] == ["absent"]:
            if os.path.exists(path):
                problems.append("%s should not exist" % name)
            continue
        if path not in images:
            try:
                images[path] = read_png(path)
            except (OSError, ValueError) as e:
                problems.append("cannot read %s: %s" % (name, e))
                images[path] = None
        if images[path] is None:
            continue
        width, height, rows = images[path]
        if parts[1] == "size":
            if (width, height) != (int(parts[2]), int(parts[3])):
                problems.append("%s is %d x %d, expected %s x %s" % (name, width, height, parts[2], parts[3]))
            continue
        want, found = parts[3].upper(), []
        for y in span(parts[2]):
            for x in span(parts[1]):
                if not (0 <= x < width and 0 <= y < height):
                    found.append("%s has no pixel (%d, %d)" % (name, x, y))
                    continue
                got = rows[y][x * 4:x * 4 + 4].hex().upper()
                if want.startswith("!") and got == want[1:]:
                    found.append("%s pixel (%d, %d) is %s, expected another colour" % (name, x, y, got))
                elif not want.startswith("!") and got != want:
                    found.append("%s pixel (%d, %d) is %s, expected %s" % (name, x, y, got, want))
        # A range of a whole window may fail everywhere: its first faults
        # and their count.
        problems += found[:REPORTED_PER_LINE]
        if len(found) > REPORTED_PER_LINE:
            problems.append("%s: %d more pixels of '%s' are wrong" % (name, len(found) - REPORTED_PER_LINE,
                                                                     " ".join(parts[1:])))
    return problems


def span(text):
    """The numbers of "N", of the inclusive range "N1..N2", or of every S-th
    of it from N1, "N1..N2/S"."""
    text, _, step = text.partition("/")
    first, _, last = text.partition("..")
    return range(int(first), int(last or first) + 1, int(step or 1))


if __name__ == "__main__":
    faults = check(sys.argv[1], sys.argv[2])
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
