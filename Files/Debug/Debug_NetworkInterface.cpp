// The debug server, the ping, the per-frame poll, the break loop, the modal
// service and the dispatch of the IDE's requests.
#include <arpa/inet.h>
#include <poll.h>

#include <cstring>
#include <new>

#include "Base/Base_State.h"
#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/LineTable.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "Debug/Debug_GameData.h"
#include "Debug/Debug_Handles.h"
#include "Debug/Debug_Protocol.h"
#include "Debug/Debug_Trace.h"
#include "Debug/Debug_Watch.h"
#include "Debug/Debugger.h"
#include "Debug/Profiler.h"
#include "Networking/Network_Manager.h"
#include "Networking/Network_Protocol.h"
#include "Networking/vxServer.h"
#include "Networking/vxSocket.h"
#include "Object/Instance_Class.h"
#include "Platform/Timing.h"
#include "Game/Room_Change.h"

// State shared by the server callbacks, the per-frame poll, the break loop and the modal service.
// Debugger_Reset destroys it and rebuilds it in place.
DebuggerState g_Debugger;

namespace {

constexpr int kRequestHeaderWords = 4;

// ---- The server's link ------------------------------------------------------------------

class DebugLink : public IDebugLink {
public:
    bool Admits(const sockaddr_in& peer) override
    {
        if (g_Debugger.admitsRemote) return peer.sin_addr.s_addr == g_Debugger.admitted.sin_addr.s_addr;
        return (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
    }
    void OnLogin(vxSocket* client) override
    {
        // Once the IDE has logged in, the UDP ping socket is destroyed and pinging stops.
        DebuggerDestroyIPSocket();
        g_Debugger.client = client;
        Debugger_SetConnected(true);
    }
    void OnClose(vxSocket* client) override
    {
        // Closes of other sockets are ignored. Losing the IDE clears breakpoints and stepping and
        // unpauses the game, so it runs free.
        if (client != g_Debugger.client) return;
        g_Debugger.client = nullptr;
        Breakpoints_Clear();
        Code_SetStepMode(eStep_None);
        Debugger_SetPaused(false);
        Debugger_SetConnected(false);
    }
    void OnRequest(vxSocket* client, const u8* bytes, int length) override
    {
        // Requests are handled synchronously, inside the server's Process call made by Serve.
        ProcessDebugPacket(client, bytes, length);
    }
};

DebugLink g_link;

// Serves the link once, never from inside a request.
void Serve()
{
    // The serving flag stops re-entry. A Serve that comes while a request is being handled returns
    // at once instead of processing the link from within itself.
    if (g_Debugger.server == nullptr || g_Debugger.serving) return;
    g_Debugger.serving = true;
    {
        NetworkBusy busy;
        g_Debugger.server->Process();
    }
    g_Debugger.serving = false;
}

// Serves with the breakpoints' own words in the code (replies carry the
// code, breakpoints are set on it), then arms them again.
void ServeDisarmed()
{
    Breakpoints_Disarm();
    Serve();
    Breakpoints_Arm();
}

// Waits up to ms for bytes from the IDE or a new connection.
void WaitForIDE(int ms)
{
    // There are at most two descriptors: the IDE's connection and the listener.
    pollfd fds[2];
    int n = 0;
    if (g_Debugger.client != nullptr && g_Debugger.client->descriptor >= 0)
        fds[n++] = pollfd{g_Debugger.client->descriptor, POLLIN, 0};
    vxSocket* listener = g_Debugger.server != nullptr ? g_Debugger.server->Listener() : nullptr;
    if (listener != nullptr && listener->descriptor >= 0) fds[n++] = pollfd{listener->descriptor, POLLIN, 0};
    // The result is not checked; the caller serves afterwards whether bytes came, the wait timed
    // out, or poll failed. With nothing to watch it returns at once.
    if (n > 0) poll(fds, (nfds_t)n, ms);
}

void SendPing()
{
    s64 now = Timing_Time();
    // Pings go out at most once per kDebuggerPingIntervalUs. The timestamp advances even when no
    // socket exists, so the console line also stays at that rate.
    if (!g_Debugger.pingActive || now - g_Debugger.lastPing <= kDebuggerPingIntervalUs) return;
    g_Debugger.lastPing = now;
    DebugConsole->Output("PingIP %s Port:%d\n", g_Debugger.pingHost, g_Debugger.pingPort);
    if (g_Debugger.pingSocket == nullptr) return;
    int sent = g_Debugger.pingSocket->SendTo(g_Debugger.pingHost, g_Debugger.pingPort, kDebuggerPingText,
                                             kDebuggerPingTextSize, true);
    DebugConsole->Output("---sent= %d\n", sent);
}

// ---- Requests ---------------------------------------------------------------------------------

// One read command with its parameters, parsed whole before anything runs.
struct ReadCommand {
    u32 command = 0;
    u32 echo = 0;
    u32 flags = 0;
    std::vector<u32> ids;
    std::vector<DebugWatch> watches;
    std::vector<DebugArrayPage> arrays;
    std::vector<DebugDSPage> pages;
    std::vector<DebugBufferPage> buffers;
    DebugEntryChange change{};
    // Only the fields belonging to its command are filled; the others stay at their defaults.
    std::vector<DebugImage> images;
};

// Reads a count and that many items of itemSize bytes each with read.
template <typename T, typename Read>
void ReadItems(DebugReader& r, int itemSize, std::vector<T>* items, Read read)
{
    u32 n = r.Count(itemSize);
    // Reading stops at the first failure, leaving fewer items and a failed reader, which callers
    // check.
    for (u32 i = 0; i < n && !r.Failed(); ++i) items->push_back(read());
}

// Reads a read command's parameters; false when the request is malformed.
bool ParseReadCommand(u32 command, DebugReader& r, ReadCommand* c)
{
    c->command = command;
    switch (command) {
    case eDbg_State:
        // The echo word is sent back unchanged in the State reply.
        c->echo = r.U32();
        c->flags = r.U32();
        break;
    case eDbg_Instances:
        ReadItems(r, 4, &c->ids, [&] { return r.U32(); });
        break;
    case eDbg_Watches:
        ReadItems(r, 4, &c->watches, [&] {
            DebugWatch watch;
            DebugWatch_Read(r, &watch);
            return watch;
        });
        break;
    case eDbg_VMState:
        c->flags = r.U32();
        break;
    case eDbg_ArrayPages:
        // A braced list evaluates its elements left to right, so the reads follow wire order.
        // Handing these reads to a function call would leave their order unspecified.
        ReadItems(r, 12, &c->arrays, [&] { return DebugArrayPage{r.U64(), r.S32()}; });
        break;
    case eDbg_DSPages:
        ReadItems(r, 12, &c->pages, [&] { return DebugDSPage{r.U32(), r.U32(), r.S32()}; });
        break;
    case eDbg_BufferPages:
        ReadItems(r, 8, &c->buffers, [&] { return DebugBufferPage{r.S32(), r.U32()}; });
        break;
    case eDbg_ChangeEntry: {
        DebugEntryChange& e = c->change;
        e.kind = r.U32();
        e.id = r.U32();
        e.index = r.U32();
        e.index2 = r.U32();
        // Any value kind other than kDebugChangeString is read as an f64.
        e.isString = r.U32() == kDebugChangeString;
        if (e.isString) {
            u32 n = r.U32();
            const u8* text = r.Bytes(n);
            // hasText follows the declared length, not the text. With n = 5 and the bytes "ab",
            // NUL, "cd", text is "ab" and hasText is true.
            e.hasText = n > 0;
            // Bytes gives null when fewer than n bytes remain; that failure is reported through
            // r.Failed below.
            if (text != nullptr && n > 0) {
                const void* nul = std::memchr(text, 0, n);
                e.text.assign((const char*)text, nul != nullptr ? (size_t)((const u8*)nul - text) : (size_t)n);
            }
        } else {
            e.real = r.F64();
        }
        break;
    }
    case eDbg_Images:
        ReadItems(r, 8, &c->images, [&] { return DebugImage{r.U32(), r.U32()}; });
        break;
    // An unknown command parses no parameters and still succeeds. Only a batch item can get here,
    // and RunReadCommand then warns about it.
    default:
        break;
    }
    return !r.Failed();
}

void RunReadCommand(ReadCommand& c, DebugWriter& w)
{
    switch (c.command) {
    case eDbg_State: {
        // The State body is: paused flag, echo, average frame time, memory in use, a zero u64, the
        // trace, and then the profiler capture or a 0.
        w.U32(Debugger_IsPaused() ? 1 : 0);
        w.U32(c.echo);
        // The average covers the frames since the last State reply and truncates toward zero: 3
        // frames totalling 50000 give 16666. The counters are reset right after.
        w.S32(g_Debugger.frameCount > 0 ? (s32)(g_Debugger.frameTimeSum / (float)g_Debugger.frameCount) : 0);
        g_Debugger.frameTimeSum = 0;
        g_Debugger.frameCount = 0;
        w.U32(Debug_MemoryInUse());
        w.U64(0);
        Debug_WriteTrace(w);
        // Each State request sets profiling from its bit 0, so the IDE must keep sending the bit
        // to keep measuring.
        Profiler_SetEnabled((c.flags & kDebugStateProfile) != 0);
        if (g_Profiler != nullptr) g_Profiler->WriteCapture(w);
        else w.S32(0);
        break;
    }
    case eDbg_Instances:
        Debug_WriteInstances(w, c.ids);
        break;
    case eDbg_Watches:
        w.U32((u32)c.watches.size());
        for (const DebugWatch& watch : c.watches) {
            // The result starts zeroed and is freed after each watch is written, so no value
            // outlives its own entry.
            VMValue result{};
            DebugWatch_Evaluate(watch, &result);
            w.U32(watch.id);
            DebugDump_WriteRValue(w, result);
            Value_Free(&result);
        }
        break;
    case eDbg_VMState:
        Debug_WriteVMState(w, c.flags);
        break;
    case eDbg_ArrayPages:
        Debug_WriteArrayPages(w, c.arrays);
        break;
    case eDbg_DSPages:
        Debug_WriteDSPages(w, c.pages);
        break;
    case eDbg_BufferPages:
        Debug_WriteBufferPages(w, c.buffers);
        break;
    case eDbg_ChangeEntry:
        w.U32(Debug_ChangeEntry(c.change) ? 1 : 0);
        break;
    case eDbg_Images:
        Debug_WriteImages(w, c.images);
        break;
    default:
        WarningConsole->Output("Debug_ReadCommand: unknown command %d\n", (int)c.command);
        break;
    }
}

void BeginReply(DebugWriter& w, u32 command)
{
    w.Clear();
    w.U32(kDebugMagic);
    // This is a size placeholder that SendReply fills in.
    w.U32(0);
    w.U32(command);
}

// Fills in the size and sends the reply whole.
void SendReply(vxSocket* client, DebugWriter& w)
{
    // A reply past the writer's limit is dropped whole, not cut short, and the IDE gets no answer
    // to that request.
    if (w.Overflowed()) {
        WarningConsole->Output("Debugger: a reply past %d bytes was not sent\n", DebugWriter::kLimit);
        w.Clear();
        return;
    }
    // The size at byte 4 counts the whole reply, including its 12-byte header.
    w.PatchU32(4, (u32)w.Position());
    if (client != nullptr && client->Send(w.Data(), w.Position()) != w.Position())
        WarningConsole->Output("Debugger: a reply of %d bytes could not be sent whole\n", w.Position());
}

void Malformed(u32 command)
{
    WarningConsole->Output("Debugger: ignored a malformed request (command %u)\n", command);
}

void RecordStep(int mode)
{
    // Records where execution stands now (source, line, call depth) before setting the step mode.
    // With no running state it records no source and line -1.
    const VMExecState* s = g_Code.currentState;
    if (s != nullptr) {
        const char* source = VM_CodeSource(s, *s);
        const LineTablePair* pair = LineTable_Find(VM_CodeLineTable(s, *s), (int)s->currentPosition);
        Code_SetLastStop(source, LineTable_SourceLine(pair, source, nullptr), s->callDepth);
    } else {
        Code_SetLastStop(nullptr, -1, 0);
    }
    Code_SetStepMode(mode);
}

void SetBreakpoints(DebugReader& r)
{
    struct Change {
        u64 handle;
        u32 set;
    };
    std::vector<Change> changes;
    // Each change is 12 bytes: a u64 handle and a u32 set flag.
    ReadItems(r, 12, &changes, [&] { return Change{r.U64(), r.U32()}; });
    // A malformed request is rejected before any breakpoint changes.
    if (r.Failed()) {
        Malformed(eDbg_Breakpoints);
        return;
    }
    for (const Change& c : changes) {
        const char* why = nullptr;
        // Each handle is checked on its own; rejected ones are logged and skipped while the rest
        // still apply.
        u32* address = DebugHandle_Instruction(c.handle, &why);
        if (address == nullptr) {
            WarningConsole->Output("Debugger: breakpoint %#llx ignored: it %s\n", (unsigned long long)c.handle, why);
            continue;
        }
        // A set word of 0 removes the breakpoint; any other value adds it.
        if (c.set == 0) Breakpoint_Remove(address);
        else if (!Breakpoint_Add(address))
            WarningConsole->Output("Debugger: breakpoint %#llx ignored: every slot is taken\n",
                                   (unsigned long long)c.handle);
    }
}

}  // namespace

// ---- Public ---------------------------------------------------------------------------------

void Debug_InitRemoteInterface() {}

bool Debugger_StartServer(const DebuggerSettings& settings)
{
    if (g_Debugger.server != nullptr) return true;
    DebugConsole->Output("Start debug server\n");
    DebugConsole->Output("Creating Debugger server port:%d\n", settings.port);

    // Loopback only, unless the IDE is on another machine: then every
    // interface, but only that machine gets in.
    g_Debugger.admitsRemote = false;
    u32 bind = htonl(INADDR_LOOPBACK);
    sockaddr_in ide{};
    if (settings.pingHost != nullptr && settings.pingHost[0] != '\0' &&
        vxSocket::ResolveAddress(settings.pingHost, &ide) && (ntohl(ide.sin_addr.s_addr) >> 24) != 127) {
        g_Debugger.admitsRemote = true;
        g_Debugger.admitted = ide;
        bind = htonl(INADDR_ANY);
    }
    auto* server = new vxServer(false);
    if (server->Startup(eSocket_TCP, settings.port, 1, &g_link, bind) != 0) {
        WarningConsole->Output("Failed to create debug server\n");
        delete server;
        return false;
    }
    g_Debugger.server = server;
    g_Debugger.started = true;
    // waitingToStart is consumed once by Debugger_TakeStartGo.
    g_Debugger.waitingToStart = true;
    std::snprintf(g_Debugger.pingHost, sizeof g_Debugger.pingHost, "%s",
                  settings.pingHost != nullptr ? settings.pingHost : "");
    g_Debugger.pingPort = settings.pingPort;
    DebugHandle_Start();
    // This comes after pingHost and pingPort are stored, because creating the ping socket reads
    // them.
    DebuggerCreateIPSocket();
    return true;
}

void Debugger_Trace(const char* text)
{
    // Output is collected only once the server has started; the State reply drains it through
    // Debug_WriteTrace.
    if (g_Debugger.started) Debug_AppendOutput(text);
}

int Debugger_Port()
{
    vxSocket* listener = g_Debugger.server != nullptr ? g_Debugger.server->Listener() : nullptr;
    return listener != nullptr ? listener->port : 0;
}

void Debugger_Poll(float frameTimeUs)
{
    if (g_Debugger.server == nullptr) return;
    ServeDisarmed();
    SendPing();
    // Paused frames are left out of the average frame time.
    if (!g_Debugger.paused) {
        g_Debugger.frameTimeSum += frameTimeUs;
        ++g_Debugger.frameCount;
    }
}

bool Debugger_TakeStartGo()
{
    // True at most once per start, and only while not paused. Pausing before the first go
    // therefore holds the start back.
    if (!g_Debugger.waitingToStart || g_Debugger.paused) return false;
    g_Debugger.waitingToStart = false;
    return true;
}

void Debugger_SetConnected(bool connected)
{
    g_Debugger.connected = connected;
    Code_SetDebuggerAttached(connected);
    if (connected) {
        WarningConsole->Output("Debugger connected\n");
    } else {
        WarningConsole->Output("Debugger disconnected\n");
        // Profiling is switched off on disconnect; nothing else would turn it off while no IDE
        // sends State requests.
        Profiler_SetEnabled(false);
    }
}

void Debugger_SetPaused(bool paused)
{
    g_Debugger.paused = paused;
}

int Debugger_BreakLoop()
{
    // Never inside a request (a watch's code) or without a link.
    if (g_Debugger.serving || g_Debugger.server == nullptr || !g_Debugger.connected) return 0;
    Profiler_SetPaused(true);
    Debugger_SetPaused(true);
    // The outer flag is saved so that a nested break loop restores it on leaving.
    bool outer = g_Debugger.inBreakLoop;
    g_Debugger.inBreakLoop = true;
    int result = 0;
    for (;;) {
        Serve();
        // A step request sets stepMode to 0 or above and returns 1. Run clears paused and returns
        // 0.
        if (g_Code.stepMode >= 0) {
            result = 1;
            break;
        }
        if (!g_Debugger.paused) break;
        // Blocking here keeps a paused game from spinning while it waits for the IDE.
        WaitForIDE(kDebuggerBreakWaitMs);
    }
    g_Debugger.inBreakLoop = outer;
    return result;
}

void Debugger_StartService(const char* errorText)
{
    Profiler_SetPaused(true);
    // modalDepth counts nested services. Error text replaces any earlier text and pauses the game.
    ++g_Debugger.modalDepth;
    if (errorText != nullptr) {
        MEM_FREE(g_Debugger.errorText);
        g_Debugger.errorText = MEM_STRDUP(errorText);
        Debugger_SetPaused(true);
    }
}

void Debugger_ServiceTick()
{
    if (g_Debugger.modalDepth <= 0) return;
    // Inside the break loop the link is served plainly; elsewhere breakpoints are disarmed around
    // serving.
    if (g_Debugger.inBreakLoop) Serve();
    else ServeDisarmed();
}

void Debugger_StopService()
{
    Profiler_SetPaused(false);
    // Depth never drops below 0. The error text is freed only when the outermost service stops.
    if (g_Debugger.modalDepth > 0) --g_Debugger.modalDepth;
    if (g_Debugger.modalDepth == 0) {
        MEM_FREE(g_Debugger.errorText);
        g_Debugger.errorText = nullptr;
    }
}

void DebuggerCreateIPSocket()
{
    // Nothing happens without a ping host, with a port of 0 or less, or when a socket already
    // exists.
    if (g_Debugger.pingHost[0] == '\0' || g_Debugger.pingPort <= 0 || g_Debugger.pingSocket != nullptr) return;
    DebugConsole->Output("DebuggerCreateIPSocket\n");
    auto* socket = new vxSocket(eSocket_UDP);
    // A socket that fails to create is deleted, and pingActive stays false.
    if (socket->Create() != 0 || socket->descriptor < 0) {
        delete socket;
        return;
    }
    g_Debugger.pingSocket = socket;
    g_Debugger.pingActive = true;
}

void DebuggerDestroyIPSocket()
{
    if (g_Debugger.pingSocket != nullptr) {
        DebugConsole->Output("DebuggerDestroyIPSocket %d\n", g_Debugger.pingSocket->descriptor);
        delete g_Debugger.pingSocket;
        g_Debugger.pingSocket = nullptr;
    }
    g_Debugger.pingActive = false;
}

void ProcessDebugPacket(vxSocket* client, const u8* request, int length)
{
    DebugReader r(request, length);
    // Skips the magic and the second header word without reading their values.
    r.Skip(2 * 4);
    r.U32();  // the size, which the reader has already held the request to
    u32 command = r.U32();
    if (r.Failed()) {
        Malformed(0);
        return;
    }
    DebugWriter& w = g_Debugger.reply;
    // Saving the earlier flag lets nested requests restore it. While the flag is true, Serve and
    // the break loop both decline to run.
    bool serving = g_Debugger.serving;
    g_Debugger.serving = true;

    // Standalone and batched read commands share one path. Every item is parsed before any runs,
    // so one malformed item cancels the whole request.
    if (Debug_IsReadCommand(command) || command == eDbg_Batch) {
        std::vector<ReadCommand> items;
        u32 count = 1;
        // A batch carries a count, then for each item its command word and parameters. A batch of
        // State and Instances replies with 2, then 1 and the State body, then 7 and the Instances
        // body.
        if (command == eDbg_Batch) count = r.Count(4);
        for (u32 i = 0; i < count && !r.Failed(); ++i) {
            u32 item = command == eDbg_Batch ? r.U32() : command;
            items.emplace_back();
            // ParseReadCommand returns false only when the reader has failed, so the check below
            // catches both ways out of this loop.
            if (r.Failed() || !ParseReadCommand(item, r, &items.back())) break;
        }
        if (r.Failed()) {
            Malformed(command);
        } else {
            BeginReply(w, command);
            // Only a batch reply carries the count and each item's command; a single command's
            // reply has just its body.
            if (command == eDbg_Batch) w.U32((u32)items.size());
            for (ReadCommand& c : items) {
                if (command == eDbg_Batch) w.U32(c.command);
                RunReadCommand(c, w);
            }
            SendReply(client, w);
        }
    } else {
        switch (command) {
        case eDbg_GameStructure:
            BeginReply(w, command);
            Debug_WriteGameStructure(w);
            DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", w.Position());
            SendReply(client, w);
            break;
        case eDbg_Pause:
            Profiler_SetPaused(true);
            // Pause, Run, Step, Breakpoints and Restart send no reply.
            Code_SetLastStop(nullptr, -1, g_Code.stepDepth);
            Debugger_SetPaused(true);
            break;
        case eDbg_Run:
            Profiler_SetPaused(false);
            Code_SetLastStop(nullptr, -1, g_Code.stepDepth);
            Debugger_SetPaused(false);
            break;
        case eDbg_Step: {
            u32 mode = r.U32();
            // Modes above eStep_Out are rejected. A -1 sent as a u32 is huge, so it is rejected
            // too.
            if (r.Failed() || mode > eStep_Out) {
                Malformed(command);
                break;
            }
            // The stop is recorded before unpausing, so the break loop sees stepMode at 0 or above
            // and returns 1.
            RecordStep((int)mode);
            Debugger_SetPaused(false);
            break;
        }
        case eDbg_Breakpoints:
            SetBreakpoints(r);
            break;
        case eDbg_Restart:
            // This only sets NewRoomCode; nothing restarts within this call.
            NewRoomCode = ROOM_CODE_RESTART;
            break;
        case eDbg_Ping:
            BeginReply(w, command);
            w.U32(kDebugPingBody);
            SendReply(client, w);
            break;
        default:
            WarningConsole->Output("ProcessDebugPacket called with unknown command %d\n", (int)command);
            break;
        }
    }
    // The flag the caller had is restored once the request is done.
    g_Debugger.serving = serving;
}

void Debug_Reset()
{
    Debugger_Reset();
    Profiler_Reset();
}

void Debugger_Reset()
{
    // Clearing connected directly skips the disconnect message and the profiler switch-off in
    // Debugger_SetConnected.
    if (g_Debugger.connected) {
        g_Debugger.connected = false;
        Code_SetDebuggerAttached(false);
    }
    DebuggerDestroyIPSocket();
    if (g_Debugger.server != nullptr) {
        // The IDE's connection belongs to the server's table.
        if (g_Debugger.client != nullptr && g_Debugger.server->RemoveClient(g_Debugger.client))
            Network_DeleteSocket(g_Debugger.client);
        // The client is deleted only if the server removed it from its table; only then is the
        // server itself deleted.
        delete g_Debugger.server;
    }
    delete g_Debugger.watchInstance;
    MEM_FREE(g_Debugger.errorText);
    Code_SetStepMode(eStep_None);
    Breakpoints_Clear();
    DebugHandle_Reset();
    Debug_ClearTrace();
    // Rebuilding in place returns every field to its default. It must come after the owned
    // pointers above are freed, because the fresh state forgets them.
    g_Debugger.~DebuggerState();
    new (&g_Debugger) DebuggerState();
}
