#!/usr/bin/env python3
"""Writes the fonts test's images: the glyph image (opaque white) and two
10 x 10 sprite frames, opaque in columns 3..6 and 1..6."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pngfile import write_png  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "glyphs.png"), 32, 16, lambda x, y: (255, 255, 255, 255))
for name, left in (("two0.png", 3), ("two1.png", 1)):
    write_png(os.path.join(here, name), 10, 10, lambda x, y, l=left: (255, 255, 255, 255) if l <= x <= 6 else (0, 0, 0, 0))
