// Test support for the compiler.
#pragma once

#include <string>

class CInstance;
class CoreWorld;

// Registers, once: the built-in constants; the built-in functions
// show_debug_message (id 0, one argument), test_one (1, one argument),
// test_any (2, any number), test_four (3, four arguments); the built-in
// variables direction (0) and speed (1); and a world (of the interpreter
// alone) with the scripts scr_test (id 100000) and scr_exit.
void Test_Init();

// The tests' world and the instance they run code for.
CoreWorld& Test_World();
CInstance* Test_Instance();

// Lexes, resolves and parses text (a program, or an expression) and, with
// fold, folds it. The tree's dump, or "error: <message> @<column>" with the
// 1-based column of the compile error text.
std::string Test_Tree(const char* text, bool expression = false, bool fold = false);

// The message and column of the last compile error: "<message> @<column>".
std::string Test_LastError();
