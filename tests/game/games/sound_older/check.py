#!/usr/bin/env python3
"""Checks the recording of sound_older: check.py RECORDING GAME_FOLDER."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from wavcheck import Checks, Recording, frame_start  # noqa: E402

out = Recording(sys.argv[1])
tone = Recording(os.path.join(sys.argv[2], "sounds", "tone.wav"))
check = Checks()
FRAME = 1470
check.expect(out.frames == 100 * FRAME, "100 frames of 1470 sample frames, not %d" % out.frames)

# One play, from the Create event: the tone sample for sample, then silence.
d = out.difference(0, tone)
check.expect(d <= 2, "the tone played in Create differs by %d" % d)
check.expect(out.peak(tone.frames, frame_start(10)) <= 2, "silence after the tone")

# Five plays in one step sound as four.
d = out.difference(frame_start(10), tone, 4.0)
check.expect(d <= 4, "five plays in frame 10 are not four times the tone (off by %d)" % d)

# A loop from frame 20, stopped in frame 30: ten frames.
span = out.sounding(frame_start(15), frame_start(38))
check.expect(span is not None and span[0] == frame_start(20) and abs(span[1] + 1 - span[0] - 10 * FRAME) <= FRAME,
             "the loop sounds for ten frames from frame 20, not %r" % (span,))

# A fade to 0 over 1000 ms from frame 40: half after 15 frames, silent after 30.
def level_at_end(frame):
    end = frame_start(frame + 1)
    return out.peak(end - 200, end, 0) / 3000.0

check.expect(abs(level_at_end(40) - 1.0) < 0.01, "full level in frame 40: %.3f" % level_at_end(40))
check.expect(abs(level_at_end(55) - 0.5) < 0.02, "half level 15 frames into the fade: %.3f" % level_at_end(55))
check.expect(out.peak(frame_start(71), frame_start(80)) <= 2, "silent 30 frames into the fade")

# The master volume and a sound's own volume of 0.5 halve later plays.
for frame, what in ((80, "sound_global_volume(0.5)"), (90, "a volume of 0.5")):
    d = out.difference(frame_start(frame), tone, 0.5)
    check.expect(d <= 2, "%s: the play in frame %d is not at half level (off by %.1f)" % (what, frame, d))

sys.exit(check.report())
