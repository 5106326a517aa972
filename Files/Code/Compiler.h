// The compiler's entry points besides CCode_Compile.
//
// Game code stored as source text is compiled when it is first needed:
// CCode_Compile (Code.h) calls Code_CompileSource (Code_CompileSeam.cpp),
// which runs the phases, each in its own file: Lexer (tokens), Resolver
// (numbers, strings, function ids through Builtin_Find, resource names before
// named constants, variable ids), Parser (the tree of CodeNode.h), Fold
// (constant folding with the operators of ConstOps.h) and CodeGen (byte code
// and a line table of one pair per statement). What it generates is checked
// like any other byte code (VMCheck.h) before it runs.
#pragma once

#include "Code/VMValue.h"

class CCode;

// The value of a constant expression text (a number, a quoted text, named
// constants and operators); a null or blank text gives real 0. out (an
// initialised value) receives it. False when the text does not compile to
// one constant.
bool Compile_ConstantText(const char* text, VMValue* out);
