// Stand-ins for the debugger link until the networking subsystem brings it.
#include "Debug/Debugger.h"

void* g_DebuggerConnection = nullptr;
const char* g_DebuggerPendingError = nullptr;
bool g_DebuggerPaused = false;

int Debugger_BreakLoop()
{
    g_DebuggerPaused = false;
    return 0;
}

void Debugger_StartServiceThread() {}
void Debugger_StopServiceThread() {}

void Debugger_SetConnected(bool) {}
void Debugger_SetPaused(bool paused)
{
    g_DebuggerPaused = paused;
}
void DebuggerDestroyIPSocket() {}
void ProcessDebugPacket(vxSocket*, IBuffer*, const unsigned char*, int) {}
