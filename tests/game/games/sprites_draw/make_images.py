#!/usr/bin/env python3
"""Writes the images of this test game (run once; the files are kept): 8 x 8
squares of flat colours, a stripe whose only opaque column is the first, and
a 16 x 8 two-colour background."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pngfile import write_png  # noqa: E402

for name, rgba in {"red": (255, 0, 0, 255), "green": (0, 255, 0, 255), "blue": (0, 0, 255, 255),
                   "yellow": (255, 255, 0, 255), "cyan": (0, 255, 255, 255), "magenta": (255, 0, 255, 255),
                   "white": (255, 255, 255, 255)}.items():
    write_png(name + ".png", 8, 8, lambda x, y, c=rgba: c)
write_png("stripe.png", 8, 8, lambda x, y: (255, 255, 255, 255) if x == 0 else (0, 0, 0, 0))
write_png("halves.png", 16, 8, lambda x, y: (255, 128, 0, 255) if x < 8 else (128, 0, 255, 255))
