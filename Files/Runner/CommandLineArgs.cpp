/*
 * Holds the argument list as a fixed array of heap copies. CommandLine_ClearArgs frees them, and a
 * full list refuses new ones.
 */
#include "Runner/CommandLineArgs.h"

#include "Base/MemoryManager.h"

namespace {

char* g_Args[kCommandLineMaxArgs];
int g_ArgCount = 0;

}  // namespace

void CommandLine_ClearArgs()
{
    for (int i = 0; i < g_ArgCount; ++i) {
        MEM_FREE(g_Args[i]);
        g_Args[i] = nullptr;
    }
    g_ArgCount = 0;
}

bool CommandLine_AddArg(const char* token)
{
    if (g_ArgCount >= kCommandLineMaxArgs) return false;
    // A null token is stored as an empty copy, so every stored slot holds a string.
    g_Args[g_ArgCount++] = MEM_STRDUP(token != nullptr ? token : "");
    return true;
}

int CommandLine_ArgCount()
{
    return g_ArgCount;
}

const char* CommandLine_Arg(int index)
{
    return index >= 0 && index < g_ArgCount ? g_Args[index] : nullptr;
}
