// The reference data of the built-in functions (tools/reference/builtins.txt),
// compiled in: one entry a line, "name(arguments) -> result | ...", the
// areas and the kinds of their arguments.
#pragma once

extern const char kBuiltinReferenceText[];
