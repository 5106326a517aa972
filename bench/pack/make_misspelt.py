#!/usr/bin/env python3
"""Writes two games into a folder for timing the packer's suggestions (the
nearest name to one that names nothing):

  misspelt/       N objects each name a misspelt sprite of N;
  misspelt_code/  code reads N misspelt names of N objects, assigning none.

  bench/pack/make_misspelt.py OUT [N]   (N: 20,000 by default)
  time build-release/bin/tarnwick-pack -o /tmp/g.ios OUT/misspelt >/dev/null
"""
import json
import os
import random
import sys

WORDS = ["enemy", "player", "wall", "door", "coin", "bullet", "tree", "cloud", "boss", "spark"]


def names(prefix, n):
    return ["%s_%s_%05d" % (prefix, WORDS[k % len(WORDS)], k) for k in range(n)]


def misspell(name, rng, known):
    """One edit, not giving a known name: a swap of two neighbours, a byte
    dropped, added or changed."""
    while True:
        typo = edit(name, rng)
        if typo not in known:
            return typo


def edit(name, rng):
    p = rng.randrange(4, len(name) - 1)
    kind = rng.randrange(4)
    if kind == 0 and name[p] != name[p + 1]:
        return name[:p] + name[p + 1] + name[p] + name[p + 2:]
    if kind <= 1:
        return name[:p] + name[p + 1:]
    if kind == 2:
        return name[:p] + "q" + name[p:]
    return name[:p] + ("z" if name[p] != "z" else "y") + name[p + 1:]


def write(folder, manifest):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "game.json"), "w") as f:
        json.dump(manifest, f, indent=0)


def main(out, n):
    rng = random.Random(1)
    sprites = names("spr", n)
    known = set(sprites)
    objects = {"obj_%d" % k: {"sprite": misspell(sprites[rng.randrange(n)], rng, known)} for k in range(n)}
    write(os.path.join(out, "misspelt"),
          {"name": "misspelt", "sprites": {s: {} for s in sprites}, "objects": objects, "rooms": {"rm": {}}})

    objs = names("obj", n)
    known = set(objs)
    reads = []
    while len(reads) < n:
        typo = misspell(objs[rng.randrange(n)], rng, known)
        if typo not in known:
            known.add(typo)
            reads.append(typo)
    scripts = {}
    for s in range(0, n, 100):
        scripts["scr_%d" % (s // 100)] = "return " + " + ".join(reads[s:s + 100]) + ";"
    write(os.path.join(out, "misspelt_code"),
          {"name": "misspelt_code", "objects": {o: {} for o in objs}, "scripts": scripts, "rooms": {"rm": {}}})


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 20000)
