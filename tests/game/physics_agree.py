#!/usr/bin/env python3
"""Runs the physics agreement scene in the runner and in plain Box2D and
compares them:

    physics_agree.py RUNNER GAME REFERENCE UPDATE_SPEED [force]

RUNNER plays GAME (tests/game/games/physics_agree) offscreen for 95 frames
with the engine options "-update UPDATE_SPEED" (and "-force"); REFERENCE
(tarnwick-physics-reference) steps the same scene. Their collision-event
lines ("E ...") must be the same, in the same order; their positions ("P
label x y angle" at frame 90) must agree within 0.02 pixels and 0.05
degrees. Exit status 0 when they agree.
"""
import subprocess
import sys


def lines(command):
    out = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        sys.exit(f"{command[0]} exited with {out.returncode}:\n{out.stdout}{out.stderr}")
    return [l for l in out.stdout.splitlines() if l.startswith(("E ", "P "))]


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    runner, game, reference, update = sys.argv[1:5]
    force = sys.argv[5:6] == ["force"]
    played = lines([runner, "--offscreen", "--fast", "--frames", "95", "--log", "game", game, "-update", update]
                   + (["-force"] if force else []))
    # The reference's events stop at frame 90 too.
    played = [l for l in played if not l.startswith("E ") or int(l.split()[1]) <= 90]
    expected = lines([reference, update] + (["force"] if force else []))

    events = [l for l in played if l.startswith("E ")]
    expected_events = [l for l in expected if l.startswith("E ")]
    faults = []
    if events != expected_events:
        for i, (a, b) in enumerate(zip(events, expected_events)):
            if a != b:
                faults.append(f"event {i}: runner '{a}', Box2D '{b}'")
                break
        if len(events) != len(expected_events):
            faults.append(f"{len(events)} events in the runner, {len(expected_events)} in Box2D")
    if not events:
        faults.append("no collision events")

    positions = {l.split()[1]: [float(v) for v in l.split()[2:]] for l in played if l.startswith("P ")}
    for line in (l for l in expected if l.startswith("P ")):
        label, x, y, angle = line.split()[1], *map(float, line.split()[2:])
        got = positions.get(label)
        if got is None:
            faults.append(f"{label}: no position from the runner")
            continue
        if abs(got[0] - x) > 0.02 or abs(got[1] - y) > 0.02 or abs(got[2] - angle) > 0.05:
            faults.append(f"{label}: runner {got}, Box2D {[x, y, angle]}")
    for fault in faults:
        print(fault)
    print(f"{len(events)} events, {len(positions)} positions compared")
    print("disagree" if faults else "agree")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
