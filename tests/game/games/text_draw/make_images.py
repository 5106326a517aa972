#!/usr/bin/env python3
"""Writes the text drawing test's glyph image: opaque white."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pngfile import write_png  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "glyphs.png"), 32, 16, lambda x, y: (255, 255, 255, 255))
