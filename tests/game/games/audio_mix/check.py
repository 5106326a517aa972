#!/usr/bin/env python3
"""Checks the recording of audio_mix: check.py RECORDING TONE_WAV."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from wavcheck import Checks, Recording, frame_start  # noqa: E402

out = Recording(sys.argv[1])
tone = Recording(sys.argv[2])
check = Checks()
FRAME = 1470
check.expect(out.frames == 80 * FRAME, "80 frames of 1470 sample frames, not %d" % out.frames)

# Sound gain x instance gain x emitter gain, within 1% of the tone's 3000.
for frame, scale, what in ((1, 0.5, "sound gain 0.5"), (10, 0.25, "sound gain 0.5 x instance gain 0.5"),
                           (20, 0.5, "emitter gain 0.5")):
    d = out.difference(frame_start(frame), tone, scale)
    check.expect(d <= 30, "%s: the play in frame %d is not at %.2f (off by %.1f)" % (what, frame, scale, d))

# Pitch 2 plays the tone in half the time.
span = out.sounding(frame_start(30), frame_start(35))
check.expect(span is not None and span[0] == frame_start(30) and abs(span[1] + 1 - span[0] - tone.frames // 2) <= 32,
             "pitch 2: the tone sounds for %d sample frames, not %d: %r" % (
                 (span[1] + 1 - span[0]) if span else 0, tone.frames // 2, span))

# A loop stopped in frame 45 falls silent within that frame: OpenAL ramps the
# gain to 0 across the frame's samples.
check.expect(out.peak(frame_start(44), frame_start(45)) > 2900, "the loop sounds in frame 44")
check.expect(out.peak(frame_start(46) - 30, frame_start(46)) < 100, "the loop has faded out at the end of frame 45")
check.expect(out.peak(frame_start(46), frame_start(52)) <= 2, "the loop is silent from frame 46")

# Paused for the ten frames 56 to 65, then played out.
check.expect(out.peak(frame_start(56) + 64, frame_start(66)) <= 2, "silent while paused")
span = out.sounding(frame_start(66), frame_start(72))
rest = tone.frames - FRAME
check.expect(span is not None and abs(span[0] - frame_start(66)) <= 64 and abs(span[1] + 1 - span[0] - rest) <= 64,
             "after resuming the rest of the tone (%d sample frames) plays from frame 66: %r" % (rest, span))

sys.exit(check.report())
