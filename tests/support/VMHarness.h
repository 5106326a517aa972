// Runs code objects on a dummy instance and prints to the console: the test
// harness of the interpreter until the runner plays games.
#pragma once

#include <string>

#include "Code/Code.h"
#include "Code/VMValue.h"

class CInstance;

namespace VMHarness {

// Starts the memory manager, the game's world (the default), the global
// variables and the interpreter.
void Start();

// The dummy instance the harness runs code for (self and other), with its
// own variable list. It lives for the process.
CInstance* Dummy();

// A code object over assembled byte code (the code object owns the words);
// null with the assembler's message in *error.
CCode* Assemble(const std::string& text, std::string* error, bool expression = false, const char* name = "harness");

// A code object compiled from source text; null with the compile error in
// *error.
CCode* Compile(const std::string& text, std::string* error, bool expression = false, const char* name = "harness");

// Runs code on the dummy instance; *result (may be null) starts as real 0.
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

// Assembles (or compiles) text, runs it and prints "result = <text>" to the
// console; returns 0, or 1 when the text did not assemble or compile.
int RunText(const std::string& text, bool source, bool expression);

}  // namespace VMHarness
