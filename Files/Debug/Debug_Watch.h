// Watches: expressions the IDE compiled into the interpreter's byte code,
// sent with the names they use. The runner links the names, checks the code
// and runs it with silent errors on a small fixed stack.
#pragma once

#include <string>
#include <vector>

#include "Base/Types.h"
#include "Debug/Debug_Wire.h"

struct VMValue;

// The instruction that pushes an entry of the watch's string table.
constexpr u32 kWatchStringPushWord = 0xC0070000;
// The stack a watch runs on.
constexpr int kWatchStackBytes = 16384;
// Instructions a watch may run (its script calls and the code its built-ins
// run included); one that runs out fails.
constexpr u64 kWatchInstructionBudget = 1000000;

struct DebugWatchRef {
    std::string name;
    std::vector<u32> offsets;  // of the instruction whose operand takes the id
};

struct DebugWatch {
    u32 id = 0;
    std::string expression;
    std::vector<u8> code;
    std::vector<DebugWatchRef> variables;
    std::vector<DebugWatchRef> functions;
    std::vector<std::string> strings;
    std::vector<u32> stringPushes;  // offsets of the operand after the push
};

// Reads one watch of a request; false (the reader failed) when it runs past
// the request.
bool DebugWatch_Read(DebugReader& r, DebugWatch* watch);

// The watch's code with its names linked, when every patch lies inside the
// code on a word, every instruction decodes and every branch lands on an
// instruction inside it; false otherwise.
bool DebugWatch_Link(const DebugWatch& watch, std::vector<u8>* code);

// Runs the watch: in the stopped frame (its locals, self and other) or, when
// no code runs, on the watch instance with fresh locals, under the watch's
// instruction budget. The result is the string "Unable to evaluate" when the
// code is refused, fails or runs out of instructions.
void DebugWatch_Evaluate(const DebugWatch& watch, VMValue* result);
