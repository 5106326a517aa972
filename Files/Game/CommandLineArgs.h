// The command-line argument list: every token the command-line parser reads
// (options and their values alike), in order. parameter_count and
// parameter_string read it. Main thread only.
#pragma once

constexpr int kCommandLineMaxArgs = 100;

// Frees every token; the count becomes 0.
void CommandLine_ClearArgs();
// Appends a managed copy of token (null counts as empty). False, nothing
// kept, when the list already holds kCommandLineMaxArgs tokens.
bool CommandLine_AddArg(const char* token);
int CommandLine_ArgCount();
// Token index, or null outside 0 .. count - 1.
const char* CommandLine_Arg(int index);
