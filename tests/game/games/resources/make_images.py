#!/usr/bin/env python3
"""Writes the images of this test game (run once; the files are kept): a
256 x 128 frame whose opaque part is a 200 x 100 green block in the middle,
an 8 x 8 blue square and, bundled beside the game, a 24 x 12 blue image."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pngfile import write_png  # noqa: E402

write_png("wide.png", 256, 128,
          lambda x, y: (0, 255, 0, 255) if 28 <= x < 228 and 14 <= y < 114 else (0, 0, 0, 0))
write_png("blue.png", 8, 8, lambda x, y: (0, 0, 255, 255))
write_png(os.path.join("bundle", "blue.png"), 24, 12, lambda x, y: (0, 0, 255, 255))
