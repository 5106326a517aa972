// What the interpreter and the error path use of the remote-debugger link.
// The link itself comes with the networking subsystem; Debugger_Seam.cpp
// holds the stand-ins until then.
#pragma once

// Non-null while a debugger is attached.
extern void* g_DebuggerConnection;
inline bool Debugger_IsConnected()
{
    return g_DebuggerConnection != nullptr;
}

// Holds the game at a breakpoint or step until the debugger resumes (0) or
// asks for a step (1).
int Debugger_BreakLoop();

// The error box's text while it is shown, sent to the development
// environment; and the paused flag.
extern const char* g_DebuggerPendingError;
extern bool g_DebuggerPaused;

// Keeps the link alive while a modal dialog blocks the main thread.
void Debugger_StartServiceThread();
void Debugger_StopServiceThread();

// ---- What the debugger's server calls ----------------------------------------
class vxSocket;
class IBuffer;
// The IDE logged in (true) or its connection closed (false).
void Debugger_SetConnected(bool connected);
void Debugger_SetPaused(bool paused);
// Stops the ping to the IDE.
void DebuggerDestroyIPSocket();
// One request of the IDE (it starts with the request header); the reply goes
// into reply (at position 0) and out on the client's socket.
void ProcessDebugPacket(vxSocket* client, IBuffer* reply, const unsigned char* request, int length);
