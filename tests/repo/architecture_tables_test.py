#!/usr/bin/env python3
"""The checks of scripts/architecture_tables.py over a small tree: each form
of a seam row gives its installer and its suppliers with the files that
declare them, the library and group tables come out of the layer table, the
CMakeLists.txt files and InitTWLFunctions, and a row the script cannot read
is refused with a message instead of a wrong table.

    architecture_tables_test.py      (status 1 when a case fails)
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import architecture_tables as tables  # noqa: E402

LAYERS = """# Architecture

## Layers

```text
start-up     Files/Runner
built-ins    Files/Function
game-model   Files/Object
core         Files/Code
```
"""

TREE = {
    "docs/ARCHITECTURE.md": LAYERS,
    "Files/Code/CMakeLists.txt": "# Values and the interpreter; more.\ntw_library(code SOURCES World.cpp)\n",
    "Files/Object/CMakeLists.txt": "# Objects and events. More.\ntw_library(object SOURCES a.cpp DEPENDS code)\n",
    "Files/Function/CMakeLists.txt": "tw_library(function SOURCES f.cpp DEPENDS object code)\n",
    "Files/Runner/CMakeLists.txt": "# Start-up.\ntw_library(runner SOURCES w.cpp DEPENDS function object code)\n",
    "Files/Code/World.h": "struct IWorld;\n// Installs the world.\nvoid World_SetDefault(IWorld* world);\n"
                          "void Code_SetHooks(const Hooks& hooks);\nvoid Code_SetSpeed(int (*speed)());\n",
    # Sorts before World.h: its call of Code_SetHooks is no declaration.
    "Files/Code/Hooks.h": "// Code_SetHooks(hooks) installs them.\ninline void Wrap(const Hooks& h)\n{\n"
                          "    Code_SetHooks(h);\n}\n",
    "Files/Object/Object_Event.h": "void Event_Perform(int kind);\nbool Object_Break();\n",
    "Files/Run/Run_World.h": "IWorld* GameWorld();\n",
    "Files/Function/Function_Game.cpp": "void InitGameFunctions()\n{\n}\n",
    "Files/Function/Function_Math.cpp": "void InitMathFunctions()\n{\n}\nvoid InitDateFunctions()\n{\n}\n",
    "iPad/RunnerShell.cpp": "void Shell_InstallEngineHooks()\n{\n    ShellSeams shell;\n    shell.view = View_Show;\n"
                            "    shell.other = [] {};\n    Engine_Wire(&shell);\n}\n",
    "Files/Runner/Tarnwick.cpp": """void InitTWLFunctions()
{
    DebugConsole->Output("Game..");
    InitGameFunctions();
    DebugConsole->Output("Math..");
    InitMathFunctions();
    InitDateFunctions();
    DebugConsole->Output("Fini\\n");
}
""",
}

WIRE = """namespace {
int CurrentSpeed()
{
    return 1;
}
const Seam kSeams[] = {
    // The world.
    {"world", false, [](const ShellSeams&) { return Put<IWorld*>(World_SetDefault, GameWorld()); }},
    {"speed", false, [](const ShellSeams&) { return Put<int (*)()>(Code_SetSpeed, CurrentSpeed); }},
    {"hooks", false,
     [](const ShellSeams&) {
         Hooks hooks;
         hooks.perform = Event_Perform;
         Code_SetHooks(hooks);
         return true;
     }},
    {"view", true, [](const ShellSeams& s) { return PutField(Code_Hooks, Code_SetHooks, &Hooks::view, s.view); }},
%s};
}
"""


class Tree(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tw-arch-tables-")
        for path, text in TREE.items():
            os.makedirs(os.path.dirname(os.path.join(self.root, path)), exist_ok=True)
            with open(os.path.join(self.root, path), "w") as f:
                f.write(text)
        self.saved = tables.ROOT
        tables.ROOT = self.root
        tables._declarations = None
        self.wire("")

    def tearDown(self):
        tables.ROOT = self.saved
        tables._declarations = None
        shutil.rmtree(self.root)

    def wire(self, extra_rows):
        with open(os.path.join(self.root, tables.WIRE), "w") as f:
            f.write(WIRE % extra_rows)

    def test_seam_rows_of_every_form(self):
        rows = tables.seams().split("\n")[2:-1]
        self.assertEqual(rows, [
            "| world | `World_SetDefault` (Files/Code/World.h) | `GameWorld` (Files/Run/Run_World.h) |",
            "| speed | `Code_SetSpeed` (Files/Code/World.h) | `CurrentSpeed` (Files/Runner/Engine_Wire.cpp) |",
            "| hooks | `Code_SetHooks` (Files/Code/World.h) | `Event_Perform` (Files/Object/Object_Event.h) |",
            "| view (shell) | `Code_SetHooks`: `view` (Files/Code/World.h) | the shell (`ShellSeams::view`: `View_Show`) |",
        ])

    def test_rows_it_cannot_place_are_refused(self):
        cases = [
            # An installer no header declares (a call in a comment or a body is no declaration).
            ('    {"pace", false, [](const ShellSeams&) { return Put(Code_SetPace, CurrentSpeed); }},\n',
             "Code_SetPace is declared in no header"),
            # A row that installs nothing the script can read.
            ('    {"odd", false, [](const ShellSeams&) { return true; }},\n',
             "this script reads Put, PutField or a call"),
        ]
        for row, fault in cases:
            with self.subTest(fault=fault):
                self.wire(row)
                with self.assertRaises(tables.Fault) as caught:
                    tables.seams()
                self.assertIn(fault, str(caught.exception))

    def test_libraries_and_groups(self):
        self.assertEqual(tables.libraries().split("\n")[2:-1], [
            "| start-up | `Files/Runner` | `tw_runner` | Start-up | function object code |",
            "| built-ins | `Files/Function` | `tw_function` |  | object code |",
            "| game-model | `Files/Object` | `tw_object` | Objects and events | code |",
            "| core | `Files/Code` | `tw_code` | Values and the interpreter ... |  |",
        ])
        self.assertEqual(tables.builtin_groups().split("\n")[2:-1], [
            "| Game | `InitGameFunctions` (Files/Function/Function_Game.cpp) |",
            "| Math | `InitMathFunctions` (Files/Function/Function_Math.cpp), "
            "`InitDateFunctions` (Files/Function/Function_Math.cpp) |",
        ])


if __name__ == "__main__":
    unittest.main()
