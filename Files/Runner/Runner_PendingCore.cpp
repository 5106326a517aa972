// TEMP: stand-ins of Runner_PendingCore.h.
#include "Runner/Runner_PendingCore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Console.h"

bool g_VMTrace = false;

// Only logs the text with an "ERROR!!! :: " prefix; the second argument changes nothing.
void ShowError(const char* text, bool)
{
    DebugConsole->Output("ERROR!!! :: %s\n", text);
}

int ShowMessage(const char* text)
{
    DebugConsole->Output("Tarnwick: %s\n", text);
    return 0;
}

bool Builtin_Find(const char* name, int* id)
{
    static const char* const kKnown[] = {"show_debug_message", "string", "real"};
    *id = -1;
    // Three names match: "show_debug_message" gives id 0 and "real" gives id 2. Any other name
    // gives -1 and false.
    for (int i = 0; i < 3; ++i)
        if (name != nullptr && std::strcmp(name, kKnown[i]) == 0) *id = i;
    return *id >= 0;
}

int Variable_FindOrAddId(const char* name)
{
    // The id depends only on the name's length: "speed" gives 100005, and names whose lengths
    // differ by 7 share an id.
    return name != nullptr ? 100000 + (int)(std::strlen(name) % 7) : -1;
}

void Error_ExitProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no atexit handlers or destructors, so buffered output is flushed first.
    std::_Exit(status);
}
