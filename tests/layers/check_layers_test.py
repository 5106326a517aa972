#!/usr/bin/env python3
"""The layer test's own cases: small trees with a layer table, checked by
check_layers.py (exit status 0 when every include points down)."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

TABLE = """# Architecture

## Layers

```text
top    Files/Top
low    Files/Low Files/Side
base   Files/Base
```
{accepted}
## Next
"""


def run(files, accepted=""):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "docs", "ARCHITECTURE.md"), "w") as f:
            f.write(TABLE.format(accepted=accepted))
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    base = {"Files/Base/B.h": "#pragma once\n"}
    cases = [
        ("down and sideways", {**base, "Files/Top/T.cpp": '#include "Low/L.h"\n#include "Base/B.h"\n',
                                "Files/Low/L.h": '#include "Side/S.h"\n', "Files/Side/S.h": ""}, "", 0, ""),
        ("up", {**base, "Files/Low/L.cpp": '#include "Top/T.h"\n', "Files/Top/T.h": ""}, "", 1,
         "Files/Low/L.cpp:1: includes Top/T.h: Files/Top (top) is above Files/Low (low)"),
        ("a circle in a layer", {**base, "Files/Low/L.h": '#include "Side/S.h"\n',
                                 "Files/Side/S.h": '#include "Low/L.h"\n'}, "", 1,
         "folders include each other in a circle: Files/Low <-> Files/Side"),
        ("an accepted circle", {**base, "Files/Low/L.h": '#include "Side/S.h"\n',
                                "Files/Side/S.h": '#include "Low/L.h"\n'},
         "\n- `Files/Low` <-> `Files/Side`: why\n", 0, ""),
        ("a folder in no layer", {**base, "Files/Other/O.cpp": ""}, "", 1,
         "Files/Other/O.cpp: its folder is in no layer"),
    ]
    failed = 0
    for name, files, accepted, status, text in cases:
        got, out = run(files, accepted)
        if got != status or text not in out:
            print(f"{name}: status {got} (want {status}), output:\n{out}")
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
