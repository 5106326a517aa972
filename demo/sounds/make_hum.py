#!/usr/bin/env python3
"""Writes hum.wav: a 1.0 s mono loop at 22050 Hz, 16-bit: a soft chord of
110, 165 and 220 Hz with a 2 Hz swell. Every part repeats a whole number of
times per second, so the loop joins without a click."""
import math
import struct
import wave

RATE = 22050
with wave.open("hum.wav", "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    frames = []
    for i in range(RATE):
        t = i / RATE
        chord = math.sin(2 * math.pi * 110 * t) + 0.6 * math.sin(2 * math.pi * 165 * t) + 0.4 * math.sin(2 * math.pi * 220 * t)
        swell = 0.75 + 0.25 * math.sin(2 * math.pi * 2 * t)
        frames.append(struct.pack("<h", round(4000 * chord * swell)))
    w.writeframes(b"".join(frames))
