#!/usr/bin/env python3
"""Writes second.wav: 1.0 s of 16-bit stereo at 8000 Hz, a 400 Hz tone of
amplitude 3000 on both channels."""
import math
import struct
import wave

with wave.open("second.wav", "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(8000)
    w.writeframes(b"".join(struct.pack("<hh", v, v)
                           for v in (round(3000 * math.sin(2 * math.pi * 400 * i / 8000)) for i in range(8000))))
