#!/usr/bin/env python3
"""Checks that every include and every library dependency points down the
layers of docs/ARCHITECTURE.md.

The layer table is the first fenced block after the "## Layers" heading: one
line per layer, from the top down, the layer's name and then its folders. A
folder's sources may include headers of their own folder, of folders of the
same layer and of lower layers; the same holds for the libraries its
CMakeLists.txt names in tw_library's DEPENDS (a folder's library is named
after its path below Files/, lower case, '/' written '_'). Folders of one
layer must not reach each other in a circle, by includes or by DEPENDS (each
folder is one library). A subfolder listed on its own is a folder of its own;
any other subfolder belongs to its parent.

With --links and the built static libraries (libtw_<name>.a), it checks the
symbols instead: a library may use what libraries of its own folder's layer
and of lower layers define, and folders of one layer must not use each other
in a circle. That finds what no include shows: a function declared in a
lower folder's header whose body lives in a higher folder. Every library a
library takes a symbol from must also be among its DEPENDS or theirs (what
it links with): a missing edge links only when some other library happens to
pull the symbol in, and fails in a configuration that inlines differently.

Usage: check_layers.py [SOURCE_DIR]                     (exit status 1 on a fault)
       check_layers.py SOURCE_DIR --links LIBRARY.a...
"""
import concurrent.futures
import os
import re
import subprocess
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
    return rank


def folder_of(path, rank):
    """The listed folder a repository path belongs to (the deepest), or None."""
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in rank:
            return candidate
    return None


def library_name(folder):
    """The name tw_library gives a folder's library."""
    if folder.startswith("Files/"):
        folder = folder[len("Files/"):]
    return folder.replace("/", "_").lower()


def read_depends(root, folder):
    """The DEPENDS of the folder's tw_library, with the line that names them,
    or None when the folder declares no library."""
    path = os.path.join(root, folder, "CMakeLists.txt")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    m = re.search(r"tw_library\((.*?)\)", text, re.S)
    if m is None:
        return None
    words = m.group(1).split()
    if "DEPENDS" not in words:
        return []
    at = words.index("DEPENDS") + 1
    depends = []
    while at < len(words) and words[at] not in ("SOURCES", "PACKAGES"):
        depends.append(words[at])
        at += 1
    line = 1 + text[:text.find("DEPENDS")].count("\n")
    return [(name, f"{folder}/CMakeLists.txt:{line}") for name in depends]


def resolve(include, source, root):
    """The repository path an include names, or None (a system header)."""
    for base in (os.path.dirname(source), "Files", ".", "tools", "tests"):
        path = os.path.normpath(os.path.join(base, include))
        if os.path.exists(os.path.join(root, path)):
            return path
    return None


# nm's kinds of a symbol a library defines for itself; weak and unique
# definitions (inline functions, templates) may be emitted by any library that
# uses them and say nothing about who owns them.
STRONG = set("TDBRGS")


def read_symbols(library):
    """The symbols the library defines (strongly) and, for each symbol it uses
    without defining, the member that uses it first."""
    defined, used = set(), {}
    out = subprocess.run(["nm", "-A", "-g", library], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        words = line.split()
        if len(words) == 3 and words[1] in STRONG:
            defined.add(words[2])
        elif len(words) == 3 and words[1] == "U":
            used.setdefault(words[2], words[0].rsplit(":", 2)[-2])
    return defined, used


def demangle(symbol):
    done = subprocess.run(["c++filt", symbol], capture_output=True, text=True)
    return done.stdout.strip() or symbol


def find_circles(edges):
    """The strongly connected groups of more than one folder."""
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
    return groups


class Layers:
    """Collects the faults of references between folders."""

    def __init__(self, rank):
        self.rank = rank
        self.faults = []
        self.edges = {}

    def reach(self, own, other, where, what):
        rank = self.rank
        if rank[other][0] > rank[own][0]:
            what = what() if callable(what) else what
            self.faults.append(f"{where}: {what}: {other} ({rank[other][1]}) is above {own} ({rank[own][1]})")
        elif rank[other][0] == rank[own][0]:
            self.edges.setdefault(own, {}).setdefault(other, where)

    def finish(self, what):
        for group in find_circles(self.edges):
            where = [self.edges[a][b] for a in group for b in group if b in self.edges.get(a, {})]
            self.faults.append(f"{where[0]}: folders reach each other in a circle: {' <-> '.join(group)}")
        for fault in self.faults:
            print(fault)
        if self.faults:
            print(f"{len(self.faults)} {what} against the layers of docs/ARCHITECTURE.md")
            return 1
        return 0


def check_sources(root, rank):
    """Includes and DEPENDS."""
    layers = Layers(rank)
    libraries = {library_name(folder): folder for folder in rank}
    for own in sorted(rank):
        for name, where in read_depends(root, own) or []:
            other = libraries.get(name)
            if other is None:
                layers.faults.append(f"{where}: DEPENDS names {name}, the library of no folder of a layer")
            elif other != own:
                layers.reach(own, other, where, f"DEPENDS names {name}")
    for top in ROOTS:
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h")):
                    continue
                source = os.path.relpath(os.path.join(dirpath, name), root)
                own = folder_of(source, rank)
                if own is None:
                    layers.faults.append(f"{source}: its folder is in no layer of docs/ARCHITECTURE.md")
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
                        layers.reach(own, other, f"{source}:{number}", f"includes {m.group(1)}")
    return layers.finish("reference(s)")


def linked_with(root, libraries):
    """For each library's folder, the folders of the libraries it links with:
    its DEPENDS and theirs, down to the bottom."""
    depends = {}
    for name, folder in libraries.items():
        depends[folder] = [libraries[d] for d, _ in read_depends(root, folder) or [] if d in libraries]
    closure = {}

    def reach(folder, seen):
        if folder in closure:
            return closure[folder]
        seen.add(folder)
        found = set()
        for dep in depends[folder]:
            found.add(dep)
            if dep not in seen:
                found |= reach(dep, seen)
        closure[folder] = found
        return found

    for folder in sorted(depends):
        reach(folder, set())
    return closure


def check_links(root, rank, paths):
    """The symbols each built library takes from the others."""
    layers = Layers(rank)
    libraries = {library_name(folder): folder for folder in rank}
    linked = linked_with(root, libraries)
    symbols, owner = {}, {}
    for path in paths:
        m = re.match(r"lib(?:tw_)?(\w+)\.a$", os.path.basename(path))
        if m is None or m.group(1) not in libraries:
            layers.faults.append(f"{path}: the library of no folder of a layer")
            continue
        symbols[libraries[m.group(1)]] = path
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        symbols = dict(zip(symbols, pool.map(read_symbols, symbols.values())))
    for folder, (defined, _) in sorted(symbols.items()):
        for symbol in defined:
            owner.setdefault(symbol, folder)
    missing = {}
    for own, (_, used) in sorted(symbols.items()):
        for symbol, member in sorted(used.items()):
            other = owner.get(symbol)
            if other is None or other == own:
                continue
            where = f"{own} ({member})"
            layers.reach(own, other, where, lambda symbol=symbol, other=other: f"uses {demangle(symbol)} of {other}")
            if other not in linked[own]:
                missing.setdefault((own, other), (where, symbol))
    for (own, other), (where, symbol) in sorted(missing.items()):
        layers.faults.append(f"{where}: uses {demangle(symbol)} of {other}, but {own}/CMakeLists.txt names "
                             f"{library_name(other)} in no DEPENDS it links with")
    return layers.finish("link(s)")


def main():
    args = sys.argv[1:]
    root = args.pop(0) if args and args[0] != "--links" else os.path.join(os.path.dirname(__file__), "..", "..")
    root = os.path.abspath(root)
    rank = read_layers(os.path.join(root, "docs", "ARCHITECTURE.md"))
    if args and args[0] == "--links":
        return check_links(root, rank, args[1:])
    return check_sources(root, rank)


if __name__ == "__main__":
    sys.exit(main())
