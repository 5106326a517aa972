#!/usr/bin/env python3
"""Waits for a folder to be empty: what a run leaves there may be removed by
a process that outlives it.

    folder_empties.py [--timeout SECONDS] FOLDER

Exit status 0 once FOLDER is there and empty; 1, naming what is left, when
it is still not empty --timeout seconds later (60: a guard for a busy
machine, not a measure).
"""
import argparse
import os
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("folder")
    args = parser.parse_args()
    end = time.monotonic() + args.timeout
    while True:
        if not os.path.isdir(args.folder):
            sys.stderr.write("folder_empties: %s is not a folder\n" % args.folder)
            return 1
        left = os.listdir(args.folder)
        if not left:
            return 0
        if time.monotonic() > end:
            sys.stderr.write("folder_empties: %s still holds %s\n" % (args.folder, ", ".join(sorted(left))))
            return 1
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
