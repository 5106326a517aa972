/*
 * Keeps the argument tokens in the runner's shared state as managed string copies, at most
 * kCommandLineMaxArgs of them; adding appends at the count and clearing frees them.
 */
#include "Game/CommandLineArgs.h"

#include "Base/MemoryManager.h"
#include "Game/Runner_State.h"

void CommandLine_ClearArgs()
{
    for (int i = 0; i < g_Runner.argCount; ++i) {
        // Slots are nulled so no stale pointer remains past the count.
        MEM_FREE(g_Runner.args[i]);
        g_Runner.args[i] = nullptr;
    }
    g_Runner.argCount = 0;
}

bool CommandLine_AddArg(const char* token)
{
    if (g_Runner.argCount >= kCommandLineMaxArgs) return false;
    g_Runner.args[g_Runner.argCount++] = MEM_STRDUP(token != nullptr ? token : "");
    return true;
}

int CommandLine_ArgCount()
{
    return g_Runner.argCount;
}

const char* CommandLine_Arg(int index)
{
    return index >= 0 && index < g_Runner.argCount ? g_Runner.args[index] : nullptr;
}
