#!/usr/bin/env python3
"""Writes games for timing the runner's start-up with many objects:

  many/   N objects, each with a one-line Create or Step event, and one
          room with a few instances;
  chain/  N objects, each the parent of the next, every tenth with a
          Step event, and one room with an instance of the last.

  bench/pack/make_many_objects.py OUT [N]   (N: 20,000 by default)
  build-release/bin/tarnwick-pack OUT/many
  time build-release/bin/tarnwick --offscreen --fast --frames 1 OUT/many/game.ios
"""
import json
import os
import sys


def write(folder, manifest):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "game.json"), "w") as f:
        json.dump(manifest, f, separators=(",", ":"))


def main(out, n):
    objects = {}
    for k in range(n):
        event = "create" if k % 2 == 0 else "step"
        objects["obj_%d" % k] = {"events": {event: "v = %d;" % k}}
    instances = [{"object": "obj_%d" % (k * n // 5), "x": 32 * k, "y": 32} for k in range(5)]
    write(os.path.join(out, "many"), {"name": "many", "objects": objects, "rooms": {"rm": {"instances": instances}}})

    objects = {}
    for k in range(n):
        o = {}
        if k > 0:
            o["parent"] = "obj_%d" % (k - 1)
        if k % 10 == 0:
            o["events"] = {"step": "v = %d;" % k}
        objects["obj_%d" % k] = o
    instances = [{"object": "obj_%d" % (n - 1), "x": 32, "y": 32}]
    write(os.path.join(out, "chain"), {"name": "chain", "objects": objects, "rooms": {"rm": {"instances": instances}}})


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 20000)
