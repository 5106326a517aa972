#!/usr/bin/env python3
"""Writes v4.vxs (run once; the file is kept): vector data of the oldest form,
a header of 10 (10 bytes of JPEG tables padded to 12, version 4, 8-word mesh
headers) holding one 8 x 8 magenta square."""
import struct

words = []


def u(*values):
    for v in values:
        words.append(struct.pack("<I", v & 0xFFFFFFFF))


def f(*values):
    for v in values:
        words.append(struct.pack("<f", v))


u(10)
words.append(bytes(range(1, 11)) + b"\0\0")  # the tables, padded
u(1)                                        # one definition
u(1, 0, 0, 0, 0, 0, 1)                      # a shape of one part
u(1, 0, 1)                                  # one fill, no line colours, one mesh
u(1, 0xFFFF00FF)                            # solid magenta
u(0, 0, -1, 4, 0, 2, 0, 0)                  # 4 points, 2 triangles
f(0, 0, 160, 0, 160, 160, 0, 160)
u(0, 1, 2, 0, 2, 3)
u(0, 1)                                     # the timeline: one frame
f(0, 160, 0, 160)
u(0, 0, 0)                                  # no masks
u(1)
f(0, 160, 0, 160)
u(1, 0, 1, 0, 256, 256, 256, 256, 0, 0, 0, 0)
f(0, 160, 0, 160, 1, 0, 0, 0, 1, 0)
u(0, 0, 0)
with open("v4.vxs", "wb") as out:
    out.write(b"".join(words))
