#!/usr/bin/env python3
"""Every game the repository packs passes the byte-code check: each folder of
tests/game/games, bench/games and the demo is packed with compiled code and
loaded with tarnwick-loadcheck, whose load checks every code entry. The
packer warns about none of them: a warning there is a false one (or a game
to mend).

    check_all_games.py --packer PATH --loadcheck PATH --work DIR [--shard I/N] FOLDER...

A FOLDER holds game folders (those with a game.json). A game the packer
refuses (one whose code does not compile, on purpose) is listed and left
out; any other failure, and a warning, fails the test. With --shard I/N only every N-th game
from the I-th on (of all, in order) is checked, so that N runs share them.
"""
import argparse
import os
import shutil
import subprocess
import sys


def games(folder):
    if os.path.isfile(os.path.join(folder, "game.json")):
        yield folder
        return
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(os.path.join(path, "game.json")):
            yield path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--packer", required=True)
    parser.add_argument("--loadcheck", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--shard", default="1/1")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    shard, shards = (int(n) for n in args.shard.split("/"))
    if not 1 <= shard <= shards:
        parser.error("--shard I/N needs 1 <= I <= N")
    chosen = [game for folder in args.folders for game in games(folder)][shard - 1::shards]

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    failed = []
    checked = 0
    for game in chosen:
        name = os.path.basename(os.path.normpath(game))
        out = os.path.join(args.work, name, "game.ios")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        pack = subprocess.run([args.packer, "--compiled", "-o", out, game], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=600)
        if pack.returncode != 0:
            print("not packed: %s (%s)" % (name, pack.stderr.strip().splitlines()[-1:]))
            continue
        warnings = [line for line in pack.stderr.splitlines() if ": warning: " in line]
        if warnings:
            print("WARNED: %s\n%s" % (name, "\n".join(warnings)))
        load = subprocess.run([args.loadcheck, out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=600)
        checked += 1
        if load.returncode != 0:
            print("REFUSED: %s\n%s" % (name, load.stdout))
        if warnings or load.returncode != 0:
            failed.append(name)
        else:
            print("ok: %s" % name)
    print("%d games checked, %d refused or warned about" % (checked, len(failed)))
    return 1 if failed or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
