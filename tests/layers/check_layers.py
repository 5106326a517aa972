#!/usr/bin/env python3
"""Checks that every include points down the layers of docs/ARCHITECTURE.md.

The layer table is the first fenced block after the "## Layers" heading: one
line per layer, from the top down, the layer's name and then its folders. A
folder's sources may include headers of their own folder, of folders of the
same layer and of lower layers; folders of one layer must not include each
other in a circle (each folder is one library), except the circles the
section lists as lines "- `A` <-> `B`", which are accepted as they are and
no larger. A subfolder listed on its own is a folder of its own; any other
subfolder belongs to its parent.

Usage: check_layers.py [SOURCE_DIR]   (exit status 1 on a fault)
"""
import os
import re
import sys

ROOTS = ("Files", "iPad", "host", "tools")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(doc):
    with open(doc, encoding="utf-8") as f:
        text = f.read()
    at = text.find("\n## Layers")
    if at < 0:
        sys.exit(f"{doc}: no '## Layers' section")
    block = re.search(r"```[a-z]*\n(.*?)```", text[at:], re.S)
    if block is None:
        sys.exit(f"{doc}: no layer table in the '## Layers' section")
    layers = []
    for line in block.group(1).splitlines():
        words = line.split()
        if len(words) >= 2:
            layers.append((words[0], words[1:]))
    # Rank: the bottom layer is 0.
    rank = {}
    for i, (name, folders) in enumerate(reversed(layers)):
        for folder in folders:
            rank[folder.rstrip("/")] = (i, name)
    section = text[at:]
    end = section.find("\n## ", 1)
    if end > 0:
        section = section[:end]
    accepted = [frozenset(m.groups()) for m in re.finditer(r"^- `([^`]+)` <-> `([^`]+)`", section, re.M)]
    return rank, accepted


def folder_of(path, rank):
    """The listed folder a repository path belongs to (the deepest), or None."""
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in rank:
            return candidate
    return None


def resolve(include, source, root):
    """The repository path an include names, or None (a system header)."""
    for base in (os.path.dirname(source), "Files", ".", "tools", "tests"):
        path = os.path.normpath(os.path.join(base, include))
        if os.path.exists(os.path.join(root, path)):
            return path
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    root = os.path.abspath(root)
    rank, accepted = read_layers(os.path.join(root, "docs", "ARCHITECTURE.md"))
    faults = []
    edges = {}
    for top in ROOTS:
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h")):
                    continue
                source = os.path.relpath(os.path.join(dirpath, name), root)
                own = folder_of(source, rank)
                if own is None:
                    faults.append(f"{source}: its folder is in no layer of docs/ARCHITECTURE.md")
                    continue
                with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = resolve(m.group(1), source, root)
                        if target is None:
                            continue
                        other = folder_of(target, rank)
                        if other is None or other == own:
                            continue
                        if rank[other][0] > rank[own][0]:
                            faults.append(f"{source}:{number}: includes {m.group(1)}: {other} ({rank[other][1]}) "
                                          f"is above {own} ({rank[own][1]})")
                        elif rank[other][0] == rank[own][0]:
                            edges.setdefault(own, {}).setdefault(other, f"{source}:{number}")
    # Circles among the folders of one layer: strongly connected groups.
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    def connect(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, {})):
            if nxt not in index:
                connect(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))
    for node in sorted(edges):
        if node not in index:
            connect(node)
    for group in groups:
        if frozenset(group) in accepted:
            continue
        where = [edges[a][b] for a in group for b in group if b in edges.get(a, {})]
        faults.append(f"{where[0]}: folders include each other in a circle: {' <-> '.join(group)}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layers of docs/ARCHITECTURE.md")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
