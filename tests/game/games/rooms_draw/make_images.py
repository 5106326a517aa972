#!/usr/bin/env python3
"""Writes the images of this test game (run once; the files are kept): 16 x 16
squares of flat colours, an 8 x 8 blue square and a stripe whose only
opaque column is the first."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pngfile import write_png  # noqa: E402

write_png("red.png", 16, 16, lambda x, y: (255, 0, 0, 255))
write_png("green.png", 16, 16, lambda x, y: (0, 255, 0, 255))
write_png("white.png", 16, 16, lambda x, y: (255, 255, 255, 255))
write_png("blue.png", 8, 8, lambda x, y: (0, 0, 255, 255))
write_png("stripe.png", 8, 8, lambda x, y: (255, 255, 0, 255) if x == 0 else (0, 0, 0, 0))
