#!/usr/bin/env python3
"""Writes the reference of the built-ins, docs/reference/*.md.

    tools/reference/reference.py BIN_DIR OUT_DIR

It joins two sources: what the runner registers (`tarnwick --list-registry`:
every built-in function with its argument count, every built-in variable with
its scope and whether it can be set, every built-in constant with its value)
and what builtins.txt beside this script says about them (argument names and
kinds, results, one line each, the errors, the areas). builtins.txt is also
compiled into the runner, whose `--list-builtins` prints its signatures.

It stops with a message (status 1) when the two disagree: a registered
function, variable or constant group without an entry, an entry naming
nothing registered, an argument list whose length is not the registered
count, an argument or result without a kind.
"""
import collections
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "builtins.txt")

NAME = r"[A-Za-z_][A-Za-z0-9_]*"
FUNCTION = re.compile(r"^(%s)\((.*?)\)(?:\s*->\s*(\S+))?\s*\|\s*(.*?)\s*(?:\|\s*(.*?)\s*)?$" % NAME)
ARGUMENT = re.compile(r"^(\[)?(%s)(?::([A-Za-z0-9_/]+))?(\.\.\.)?(\])?$" % NAME)


class Fault(Exception):
    pass


def fail(where, message):
    raise Fault("%s: %s" % (where, message))


Area = collections.namedtuple("Area", "key title about functions kinds")
Function = collections.namedtuple("Function", "name args result text errors line")
Arg = collections.namedtuple("Arg", "name kind optional repeats")
Variable = collections.namedtuple("Variable", "name kind text line")
Group = collections.namedtuple("Group", "patterns title text")


class Reference:
    def __init__(self):
        self.kinds = collections.OrderedDict()  # kind -> what it is
        self.arg_kinds = {}  # argument name -> kind, for every area
        self.areas = []
        self.functions = {}
        self.variables = collections.OrderedDict()
        self.groups = []


def read_data(path=DATA):
    ref = Reference()
    area = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        where = "%s:%d" % (os.path.relpath(path), number)
        line = line.rstrip()
        if not line or line.startswith("#"):
            continue
        word = line.split(" ", 1)[0]
        if word == "kind":
            m = re.match(r"^kind (\S+) \| (.+)$", line)
            if not m:
                fail(where, "a kind line is 'kind NAME | what it is'")
            ref.kinds[m.group(1)] = m.group(2)
        elif word == "arg":
            m = re.match(r"^arg (.+?): (\S+)$", line)
            if not m:
                fail(where, "an arg line is 'arg NAME, NAME...: KIND'")
            table = area.kinds if area is not None else ref.arg_kinds
            for name in m.group(1).split(","):
                table[name.strip()] = (m.group(2), where)
        elif word == "area":
            m = re.match(r"^area ([a-z0-9-]+) \| (.+?) \| (.+)$", line)
            if not m:
                fail(where, "an area line is 'area KEY | Title | what it covers'")
            area = Area(m.group(1), m.group(2), m.group(3), [], {})
            if any(a.key == area.key for a in ref.areas):
                fail(where, "area %s twice" % area.key)
            ref.areas.append(area)
        elif word == "var":
            m = re.match(r"^var (%s): (\S+) \| (.+)$" % NAME, line)
            if not m:
                fail(where, "a var line is 'var NAME: KIND | what it holds'")
            if m.group(1) in ref.variables:
                fail(where, "variable %s twice" % m.group(1))
            ref.variables[m.group(1)] = Variable(m.group(1), m.group(2), m.group(3), where)
        elif word == "constants":
            m = re.match(r"^constants (.+?) \| (.+?) \| (.+)$", line)
            if not m:
                fail(where, "a constants line is 'constants NAME-or-PREFIX* ... | Title | what they are'")
            ref.groups.append(Group(m.group(1).split(), m.group(2), m.group(3)))
        else:
            m = FUNCTION.match(line)
            if not m:
                fail(where, "not a kind, arg, area, var, constants or function line")
            if area is None:
                fail(where, "a function before the first area")
            name = m.group(1)
            if name in ref.functions:
                fail(where, "function %s twice (also %s)" % (name, ref.functions[name].line))
            args = []
            for text in [a.strip() for a in m.group(2).split(",")] if m.group(2).strip() else []:
                a = ARGUMENT.match(text)
                if not a or bool(a.group(1)) != bool(a.group(5)):
                    fail(where, "argument %r of %s: NAME, NAME:KIND, NAME..., [NAME]" % (text, name))
                args.append(Arg(a.group(2), a.group(3), bool(a.group(1)), bool(a.group(4))))
            fn = Function(name, args, m.group(3), m.group(4), m.group(5) or "", where)
            ref.functions[name] = fn
            area.functions.append(fn)
    return ref


def read_registry(bin_dir):
    out = subprocess.run([os.path.join(bin_dir, "tarnwick"), "--list-registry"], check=True,
                         capture_output=True, text=True).stdout
    functions, variables, constants = {}, collections.OrderedDict(), collections.OrderedDict()
    for line in out.splitlines():
        cells = line.split("\t")
        if cells[0] == "function":
            functions[cells[1]] = int(cells[2])
        elif cells[0] == "variable":
            variables[cells[1]] = (cells[2], cells[3])
        elif cells[0] == "constant":
            constants[cells[1]] = cells[2]
    return functions, variables, constants


def kind_of(ref, area, arg, fn):
    if arg.kind:
        kind = arg.kind
    elif arg.name in area.kinds:
        kind = area.kinds[arg.name][0]
    elif arg.name in ref.arg_kinds:
        kind = ref.arg_kinds[arg.name][0]
    else:
        fail(fn.line, "argument %s of %s has no kind (write %s:KIND, or an arg line)" % (arg.name, fn.name, arg.name))
    check_kind(ref, kind, fn.line)
    return kind


def check_kind(ref, kind, where):
    base = kind[:-2] if kind.endswith("[]") else kind
    for part in base.split("/"):
        if part not in ref.kinds:
            fail(where, "unknown kind %r (a kind line names each kind)" % part)


def group_of(groups, name):
    for g in groups:
        for p in g.patterns:
            if name == p or (p.endswith("*") and name.startswith(p[:-1])):
                return g
    return None


def validate(ref, functions, variables, constants):
    faults = []
    for name, count in sorted(functions.items()):
        fn = ref.functions.get(name)
        if fn is None:
            faults.append("builtins.txt: no entry for the registered built-in %s (%s arguments)"
                          % (name, "any" if count < 0 else count))
            continue
        variable = any(a.optional or a.repeats for a in fn.args)
        if count >= 0 and (variable or len(fn.args) != count):
            faults.append("%s: %s takes %d arguments, the entry lists %d%s" % (
                fn.line, name, count, len(fn.args), " and a variable part" if variable else ""))
    for name, fn in sorted(ref.functions.items()):
        if name not in functions:
            faults.append("%s: %s is no registered built-in" % (fn.line, name))
    for name in variables:
        if name not in ref.variables:
            faults.append("builtins.txt: no var line for the built-in variable %s" % name)
    for name, v in ref.variables.items():
        if name not in variables:
            faults.append("%s: %s is no built-in variable" % (v.line, name))
    for name in constants:
        if group_of(ref.groups, name) is None:
            faults.append("builtins.txt: no constants group holds %s" % name)
    for g in ref.groups:
        if not any(group_of([g], n) for n in constants):
            faults.append("builtins.txt: the constants group %r holds no registered constant" % g.title)
    # A name written in a description names something registered (or one of
    # the entry's arguments, or a kind); names in backticks and in quotes
    # are left alone.
    known = set(functions) | set(variables) | set(constants) | set(ref.kinds)
    texts = [(fn.line, fn.text + " " + fn.errors, {a.name for a in fn.args}) for fn in ref.functions.values()]
    texts += [(v.line, v.text, set()) for v in ref.variables.values()]
    for where, text, args in texts:
        text = re.sub(r'`[^`]*`|"[^"]*"', "", text)
        for name in re.findall(r"\b[a-z][a-z0-9]*_[a-z0-9_]*\b", text):
            if name not in known and name not in args:
                faults.append("%s: %s names nothing registered (quote a name that is not a built-in in backticks)"
                              % (where, name))
    if faults:
        raise Fault("\n".join(faults))
    for area in ref.areas:
        for fn in area.functions:
            for a in fn.args:
                kind_of(ref, area, a, fn)
            if fn.result:
                check_kind(ref, fn.result, fn.line)
    for v in ref.variables.values():
        check_kind(ref, v.kind, v.line)


HEADER = "<!-- Written by tools/reference/reference.py from tools/reference/builtins.txt and the runner's registry; edit those, then run scripts/update-docs BIN_DIR. -->\n\n"


def signature(fn):
    parts = []
    for a in fn.args:
        text = a.name + ("..." if a.repeats else "")
        parts.append("[%s]" % text if a.optional else text)
    return "%s(%s)" % (fn.name, ", ".join(parts))


def render_area(ref, area, functions):
    out = [HEADER, "# %s\n\n" % area.title, "%s\n\n" % area.about]
    out.append("[All areas](README.md) · [Cheatsheet](cheatsheet.md) · [Messages](../MESSAGES.md)\n\n")
    for fn in area.functions:
        out.append("### %s\n\n" % fn.name)
        out.append("`%s`" % signature(fn))
        out.append(" → %s\n\n" % (fn.result if fn.result else "nothing"))
        out.append("%s\n\n" % fn.text)
        details = []
        if fn.args:
            details.append("Arguments: " + ", ".join("`%s` %s" % (a.name, kind_of(ref, area, a, fn)) for a in fn.args)
                           + ".")
        if functions[fn.name] < 0:
            details.append("Takes any number of arguments.")
        if fn.errors:
            details.append("Errors: %s" % fn.errors)
        if details:
            out.append("  \n".join(details) + "\n\n")
    return "".join(out)


def render_cheatsheet(ref):
    out = [HEADER, "# Cheatsheet\n\n",
           "Every built-in function on one page, by area; each name links to its entry. "
           "`→` gives the result (none: nothing useful).\n\n"]
    for area in ref.areas:
        out.append("## [%s](%s.md)\n\n" % (area.title, area.key))
        for fn in area.functions:
            sig = signature(fn)
            out.append("- [`%s`](%s.md#%s)%s\n" % (sig, area.key, fn.name.lower(),
                                                     " → " + fn.result if fn.result else ""))
        out.append("\n")
    return "".join(out)


def render_variables(ref, variables):
    out = [HEADER, "# Built-in variables\n\n",
           "Instance variables belong to each instance (`x`, or `other.x`, `inst.x`); global ones are the "
           "game's, read by name anywhere. Read-only ones cannot be assigned: assigning one stops the game with \"Pop :: Execution Error - Variable set failed <name> - read only variable?\". "
           "A kind ending in `[]` is indexed: `alarm[0]`.\n\n"]
    for scope, title in (("instance", "Instance variables"), ("global", "Global variables")):
        out.append("## %s\n\n| variable | kind | | |\n|---|---|---|---|\n" % title)
        for name, (sc, access) in variables.items():
            if sc != scope:
                continue
            v = ref.variables[name]
            out.append("| `%s` | %s | %s | %s |\n" % (name, v.kind, "read-only" if access == "ro" else "", v.text))
        out.append("\n")
    return "".join(out)


def render_constants(ref, constants):
    out = [HEADER, "# Built-in constants\n\n",
           "Every constant the runner defines, by group, with its value. Colours are 0xBBGGRR "
           "(red in the low byte).\n\n"]
    for g in ref.groups:
        out.append("## %s\n\n%s\n\n| constant | value |\n|---|---|\n" % (g.title, g.text))
        for name, value in constants.items():
            if group_of(ref.groups, name) is g:
                out.append("| `%s` | %s |\n" % (name, value))
        out.append("\n")
    return "".join(out)


def render_index(ref, functions, variables, constants):
    out = [HEADER, "# Reference of the built-ins\n\n",
           "Every built-in function, variable and constant of game code. Each area's page gives, for every "
           "function, its signature, the kind of each argument, its result, what it does and the errors it "
           "reports. The [cheatsheet](cheatsheet.md) lists every signature on one page, "
           "[variables](variables.md) and [constants](constants.md) the built-in variables and constants, and "
           "[../MESSAGES.md](../MESSAGES.md) the error messages a game can meet, with their causes and fixes. "
           "`tarnwick --list-builtins` prints every signature.\n\n",
           "%d functions, %d variables, %d constants.\n\n" % (len(functions), len(variables), len(constants)),
           "## A first game\n\n",
           "A game is a folder with a `game.json` manifest (objects with their events, rooms, sprites from PNG "
           "files, fonts, sounds) that `tarnwick-pack` packs: [../PACKER.md](../PACKER.md) describes it, "
           "[../LANGUAGE.md](../LANGUAGE.md) the code in the events and [how a game runs](../LANGUAGE.md#how-a-game-runs): "
           "the order of the Create events and creation codes, the order of events in a step, that a Draw event "
           "replaces the drawing of the sprite, what `solid` does in a collision. The areas a first game uses: "
           "[drawing sprites](sprites-drawing.md#draw_sprite) and [text](text.md#draw_text) in Draw events, "
           "[keys and the mouse](input.md#keyboard_check) in Step events, "
           "[instances and collisions](instances.md#instance_create), [rooms](game.md#room_goto), "
           "[sound](audio.md#sound_play), [lists and maps](ds.md#ds_list_create), "
           "[saving in INI files](files.md#ini_open) (written into the save area) and the "
           "[highscore table](interaction.md#highscore_add). The [variables](variables.md) hold the instance's "
           "position, speed and sprite; `score`, `lives` and `room` are global.\n\n",
           "## Reading an entry\n\n",
           "`draw_sprite(sprite, subimg, x, y)` → nothing: the arguments in order, then the result. "
           "`[name]` is an optional argument and `name...` any number more; such functions take any number of "
           "arguments. A wrong count is refused when the code is compiled: "
           "\"Wrong number of arguments to function or script.\"\n\n",
           "## Errors\n\n",
           "\"Errors:\" lists the messages a function reports. Each is a report on the console (\"ERROR!!! :: \", "
           "the event, the message and the call stack; [../LANGUAGE.md](../LANGUAGE.md#errors-at-run-time)) and "
           "is one of three kinds:\n\n",
           "- no mark: the code that made the call runs on to the end of its event; then no other event runs and the game "
           "ends at the end of the step with exit status 2. With the engine option `-noerrors` (and without the "
           "manifest option `errors_abort`) the game goes on instead.\n",
           "- (fatal): reported as \"FATAL ERROR\"; the code after the call still runs to the end of its event, "
           "then the game ends at the end of the step with exit status 2, `-noerrors` or not.\n",
           "- (ends the run): reported as \"FATAL ERROR\" too, but the run ends at once with exit status 3: "
           "the code after the call does not run.\n\n",
           "Functions that check the kind of an argument end the run that way (status 3) on a wrong one, with "
           "\"<function> argument <n> incorrect type expecting a Number\" (or \"... a String\"); the others "
           "take a text given for a number as 0 and a number given for a text as the empty text. A line the "
           "entry calls \"a console line\" is only printed: the game goes on.\n\n",
           "## Kinds\n\n| kind | |\n|---|---|\n"]
    for kind, text in ref.kinds.items():
        out.append("| %s | %s |\n" % (kind, text))
    out.append("\n## Areas\n\n| area | functions | |\n|---|---|---|\n")
    for area in ref.areas:
        out.append("| [%s](%s.md) | %d | %s |\n" % (area.title, area.key, len(area.functions), area.about))
    out.append("\n## Every function\n\n")
    where = {fn.name: area.key for area in ref.areas for fn in area.functions}
    by_letter = collections.OrderedDict()
    for name in sorted(functions, key=lambda n: (n.lower(), n)):
        by_letter.setdefault(name[0].lower(), []).append(name)
    for letter, names in by_letter.items():
        out.append("**%s** " % letter.upper())
        out.append(" · ".join("[%s](%s.md#%s)" % (n, where[n], n.lower()) for n in names))
        out.append("\n\n")
    return "".join(out)


def generate(bin_dir, out_dir, data=DATA):
    """Writes the pages into out_dir; returns their file names."""
    ref = read_data(data)
    functions, variables, constants = read_registry(bin_dir)
    validate(ref, functions, variables, constants)
    pages = {"README.md": render_index(ref, functions, variables, constants),
             "cheatsheet.md": render_cheatsheet(ref),
             "variables.md": render_variables(ref, variables),
             "constants.md": render_constants(ref, constants)}
    for area in ref.areas:
        pages[area.key + ".md"] = render_area(ref, area, functions)
    os.makedirs(out_dir, exist_ok=True)
    for name, text in pages.items():
        with open(os.path.join(out_dir, name), "w", encoding="utf-8") as f:
            f.write(text)
    return sorted(pages)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        generate(sys.argv[1], sys.argv[2])
    except Fault as e:
        print(e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
