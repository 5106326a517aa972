// Runs code objects on a dummy instance and prints to the console: the test
// harness of the interpreter.
//
// Two libraries: tw_testsupport_core (VMHarness_Core.cpp) needs the
// interpreter alone (tests of Files/Code link without the game model and run
// code for an instance of a CoreWorld, CoreWorld.h); tw_testsupport adds
// Start and Dummy over the game model.
#pragma once

#include <string>

#include "Code/Code.h"
#include "Code/VMValue.h"

class CInstance;

namespace VMHarness {

// Starts the memory manager, the global variables and the interpreter.
void StartCore();
// StartCore, with the game's world as the default (tw_testsupport).
void Start();

// The dummy instance the harness runs code for (self and other), with its
// own variable list, a game instance that lives for the process
// (tw_testsupport).
CInstance* Dummy();

// A code object over assembled byte code (the code object owns the words);
// null with the assembler's message in *error.
CCode* Assemble(const std::string& text, std::string* error, bool expression = false, const char* name = "harness");

// A code object compiled from source text; null with the compile error in
// *error.
CCode* Compile(const std::string& text, std::string* error, bool expression = false, const char* name = "harness");

// Runs code for self (as self and other); *result (may be null) starts as
// real 0. Run runs it on the dummy instance.
void RunOn(CInstance* self, CCode* code, VMValue* result);
void Run(CCode* code, VMValue* result);

// The value's text ("abc", 3, 2.50, { { 1,2 },  }, undefined).
std::string ValueText(const VMValue& value);

// The value's kind and text: "real 3", "string ab", "int32 3", "int64 3",
// "undefined", "array", "ptr 4660" (the pointer's number), "kind N".
std::string KindedText(const VMValue& value);

// Registers the console output built-in show_debug_message(value) unless a
// built-in of that name exists: a string is logged unchanged, another value
// as its text.
void RegisterPrint();

// Assembles (or compiles) text, runs it on the dummy instance and prints
// "result = <text>" to the console; returns 0, or 1 when the text did not
// assemble or compile.
int RunText(const std::string& text, bool source, bool expression);

// The lines of text joined by '|'.
std::string JoinLines(const std::string& text);

}  // namespace VMHarness
