// TEMP: what the loader uses of the interpreter, registry, error report and
// compiler until those land; replaced by their own headers then.
#pragma once

#include "Base/Types.h"

void ShowError(const char* text, bool abort);
int ShowMessage(const char* text);
bool Builtin_Find(const char* name, int* id);
int Variable_FindOrAddId(const char* name);
[[noreturn]] void Error_ExitProcess(int status);
extern bool g_VMTrace;
