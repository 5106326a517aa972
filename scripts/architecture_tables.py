"""The generated tables of docs/ARCHITECTURE.md, made from the sources.

    libraries       every folder's library by layer, what it holds (the first
                    sentence of its CMakeLists.txt's opening comment) and what
                    its DEPENDS name (the layer table and the CMakeLists.txt
                    files, read the way tests/layers/check_layers.py reads them)
    seams           the rows of Engine_Wire's table (Files/Runner/Engine_Wire.cpp):
                    the seam, what the lower layer installs it with and where
                    that is declared, and who supplies it (for the shell's,
                    what Shell_InstallEngineHooks, iPad/RunnerShell.cpp,
                    hands over by name)
    builtin-groups  the built-in groups in the order InitTWLFunctions
                    (Files/Runner/Tarnwick.cpp) registers them, each under the
                    label it logs, with the files of its registration calls

scripts/update-docs writes them between their "begin generated" lines and the
test docs.generated checks them. Each generator stops with a message when the
source no longer has the form it reads.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "layers"))
import check_layers  # noqa: E402

SOURCE_ROOTS = ("Files", "iPad", "host")


class Fault(Exception):
    pass


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def layer_table():
    """[(layer, [folders])] from the top down, as the layer test reads it."""
    rank = check_layers.read_layers(os.path.join(ROOT, "docs", "ARCHITECTURE.md"))
    layers = {}
    for folder, (position, name) in rank.items():
        layers.setdefault((position, name), []).append(folder)
    return [(name, folders) for (position, name), folders in sorted(layers.items(), reverse=True)]


def holds(folder):
    """The comment that opens the folder's CMakeLists.txt, to the end of its
    first sentence or its first ';' (then "...")."""
    path = os.path.join(ROOT, folder, "CMakeLists.txt")
    if not os.path.exists(path):
        return ""
    words = []
    for line in read(os.path.join(folder, "CMakeLists.txt")).split("\n"):
        if not line.startswith("#"):
            break
        words.append(line.lstrip("#").strip())
    text = " ".join(words)
    m = re.match(r"(.*?)(?:(\.)(?:\s|$)|(;)|$)", text)
    return m.group(1).strip() + (" ..." if m.group(3) else "")


def libraries():
    rows = ["| Layer | Folder | Library | Holds | DEPENDS |", "|---|---|---|---|---|"]
    for layer, folders in layer_table():
        for folder in folders:
            depends = check_layers.read_depends(ROOT, folder)
            if depends is None:
                library, named = "(programs)", ""
            else:
                library = "`tw_%s`" % check_layers.library_name(folder)
                named = " ".join(name for name, _ in depends)
            rows.append("| %s | `%s` | %s | %s | %s |" % (layer, folder, library, holds(folder), named))
    return "\n".join(rows) + "\n"


# ---- Where a name is declared ----

_declarations = None


def declared_in(name):
    """The header that declares a function or variable of the name (the first
    in path order), or None."""
    global _declarations
    if _declarations is None:
        _declarations = {}
        pattern = re.compile(r"^(?!\s*(?://|\*|return\b|#))\s*[A-Za-z_][^;{}()=]*?[\s*&]([A-Za-z_]\w*)\s*(\(|;|\[)",
                             re.M)
        for top in SOURCE_ROOTS:
            for folder, _, names in sorted(os.walk(os.path.join(ROOT, top))):
                for file in sorted(names):
                    if not file.endswith(".h"):
                        continue
                    path = os.path.relpath(os.path.join(folder, file), ROOT)
                    for m in pattern.finditer(read(path)):
                        _declarations.setdefault(m.group(1), path)
    return _declarations.get(name)


# ---- The seam table ----

WIRE = "Files/Runner/Engine_Wire.cpp"
ROW = re.compile(r'\{\s*"([^"]+)",\s*(true|false),\s*\[\]\(const ShellSeams&\s*(\w*)\)')
CALL = re.compile(r"\b([A-Za-z_]\w*)\s*(?:<[^<>()]*(?:<[^<>()]*>[^<>()]*)*>)?\s*\(")
NOT_NAMES = {"Put", "PutField", "return", "if", "sizeof"}


def seam_rows(text):
    """(name, shell, body) of every row of the table kSeams."""
    start = text.find("const Seam kSeams[] = {")
    if start < 0:
        raise Fault("%s: no table kSeams" % WIRE)
    at = text.index("{", start + len("const Seam kSeams[] ="))
    depth, end = 0, at
    for end in range(at, len(text)):
        depth += {"{": 1, "}": -1}.get(text[end], 0)
        if depth == 0:
            break
    table = re.sub(r"//[^\n]*", "", text[at + 1:end])
    rows, i = [], 0
    while True:
        m = ROW.search(table, i)
        if m is None:
            break
        depth, j = 0, m.start()
        while True:
            depth += {"{": 1, "}": -1}.get(table[j], 0)
            j += 1
            if depth == 0:
                break
        rows.append((m.group(1), m.group(2) == "true", m.group(3), table[m.end():j - 1]))
        i = j
    if not rows:
        raise Fault("%s: no rows in kSeams" % WIRE)
    return rows


def row_names(body):
    """The names a row's installer calls or hands over: (installer, field, the
    values it installs). Put(set, value) and PutField(get, set, &Hooks::field,
    value) say which is which; in any other row the installer is the name
    declared lowest in the layers (a lower layer calls up through it)."""
    put_field = re.search(r"\bPutField\(\s*\w+\s*,\s*(\w+)\s*,\s*&\w+::(\w+)\s*,\s*([\w.]+)\s*\)", body)
    if put_field:
        return put_field.group(1), put_field.group(2), [put_field.group(3)]
    put = re.search(r"\bPut\s*(?:<.*?>)?\(\s*(\w+)\s*,\s*([\w.]+)(?:\(\))?\s*\)", body)
    if put:
        return put.group(1), None, [put.group(2)]
    names = []
    for m in CALL.finditer(body):
        if m.group(1) not in NOT_NAMES and m.group(1) not in names:
            names.append(m.group(1))
    for m in re.finditer(r"(?:=|\{|,|\()\s*([A-Z][A-Za-z0-9]*_\w+)\b(?!\s*[({<])", body):
        if m.group(1) not in names:
            names.append(m.group(1))
    if len(names) < 2:
        raise Fault("%s: a seam installs through %s; this script reads Put, PutField or a call of the lower layer "
                    "with names of the higher" % (WIRE, names or "nothing"))
    rank = check_layers.read_layers(os.path.join(ROOT, "docs", "ARCHITECTURE.md"))

    def height(name):
        header = declared_in(name) or WIRE
        return rank[check_layers.folder_of(header, rank)][0]

    installer = min(names, key=height)
    return installer, None, [n for n in names if n != installer]


def where(name, own):
    """A name with the file that declares it (names of Engine_Wire.cpp's own
    providers: that file)."""
    if re.search(r"^\S[^\n]*\b%s\(" % re.escape(name), own, re.M):
        return "`%s` (%s)" % (name, WIRE)
    header = declared_in(name)
    if header is None:
        raise Fault("%s: the seam's %s is declared in no header" % (WIRE, name))
    return "`%s` (%s)" % (name, header)


SHELL = "iPad/RunnerShell.cpp"


def shell_suppliers():
    """The functions the shell hands over by name, by ShellSeams field (from
    Shell_InstallEngineHooks); fields given a lambda are left out."""
    if not os.path.exists(os.path.join(ROOT, SHELL)):
        return {}
    m = re.search(r"^void Shell_InstallEngineHooks\(\)\n\{\n(.*?)^\}", read(SHELL), re.M | re.S)
    if m is None:
        return {}
    return dict(re.findall(r"^\s*\w+\.(\w+) = ([A-Za-z_]\w*);", m.group(1), re.M))


def seams():
    text = read(WIRE)
    handed = shell_suppliers()
    out = ["| Seam | Installed with (the lower layer's) | Supplied by |", "|---|---|---|"]
    for name, shell, param, body in seam_rows(text):
        installer, field, values = row_names(body)
        low = where(installer, text)
        if field:
            low = low.replace("` (", "`: `%s` (" % field, 1)
        suppliers = []
        for value in values:
            if param and value.startswith(param + "."):
                field = value[len(param) + 1:]
                by = ": `%s`" % handed[field] if field in handed else ""
                suppliers.append("the shell (`ShellSeams::%s`%s)" % (field, by))
            else:
                suppliers.append(where(value, text))
        out.append("| %s | %s | %s |" % (name + (" (shell)" if shell else ""), low, "; ".join(suppliers)))
    return "\n".join(out) + "\n"


# ---- The built-in groups ----

STARTUP = "Files/Runner/Tarnwick.cpp"


def defined_in(function):
    """The source file that defines a function of the built-in folders."""
    pattern = re.compile(r"^void %s\(\)\s*$" % re.escape(function), re.M)
    for top in ("Files/Function", "Files/Run", "Files/Variable"):
        for folder, _, names in sorted(os.walk(os.path.join(ROOT, top))):
            for file in sorted(names):
                if file.endswith(".cpp"):
                    path = os.path.relpath(os.path.join(folder, file), ROOT)
                    if pattern.search(read(path)):
                        return path
    raise Fault("%s: %s is defined in no source of the built-in folders" % (STARTUP, function))


def builtin_groups():
    text = read(STARTUP)
    m = re.search(r"^void InitTWLFunctions\(\)\n\{\n(.*?)^\}", text, re.M | re.S)
    if m is None:
        raise Fault("%s: no InitTWLFunctions" % STARTUP)
    groups = []
    for line in m.group(1).split("\n"):
        label = re.search(r'DebugConsole->Output\("([^".\\]+)\.\.', line)
        call = re.match(r"\s*(\w+)\(\);", line)
        if label:
            groups.append((label.group(1), []))
        elif call and groups:
            groups[-1][1].append(call.group(1))
    if not groups:
        raise Fault("%s: InitTWLFunctions logs no group" % STARTUP)
    out = ["| Group (logged) | Registered by |", "|---|---|"]
    for label, calls in groups:
        if not calls:
            continue
        out.append("| %s | %s |" % (label, ", ".join("`%s` (%s)" % (c, defined_in(c)) for c in calls)))
    return "\n".join(out) + "\n"


GENERATORS = {"libraries": libraries, "seams": seams, "builtin-groups": builtin_groups}
