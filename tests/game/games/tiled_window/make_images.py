#!/usr/bin/env python3
"""Writes the images of this test game (run once; the files are kept): a
1 x 1 red image, a 1 x 1 white one and a 2 x 2 image of four colours (red,
green / blue, white)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pngfile import write_png  # noqa: E402

write_png("one.png", 1, 1, lambda x, y: (255, 0, 0, 255))
write_png("white.png", 1, 1, lambda x, y: (255, 255, 255, 255))
write_png("four.png", 2, 2, lambda x, y: [[(255, 0, 0, 255), (0, 255, 0, 255)],
                                          [(0, 0, 255, 255), (255, 255, 255, 255)]][y][x])
