// The byte-code generator: one pass over a folded parse tree that writes
// instruction words (Code/VMOpcodes.h), keeps a stack of the types the code
// will leave on the interpreter's stack, converts where an operator needs a
// particular type and resolves forward branches through per-label lists.
//
// It also writes a line table: one {code offset, source offset} pair at the
// start of each statement (and of a loop condition generated apart from its
// statement), so runtime errors and the debugger can name source lines.
#pragma once

#include "Code/CodeNode.h"

class CCode;
class VMBuffer;

// Entries of the type stack; deeper expressions fail to compile with
// "Expression is too complex.".
constexpr int CODEGEN_TYPE_STACK = 1024;

// Starts a run: creates the code and line-table buffers with the given
// capacities (in bytes), empties the type stack and the labels. code is the
// object being compiled (its errors are reported against it; may be null).
void CodeGen_Begin(int codeCapacity, int lineTableCapacity, CCode* code = nullptr);

// Generates a program: the statements of a block root in order (no final
// instruction). False after reporting an error.
bool CodeGen_Statements(const CodeNode* root);

// Generates an expression and converts its result to a variable. False after
// reporting an error.
bool CodeGen_Expression(const CodeNode* root);

// Sets each buffer's size to the bytes written and hands both over (the
// caller owns them). Ends the run.
void CodeGen_Finish(VMBuffer** code, VMBuffer** lineTable);
