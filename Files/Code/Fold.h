// Constant folding, the compiler's last phase before code generation. One
// bottom-up walk of the parse tree that
//  - evaluates unary and binary operations on constants (Const_Unary,
//    Const_Binary: rounding and exact comparison, unlike run time),
//  - marks case labels with a constant expression (kind 31),
//  - makes unqualified variables declared earlier with var local (-7),
//  - turns variables with a constant instance and no index into kind 8.
#pragma once

#include "Code/CodeNode.h"

class CCode;

// Room in the table of locals declared with var in one code text; one more
// fails the compile with "Too many local variables.".
constexpr int FOLD_MAX_LOCALS = 10000;

// Folds the tree in place. True when no error was reported. Clears
// g_Code.errorFlag first.
bool Fold_Tree(CCode* code, CodeNode* root);

// The real rounded to the nearest integer, ties to even, limited to the int
// range (NaN gives 0).
int Fold_RoundToInt(double d);
