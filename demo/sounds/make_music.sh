#!/bin/sh
# Writes music.ogg: eight seconds of a slow arpeggio over a soft pad, 22050 Hz
# stereo, a whole number of beats so the loop joins; Python writes the WAV,
# oggenc (vorbis-tools) encodes it.
set -e
cd "$(dirname "$0")"
python3 - <<'PY'
import math, struct, wave
RATE, SECONDS = 22050, 8
notes = [220.0, 277.18, 329.63, 440.0, 329.63, 277.18, 246.94, 293.66]  # one a second
with wave.open("music.wav", "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(RATE)
    out = bytearray()
    for i in range(RATE * SECONDS):
        t = i / RATE
        beat = int(t) % len(notes)
        local = t - int(t)
        pluck = math.sin(2 * math.pi * notes[beat] * t) * math.exp(-3.0 * local)
        pad = 0.3 * math.sin(2 * math.pi * 110 * t) * (0.6 + 0.4 * math.sin(2 * math.pi * t / SECONDS))
        left = 5000 * (pluck * 0.8 + pad)
        right = 5000 * (pluck * 0.5 + pad)
        out += struct.pack("<hh", round(left), round(right))
    w.writeframes(bytes(out))
PY
oggenc -Q -q 0 -o music.ogg music.wav
rm music.wav
