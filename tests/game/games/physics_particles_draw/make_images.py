#!/usr/bin/env python3
"""Writes the image of this test game (run once; the file is kept): an
8 x 8 white square."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pngfile import write_png  # noqa: E402

write_png("dot.png", 8, 8, lambda x, y: (255, 255, 255, 255))
