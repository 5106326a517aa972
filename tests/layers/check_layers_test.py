#!/usr/bin/env python3
"""The layer test's own cases: small trees with a layer table, and small
static libraries, checked by check_layers.py (exit status 0 when every
reference points down)."""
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

## Next
"""


def write_tree(root, files):
    os.makedirs(os.path.join(root, "docs"))
    with open(os.path.join(root, "docs", "ARCHITECTURE.md"), "w") as f:
        f.write(TABLE)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def run(files):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout


def run_links(libraries, depends):
    """Builds one static library per folder from C++ texts, declares each
    folder's DEPENDS and checks their symbols."""
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, {f"Files/{name.capitalize()}/CMakeLists.txt": f"tw_library({name} DEPENDS {names})\n"
                          for name, names in depends.items()})
        paths = []
        for name, text in libraries.items():
            source = os.path.join(root, name + ".cpp")
            with open(source, "w") as f:
                f.write(text)
            subprocess.run(["c++", "-c", source, "-o", source + ".o"], check=True)
            paths.append(os.path.join(root, f"libtw_{name}.a"))
            subprocess.run(["ar", "rcs", paths[-1], source + ".o"], check=True)
        done = subprocess.run([sys.executable, CHECK, root, "--links", *paths], capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    base = {"Files/Base/B.h": "#pragma once\n"}
    cases = [
        ("down and sideways", {**base, "Files/Top/T.cpp": '#include "Low/L.h"\n#include "Base/B.h"\n',
                                "Files/Low/L.h": '#include "Side/S.h"\n', "Files/Side/S.h": ""}, 0, ""),
        ("up", {**base, "Files/Low/L.cpp": '#include "Top/T.h"\n', "Files/Top/T.h": ""}, 1,
         "Files/Low/L.cpp:1: includes Top/T.h: Files/Top (top) is above Files/Low (low)"),
        ("a circle in a layer", {**base, "Files/Low/L.h": '#include "Side/S.h"\n',
                                 "Files/Side/S.h": '#include "Low/L.h"\n'}, 1,
         "folders reach each other in a circle: Files/Low <-> Files/Side"),
        ("DEPENDS up", {**base, "Files/Low/CMakeLists.txt": "tw_library(low\n  SOURCES L.cpp\n  DEPENDS top base\n)\n"},
         1, "Files/Low/CMakeLists.txt:3: DEPENDS names top: Files/Top (top) is above Files/Low (low)"),
        ("DEPENDS down, PACKAGES after", {**base, "Files/Top/CMakeLists.txt":
                                          "# DEPENDS top\ntw_library(top SOURCES T.cpp DEPENDS low base PACKAGES top)\n"},
         0, ""),
        ("a circle by DEPENDS", {**base, "Files/Low/CMakeLists.txt": "tw_library(low DEPENDS side)\n",
                                 "Files/Side/S.h": '#include "Low/L.h"\n', "Files/Low/L.h": ""}, 1,
         "folders reach each other in a circle: Files/Low <-> Files/Side"),
        ("DEPENDS on an unknown library", {**base, "Files/Low/CMakeLists.txt": "tw_library(low DEPENDS nowhere)\n"},
         1, "DEPENDS names nowhere, the library of no folder of a layer"),
        ("a folder in no layer", {**base, "Files/Other/O.cpp": ""}, 1,
         "Files/Other/O.cpp: its folder is in no layer"),
    ]
    failed = 0
    for name, files, status, text in cases:
        got, out = run(files)
        if got != status or text not in out:
            print(f"{name}: status {got} (want {status}), output:\n{out}")
            failed += 1
    # A function declared low and defined high is found by its symbol alone;
    # weak definitions (inline functions) belong to no one. A library takes
    # symbols only from libraries its DEPENDS (or theirs) name.
    inline = "inline int shared() { return 1; }\n"
    chain = {"base": "int base() { return 3; }\n", "low": "int base(); int low() { return base(); }\n",
             "top": "int base(); int top() { return base(); }\n"}
    link_cases = [
        ("a body above its caller", {"low": "int up(); int low() { return up(); }\n", "top": "int up() { return 2; }\n"},
         {"low": "top"}, 1, "Files/Low (low.cpp.o): uses up() of Files/Top: Files/Top (top) is above Files/Low (low)"),
        ("down and inline", {"low": inline + "int low() { return shared(); }\n",
                             "top": inline + "int low(); int top() { return low() + shared(); }\n"},
         {"top": "low"}, 0, ""),
        ("down through a dependency's DEPENDS", chain, {"top": "low", "low": "base"}, 0, ""),
        ("down outside DEPENDS", chain, {"top": "low", "low": ""}, 1,
         "Files/Top (top.cpp.o): uses base() of Files/Base, but Files/Top/CMakeLists.txt names base in no DEPENDS"),
        ("a circle by symbols", {"low": "int side(); int low() { return side(); }\n",
                                 "side": "int low(); int side() { return low(); }\n"},
         {"low": "side", "side": "low"}, 1, "folders reach each other in a circle: Files/Low <-> Files/Side"),
    ]
    for name, libraries, depends, status, text in link_cases:
        got, out = run_links(libraries, depends)
        if got != status or text not in out:
            print(f"{name}: status {got} (want {status}), output:\n{out}")
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
