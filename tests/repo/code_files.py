#!/usr/bin/env python3
"""Game code files carry the extension .twc everywhere in the repository.

    code_files.py SOURCE_DIR

Reads every game.json under demo/, bench/ and tests/ (line comments
allowed) and checks that each code file it names ({"file": ...}) ends in
.twc and exists, and that each scripts folder ("dir") holds .twc files;
checks the same of the code files the docs name. Prints each fault; the
status is 1 when there is one.
"""
import json
import os
import re
import sys


def strip_comments(text):
    """JSON text without // line comments (outside strings)."""
    out, in_string, escape, i = [], False, False, 0
    while i < len(text):
        c = text[i]
        if in_string:
            out.append(c)
            if escape:
                escape = False
            elif c == "\\":
                escape = True
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            out.append(c)
        elif text.startswith("//", i):
            while i < len(text) and text[i] != "\n":
                i += 1
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out)


# Keys whose values name files that are not game code: images, shader
# sources (GLSL ES) and vector data.
IMAGE_KEYS = ("images", "texture_pages", "shaders", "vector_sprites")


def code_refs(value, found):
    """Collects the file of every {"file": ...} code value."""
    if isinstance(value, dict):
        if list(value.keys()) == ["file"] and isinstance(value["file"], str):
            found.append(value["file"])
        for k, v in value.items():
            if k not in IMAGE_KEYS:
                code_refs(v, found)
    elif isinstance(value, list):
        for v in value:
            code_refs(v, found)


def main():
    root = sys.argv[1]
    faults = []
    manifests = 0
    for top in ("demo", "bench", "tests"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            if "game.json" not in files:
                continue
            manifests += 1
            path = os.path.join(folder, "game.json")
            with open(path, encoding="utf-8") as f:
                game = json.loads(strip_comments(f.read()))
            refs = []
            # Sounds name files too, which are no code.
            code_refs({k: v for k, v in game.items() if k != "sounds"}, refs)
            for ref in refs:
                if not ref.endswith(".twc"):
                    faults.append("%s: the code file %s does not end in .twc" % (path, ref))
                elif not os.path.isfile(os.path.join(folder, ref)):
                    faults.append("%s: no code file %s" % (path, ref))
            scripts = game.get("scripts", {})
            if isinstance(scripts.get("dir"), str):
                names = os.listdir(os.path.join(folder, scripts["dir"]))
                if not any(n.endswith(".twc") for n in names):
                    faults.append("%s: the scripts folder %s holds no .twc file" % (path, scripts["dir"]))
    for name in os.listdir(os.path.join(root, "docs")):
        if name.endswith(".md"):
            with open(os.path.join(root, "docs", name), encoding="utf-8") as f:
                for ref in re.findall(r'\{"file": "([^"]+)"\}', f.read()):
                    if not ref.endswith(".twc") and not ref.endswith(".png"):
                        faults.append("docs/%s: the code file %s does not end in .twc" % (name, ref))
    if manifests == 0:
        faults.append("no game.json found under %s" % root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
