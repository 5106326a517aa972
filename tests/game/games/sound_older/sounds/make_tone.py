#!/usr/bin/env python3
"""Writes tone.wav: 0.1 s of 16-bit stereo at 44100 Hz, a 441 Hz cosine of
amplitude 3000 on the left and a 1 kHz sine of amplitude 2000 (phase 1) on
the right, so both channels start away from 0 and differ."""
import math
import struct
import wave

FRAMES = 4410
with wave.open("tone.wav", "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(44100)
    data = b"".join(
        struct.pack("<hh", round(3000 * math.cos(2 * math.pi * 441 * i / 44100)),
                    round(2000 * math.sin(2 * math.pi * 1000 * i / 44100 + 1)))
        for i in range(FRAMES))
    w.writeframes(data)
