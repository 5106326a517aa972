#!/usr/bin/env python3
"""The write check's own cases: small trees with a layer table and a record,
checked by check_writes.py (exit status 0 when only the owner writes)."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_writes.py")

TABLE = """# Architecture

## Layers

```text
top    Files/Top
low    Files/Low
```
"""

RECORD = "#pragma once\nstruct LowState { int count; int list[4]; int* items; };\nextern LowState g_Low;\n"


def run(top_code, low_code=""):
    with tempfile.TemporaryDirectory() as root:
        files = {"docs/ARCHITECTURE.md": TABLE, "Files/Low/Low.h": RECORD, "Files/Low/Low.cpp": low_code,
                 "Files/Top/Top.cpp": top_code}
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    body = "void F()\n{\n%s\n}\n"
    cases = [
        ("the owner writes", "", body % "    g_Low.count = 1;", 0, ""),
        ("reads and comparisons", body % "    int n = g_Low.count; if (g_Low.count == n) {}", "", 0, ""),
        ("a field", body % "    g_Low.count = 2;", "", 1, "Files/Top/Top.cpp:3: writes g_Low, the record of Files/Low"),
        ("an element, compound", body % "    g_Low.list[1] += 2;", "", 1, "Top.cpp:3: writes g_Low"),
        ("the whole record", body % "    g_Low = LowState{};", "", 1, "Top.cpp:3: writes g_Low"),
        ("an increment", body % "    int id = ++g_Low.count;", "", 1, "Top.cpp:3: writes g_Low"),
        ("through a reference", body % "    LowState& s = g_Low;\n    s.count = 3;", "", 1,
         "Top.cpp:4: writes g_Low"),
        ("through a const reference", body % "    const LowState& s = g_Low;\n    int n = s.count;", "", 0, ""),
        ("an object the record points to", body % "    int* items = g_Low.items;\n    items[0] = 1;", "", 0, ""),
    ]
    failed = 0
    for name, top, low, status, text in cases:
        got, out = run(top, low)
        if got != status or text not in out:
            print(f"{name}: status {got} (want {status}), output:\n{out}")
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
