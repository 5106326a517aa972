// A small assembler for the interpreter's byte code: writes instruction words
// from mnemonics and operands. Tests use it to run hand-made byte code; the
// game packer uses it to write compiled code.
//
// One instruction per line; ';' or '#' starts a comment; "name:" defines a
// label. Types are written as suffixes: d double, f float, i int32, l int64,
// b bool, v variable, s string, t debugger string, e none.
//
//   push.d 2.5 | push.f 1.5 | push.i 70000 | push.l 3000000000 | push.b 1
//   push.e -3            16-bit immediate, pushed as int32
//   push.s "text"        string (the text goes to the string table)
//   push.t 2             debugger string index
//   push.v REF           variable
//   pop.v.T REF          store a value of type T; target and index above it
//   pop.i.T REF          store; the value lies above the target and index
//   pop.e.T D A          stack rearrangement (D and A in 4-byte words)
//   dup.T N              immediate N (N + 1 copies / entries)
//   conv.FROM.TO
//   add|sub|mul|div|rem|mod|and|or|xor|shl|shr.L.R   (L below, R on top)
//   lt|le|eq|ne|ge|gt.L.R
//   neg.T | not.T | discard.T | ret.T | exit
//   b|bt|bf LABEL        branches (LABEL or a signed word offset +N / -N)
//   call NAME|ID, ARGC
//   pushenv LABEL | popenv LABEL | popenv.break
//   chkindex | brk       array-index check, debugger break
//   word 0x12345678 ...  raw words
//
// REF: TARGET.NAME with an optional "[]" (the element index is on the
// stack). TARGET: self, other, all, noone, global, gvar (-6, global when
// declared), local, lvar (-8, local when present), stack (the target is on
// the stack, below the index), or a number (an object index, or an instance
// id from 100000). NAME: a variable id or a name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct VMAsmHooks {
    // The string table index of a text.
    std::function<int(const std::string&)> stringIndex;
    // A function's id by name (-1 when unknown).
    std::function<int(const std::string&)> functionId;
    // A variable's id by name (-1 when unknown).
    std::function<int(const std::string&)> variableId;
};

struct VMAsmError {
    int line = 0;
    std::string message;
};

// Assembles source into words; false with the first error.
bool VMAsm_Assemble(const std::string& source, const VMAsmHooks& hooks, std::vector<uint32_t>* words,
                    VMAsmError* error);

// Hooks over the running engine: the process-wide string table, the
// function registry and the variable names (user names are added).
VMAsmHooks VMAsm_EngineHooks();
