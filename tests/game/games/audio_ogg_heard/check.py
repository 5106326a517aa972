"""The recording of audio_ogg_heard: the memory stream from 0 for 1.0 s,
then silence; the looped file stream from frame 40 on with no silent frame."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from wavcheck import Checks, Recording, frame_start  # noqa: E402

rec = Recording(sys.argv[1])
checks = Checks()
first = rec.sounding(0, frame_start(35))
checks.expect(first is not None and first[0] == 0 and abs(first[1] - 44099) <= 200,
              "the memory stream sounds from 0 to about 44099: %r" % (first,))
checks.expect(rec.sounding(frame_start(32), frame_start(40)) is None, "silence between the streams")
start = frame_start(40)
for f in range(40, 100):
    a, b = frame_start(f), frame_start(f + 1)
    checks.expect(rec.peak(a, b) > 1000, "frame %d of the looped stream is silent" % f)
sys.exit(checks.report())
