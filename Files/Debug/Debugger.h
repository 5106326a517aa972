// The remote-debugger link: a TCP server for one development environment (the
// IDE), which pauses, resumes and steps the game, sets breakpoints, evaluates
// watches, reads the game's structure and state, changes data-structure
// entries, restarts the game and reads the profiler. docs/DEBUGGER.md has the
// protocol.
//
// The link is served on the main thread only: once per frame at its end
// (Debugger_Poll), continuously while the interpreter is stopped at a
// breakpoint (the break loop, which the interpreter reaches through
// Code_DebuggerHooks), and from the modal wait of a dialog or the error box
// (Debugger_StartService, Debugger_ServiceTick every 16 ms, Debugger_StopService).
//
// All state is in g_Debugger; Debugger_Reset stops the server and starts over.
#pragma once

#include <netinet/in.h>

#include "Base/Types.h"
#include "Debug/Debug_Wire.h"

class CInstance;
class vxServer;
class vxSocket;

// The server's port without one in the game's header.
constexpr int kDebuggerDefaultPort = 6502;
// How often the ping goes to the IDE until it logs in (microseconds).
constexpr s64 kDebuggerPingIntervalUs = 500000;
// The longest one turn of the break loop waits for the IDE (milliseconds).
constexpr int kDebuggerBreakWaitMs = 16;
// The ping: "TWV:Ping" after the packet header, no NUL.
constexpr char kDebuggerPingText[] = "TWV:Ping";
constexpr int kDebuggerPingTextSize = 8;

// Where the server listens and whom it pings.
struct DebuggerSettings {
    int port = kDebuggerDefaultPort;
    // The IDE's address for the ping ("debugIP" before its last ':'; empty:
    // no ping) and the ping's port.
    const char* pingHost = nullptr;
    int pingPort = 0;
};

struct DebuggerState {
    vxServer* server = nullptr;    // the debug server, while one runs
    vxSocket* client = nullptr;    // the IDE, once logged in
    bool started = false;          // the server was started (never cleared)
    bool waitingToStart = false;   // the first room waits for the IDE's go
    bool connected = false;
    bool paused = false;           // the frame skips the game step
    // The ping to the IDE until it logs in.
    vxSocket* pingSocket = nullptr;
    bool pingActive = false;
    s64 lastPing = 0;
    char pingHost[256] = {};
    int pingPort = 0;
    sockaddr_in admitted{};        // the one remote host that may connect
    bool admitsRemote = false;     // listening beyond loopback for it
    // Frame times for the state reply.
    float frameTimeSum = 0;
    u32 frameCount = 0;
    // The error box's text while it is up (the VM state reply carries it).
    char* errorText = nullptr;
    int modalDepth = 0;
    bool pausedBeforeModal = false;
    bool inBreakLoop = false;
    bool serving = false;          // a request is being answered
    CInstance* watchInstance = nullptr;
    DebugWriter reply;
};

extern DebuggerState g_Debugger;

// Stops the server, closes the IDE's connection and the ping, forgets the
// handles and puts every flag back (tests; a run keeps its server).
void Debugger_Reset();
// The area's reset: the debugger (Debugger_Reset), then the profiler
// (Profiler_Reset).
void Debug_Reset();

// A start-up step that does nothing.
void Debug_InitRemoteInterface();

// Start-up: logs "Start debug server", opens the server on settings.port
// (loopback, or every interface but admitting only the ping host when that
// is another machine), starts the ping and the trace, and makes the game wait
// for the IDE. False ("Failed to create debug server") when it cannot listen.
bool Debugger_StartServer(const DebuggerSettings& settings);
// The console's trace (Console_SetTrace, Engine_Wire): every entry is kept
// for the IDE while the server runs.
void Debugger_Trace(const char* text);
// The port the server listens on (0 without one).
int Debugger_Port();

// The frame's end: serves the link (breakpoints put aside meanwhile), sends
// the ping when due and, while the game runs, counts the frame's time.
void Debugger_Poll(float frameTimeUs);

// The game waits for the IDE before its first room; true once (clearing the
// wait) when the IDE has let it run, and the first room is to be entered.
inline bool Debugger_WaitingToStart()
{
    return g_Debugger.waitingToStart;
}
bool Debugger_TakeStartGo();

inline bool Debugger_IsConnected()
{
    return g_Debugger.connected;
}
inline bool Debugger_IsPaused()
{
    return g_Debugger.paused;
}
void Debugger_SetConnected(bool connected);
void Debugger_SetPaused(bool paused);

// The break loop: the game paused, the link served until the IDE resumes (0)
// or asks for a step (1); each turn waits up to kDebuggerBreakWaitMs.
int Debugger_BreakLoop();

// Around a modal dialog (errorText null) or the error box (its text) while
// the IDE is attached: the profiler pauses, the game is held, and the modal
// wait calls Debugger_ServiceTick about every 16 ms to keep the link served.
void Debugger_StartService(const char* errorText);
void Debugger_ServiceTick();
void Debugger_StopService();

// The ping socket.
void DebuggerCreateIPSocket();
void DebuggerDestroyIPSocket();

// One whole request of the IDE: its reply (when it has one) goes out whole.
void ProcessDebugPacket(vxSocket* client, const u8* request, int length);
