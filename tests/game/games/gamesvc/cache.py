"""Checks that a file holds exactly the bytes of the hex digits given:

    cache.py FILE HEX"""
import sys

with open(sys.argv[1], "rb") as f:
    data = f.read()
want = bytes.fromhex(sys.argv[2])
if data != want:
    sys.exit("%s holds %s, not %s" % (sys.argv[1], data.hex(), want.hex()))
