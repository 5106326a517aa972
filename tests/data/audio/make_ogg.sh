#!/bin/sh
# Makes the Ogg Vorbis fixtures of the audio tests: tones written as WAV by
# Python, encoded with oggenc (vorbis-tools). Encoding is not byte for byte
# repeatable (stream serial numbers), so the files are kept in the tree.
set -e
cd "$(dirname "$0")"
tone() {  # name seconds channels rate
python3 - "$1.wav" "$2" "$3" "$4" <<'PY'
import math, struct, sys, wave
path, seconds, channels, rate = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
frames = round(seconds * rate)
with wave.open(path, "wb") as w:
    w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
    data = bytearray()
    for i in range(frames):
        left = round(6000 * math.cos(2 * math.pi * 441 * i / rate))
        right = round(4000 * math.sin(2 * math.pi * 1000 * i / rate + 1))
        data += struct.pack("<h", left)
        if channels == 2:
            data += struct.pack("<h", right)
    w.writeframes(bytes(data))
PY
oggenc -Q -q 0 -o "$1.ogg" "$1.wav"
rm "$1.wav"
}
tone second 1.0 2 44100       # 1.0 s stereo
tone second_mono 1.0 1 44100  # 1.0 s mono
tone half 0.5 2 44100         # 0.5 s stereo
tone mono_22k 0.5 1 22050     # another format, for the sync groups
tone empty 0 2 44100          # a stream without a sample
