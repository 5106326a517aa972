"""Reading and measuring the runner's --audio-out recordings in game tests.

A recording is 16-bit stereo PCM at 44100 Hz; at room speed S each engine
frame adds 44100 / S sample frames, so a sound started in frame F (counted
from 1) begins at frame_start(F, S); one started in a Create event of the
first room begins at 0.
"""
import array
import wave

RATE = 44100


class Recording:
    def __init__(self, path):
        with wave.open(path, "rb") as w:
            if (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype()) != (2, 2, RATE, "NONE"):
                raise ValueError("%s is not 16-bit stereo PCM at %d Hz: %r" % (path, RATE, w.getparams()))
            self.samples = array.array("h")
            self.samples.frombytes(w.readframes(w.getnframes()))
        self.frames = len(self.samples) // 2

    def sample(self, frame, channel):
        return self.samples[2 * frame + channel] if 0 <= frame < self.frames else 0

    def peak(self, start, end, channel=None):
        """The largest magnitude in [start, end), one channel or both."""
        channels = (0, 1) if channel is None else (channel,)
        end = min(end, self.frames)
        return max((abs(self.sample(f, c)) for f in range(start, end) for c in channels), default=0)

    def sounding(self, start, end, threshold=100):
        """The first and last frame in [start, end) above threshold, or None."""
        end = min(end, self.frames)
        loud = [f for f in range(start, end) if abs(self.sample(f, 0)) > threshold or abs(self.sample(f, 1)) > threshold]
        return (loud[0], loud[-1]) if loud else None

    def difference(self, start, reference, scale=1.0):
        """The largest difference, both channels, between the recording from
        start and scale times every frame of reference (another Recording)."""
        worst = 0
        for f in range(reference.frames):
            for c in (0, 1):
                worst = max(worst, abs(self.sample(start + f, c) - scale * reference.sample(f, c)))
        return worst


def frame_start(frame, speed=30):
    return (frame - 1) * RATE // speed


class Checks:
    """Collects failed checks; report() prints them and gives the exit status."""

    def __init__(self):
        self.failures = []

    def expect(self, ok, message):
        if not ok:
            self.failures.append(message)

    def report(self):
        for f in self.failures:
            print("FAILED: " + f)
        return 1 if self.failures else 0


def main(argv):
    """wavcheck.py silent RECORDING FRAMES: the recording holds FRAMES sample
    frames, all 0."""
    if len(argv) == 4 and argv[1] == "silent":
        rec = Recording(argv[2])
        check = Checks()
        check.expect(rec.frames == int(argv[3]), "%d sample frames, not %s" % (rec.frames, argv[3]))
        check.expect(rec.peak(0, rec.frames) == 0, "not silent: peak %d" % rec.peak(0, rec.frames))
        return check.report()
    print(main.__doc__)
    return 2


if __name__ == "__main__":
    import sys

    sys.exit(main(sys.argv))
