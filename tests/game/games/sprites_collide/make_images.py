#!/usr/bin/env python3
"""Writes the images of this test game (run once; the files are kept)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pngfile import write_png  # noqa: E402


def write(name, width, height, solid):
    """White where solid, else transparent."""
    write_png(name, width, height, lambda x, y: (255, 255, 255, 255) if solid(x, y) else (0, 0, 0, 0))


# A 16 x 16 ring two pixels thick: its box is the whole frame, its middle empty.
write("ring.png", 16, 16, lambda x, y: x < 2 or y < 2 or x > 13 or y > 13)
# 9 x 2: pixels 0 and 8 of the first row.
write("nine.png", 9, 2, lambda x, y: y == 0 and x in (0, 8))
# Two 4 x 4 frames, one pixel each, sharing one mask.
write("two0.png", 4, 4, lambda x, y: (x, y) == (0, 0))
write("two1.png", 4, 4, lambda x, y: (x, y) == (3, 3))
# A solid 2 x 2 dot (no mask).
write("dot.png", 2, 2, lambda x, y: True)
# 16 x 16, opaque from (2, 3) to (13, 11).
write("box.png", 16, 16, lambda x, y: 2 <= x <= 13 and 3 <= y <= 11)
