#!/usr/bin/env python3
"""The checks of tools/reference/reference.py: each way the reference data can disagree with
the registry is refused with a message naming the line, and data that agrees
makes every page.

    reference_test.py      (status 1 when a case fails)
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "reference"))
import reference  # noqa: E402

HEAD = """kind real | a number
kind string | a text
kind colour | a colour
arg x, y: real
constants c_* | Colours | colour numbers
var x: real | the position
area draw | Drawing | shapes
"""

# The registry the data is checked against.
FUNCTIONS = {"draw_point": 2, "draw_text": 3, "choose": -1}
VARIABLES = {"x": ("instance", "rw")}
CONSTANTS = {"c_red": "255"}

GOOD = """draw_point(x, y) | Draws a pixel in c_red.
draw_text(x, y, text:string) | Draws a text.
choose(values:real...) -> real | One of the values.
"""


def check(data, functions=FUNCTIONS, variables=VARIABLES, constants=CONSTANTS):
    """The fault text, or None when the data passes."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(data)
    try:
        ref = reference.read_data(f.name)
        reference.validate(ref, functions, variables, constants)
        return None
    except reference.Fault as e:
        return str(e)
    finally:
        os.unlink(f.name)


class Checks(unittest.TestCase):
    def test_agreeing_data_passes(self):
        self.assertIsNone(check(HEAD + GOOD))

    def test_each_disagreement_is_refused_with_its_line(self):
        cases = [
            # (data, registry functions, the fault's text)
            (HEAD + GOOD.replace("draw_text(x, y, text:string) | Draws a text.\n", ""), FUNCTIONS,
             "no entry for the registered built-in draw_text (3 arguments)"),
            (HEAD + GOOD + "draw_gone(x) | Gone.\n", FUNCTIONS, ":11: draw_gone is no registered built-in"),
            (HEAD + GOOD.replace("draw_point(x, y)", "draw_point(x)"), FUNCTIONS,
             ":8: draw_point takes 2 arguments, the entry lists 1"),
            (HEAD + GOOD.replace("draw_point(x, y)", "draw_point(x, [y])"), FUNCTIONS,
             "draw_point takes 2 arguments, the entry lists 2 and a variable part"),
            (HEAD + GOOD.replace("text:string", "text"), FUNCTIONS, ":9: argument text of draw_text has no kind"),
            (HEAD + GOOD.replace("text:string", "text:str"), FUNCTIONS, ":9: unknown kind 'str'"),
            (HEAD + GOOD.replace("-> real", "-> number"), FUNCTIONS, ":10: unknown kind 'number'"),
            (HEAD + GOOD.replace("in c_red", "in c_rde"), FUNCTIONS, ":8: c_rde names nothing registered"),
            (HEAD.replace("var x: real | the position\n", "") + GOOD, FUNCTIONS,
             "no var line for the built-in variable x"),
            (HEAD.replace("constants c_* |", "constants k_* |") + GOOD, FUNCTIONS, "no constants group holds c_red"),
            (HEAD + GOOD + "draw_point(x, y) | Again.\n", FUNCTIONS, ":11: function draw_point twice"),
            (HEAD + "draw_bad(x y) | Broken.\n", FUNCTIONS, "argument 'x y' of draw_bad"),
        ]
        for data, functions, fault in cases:
            with self.subTest(fault=fault):
                got = check(data, functions)
                self.assertIsNotNone(got)
                self.assertIn(fault, got)

    def test_names_in_quotes_and_backticks_are_not_checked(self):
        self.assertIsNone(check(HEAD + GOOD.replace("in c_red", 'in `no_such_name` or "c_rde"')))


class Pages(unittest.TestCase):
    def test_every_area_gets_a_page_with_each_entry(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(HEAD + GOOD)
        try:
            ref = reference.read_data(f.name)
        finally:
            os.unlink(f.name)
        page = reference.render_area(ref, ref.areas[0], FUNCTIONS)
        self.assertIn("### draw_text\n\n`draw_text(x, y, text)` → nothing", page)
        self.assertIn("`choose(values...)` → real", page)
        self.assertIn("Takes any number of arguments.", page)
        self.assertIn("Arguments: `x` real, `y` real, `text` string.", page)
        sheet = reference.render_cheatsheet(ref)
        self.assertIn("- [`choose(values...)`](draw.md#choose) → real", sheet)


if __name__ == "__main__":
    unittest.main()
