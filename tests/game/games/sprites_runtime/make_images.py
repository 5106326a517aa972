#!/usr/bin/env python3
"""Writes the images of this test game (run once; the files are kept): a
100 x 20 strip of red, green and blue thirds with a white last column, a
16 x 16 image whose only opaque part is a 6 x 4 block (red over yellow) at
(5, 3), opaque 32 x 32 and 5 x 5 squares, and in the bundle a 40 x 10 image,
a 4 x 4 "frame1.png" that the save area's file of that name hides and a PNG
named "picture.json". The bundle's skeleton (sk.*) is the skeleton game's."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pngfile import write_png  # noqa: E402

RED, GREEN, BLUE, WHITE = (255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255)


def strip(x, y):
    return WHITE if x == 99 else (RED, GREEN, BLUE)[x // 33]


def block(x, y):
    if 5 <= x < 11 and 3 <= y < 7:
        return RED if y < 5 else (255, 255, 0, 255)
    return (0, 0, 0, 0)


write_png("page.png", 16, 16, block)
write_png("square.png", 32, 32, lambda x, y: WHITE)
write_png("five.png", 5, 5, lambda x, y: WHITE)
write_png("bundle/strip.png", 100, 20, strip)
write_png("bundle/wide.png", 40, 10, lambda x, y: BLUE)
write_png("bundle/frame1.png", 4, 4, lambda x, y: WHITE)
write_png("bundle/picture.json", 5, 5, lambda x, y: WHITE)
