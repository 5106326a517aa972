#!/usr/bin/env python3
"""Checks that only the owning area writes its state record.

A record is a global of the form g_Name declared `extern` in a header; the
folder of that header (the folders of the layer table in
docs/ARCHITECTURE.md) owns it. Outside that folder, code may read the record
and call the owner's named functions, but not assign to it or to its fields
(g_X = ..., g_X.f = ..., g_X.f[i] += ..., ++g_X.f), nor bind a non-const
reference (or take the address) of it or of a field and write through that
within the same function. Objects reached through a pointer the record holds
(g_Room.current->width) are the objects' own.

Usage: check_writes.py [SOURCE_DIR]              (exit status 1 on a write)
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layers import ROOTS, folder_of, read_layers  # noqa: E402

DECL = re.compile(r"^extern\s+(?!const\b)[\w:<>,\s\*&]+?\b(g_\w+)\s*;")
SELECTOR = r"(?:\.\w+|\[[^\]=]*\])*"
ASSIGN = r"\s*(?:[-+*/|&^]|<<|>>)?=(?!=)"


def source_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", *ROOTS], capture_output=True, text=True)
    if listed.returncode == 0 and listed.stdout.strip():
        paths = listed.stdout.split()
    else:
        paths = []
        for top in ROOTS:
            for folder, _, names in os.walk(os.path.join(root, top)):
                paths += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(p for p in paths if p.endswith((".cpp", ".h", ".c")))


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def owners(root, paths, rank):
    found = {}
    for path in paths:
        if not path.endswith(".h"):
            continue
        for line in read(root, path):
            m = DECL.match(line)
            if m:
                found[m.group(1)] = folder_of(path, rank)
    return found


def writes(root, path, owner, area):
    names = "|".join(sorted(owner, key=len, reverse=True))
    direct = re.compile(r"(?<![\w.>])(" + names + r")\b" + SELECTOR + ASSIGN)
    step = re.compile(r"(?:\+\+|--)\s*(" + names + r")\b" + SELECTOR +
                      r"|(?<![\w.>])(" + names + r")\b" + SELECTOR + r"\s*(?:\+\+|--)")
    alias = re.compile(r"^\s*(?!const\b)[\w:<>]+\s*(?:&\s*(\w+)\s*=\s*|\*\s*(\w+)\s*=\s*&)(" + names + r")\b" +
                       SELECTOR + r"\s*;")
    found = []
    aliases = {}
    for number, line in enumerate(read(root, path), 1):
        code = line.split("//")[0]
        if code.startswith("}"):
            aliases = {}
        hits = [m.group(1) for m in direct.finditer(code)]
        hits += [m.group(1) or m.group(2) for m in step.finditer(code)]
        m = alias.match(code)
        if m:
            aliases[m.group(1) or m.group(2)] = m.group(3)
        for name, record in aliases.items():
            through = r"(?<![\w.>])" + name + r"(?:\.|->)\w+" + SELECTOR
            if re.search(through + ASSIGN, code) or re.search(r"(?:\+\+|--)\s*" + name + r"(?:\.|->)|" + through +
                                                             r"\s*(?:\+\+|--)", code):
                hits.append(record)
        for record in hits:
            if owner[record] is not None and owner[record] != area:
                found.append(f"{path}:{number}: writes {record}, the record of {owner[record]}")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    rank = read_layers(os.path.join(root, "docs", "ARCHITECTURE.md"))
    paths = source_files(root)
    owner = owners(root, paths, rank)
    faults = []
    if owner:
        for path in paths:
            faults += writes(root, path, owner, folder_of(path, rank))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} write(s) into another area's record: call the owner's named function instead")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
