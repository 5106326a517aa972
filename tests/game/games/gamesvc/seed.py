"""Writes a file from hex digits, then runs the command:

    seed.py FILE HEX COMMAND...

(a cache file an earlier run left in the save area)."""
import os
import sys

os.makedirs(os.path.dirname(sys.argv[1]) or ".", exist_ok=True)
with open(sys.argv[1], "wb") as f:
    f.write(bytes.fromhex(sys.argv[2]))
os.execv(sys.argv[3], sys.argv[3:])
