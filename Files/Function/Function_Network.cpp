// The network_* built-ins: check the arguments, find the socket and the
// buffer, call the networking engine (Networking/Network_Manager.h).
//
// Argument errors are non-fatal runtime error reports after which the
// built-in returns its preset result. Handles and other numbers are
// truncated toward zero. Network failures are results, not reports.
#include "Function/Function_Network.h"

#include <cstdio>
#include <cstring>

#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Networking/Network_Manager.h"
#include "Networking/Network_Rely.h"

namespace {

// Network built-ins ignore self and other.
#define NETWORK_BUILTIN(name) void name(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)

constexpr const char* kBadCount = "Illegal argument count";
constexpr const char* kBadType = "Illegal argument type";
constexpr const char* kBadBuffer = "Illegal Buffer ID";
constexpr const char* kBadSocket = "Illegal socket index";
constexpr const char* kBluetooth = "Error: Bluetooth not yet implemented";
constexpr int kMaxPort = 65535;

void Report(const char* text)
{
    ReportRuntimeError(text, false);
}

// The argument count and kinds; shape holds 'r' (a real) or 's' (a string)
// per argument.
bool Check(int argc, const VMValue* args, const char* shape)
{
    // The count must equal the shape's length. For example, "rsr" takes exactly 3 arguments: a
    // real, a string and a real. A shape character other than r or s would accept any kind.
    if (argc != (int)std::strlen(shape)) {
        Report(kBadCount);
        return false;
    }
    for (int i = 0; i < argc; ++i) {
        u32 kind = args[i].Kind();
        if ((shape[i] == 'r' && kind != VALUE_REAL) || (shape[i] == 's' && kind != VALUE_STRING)) {
            Report(kBadType);
            return false;
        }
    }
    return true;
}

int Int(const VMValue* args, int i)
{
    // Reads the real field directly, so it is only meaningful after Check has confirmed a real.
    // Truncation goes toward zero, so 3.9 gives 3 and -3.9 gives -3.
    return Math_TruncToInt32(args[i].real);
}

// The port argument i: false for a number outside 0 to 65535, which names
// no port (never by its low 16 bits); the operation then fails.
bool PortArg(const VMValue* args, int i, int* port)
{
    *port = Int(args, i);
    return *port >= 0 && *port <= kMaxPort;
}

// The first size bytes of the buffer an argument names, when it has them;
// null for no buffer, a negative size or one beyond the buffer.
const u8* Bytes(const VMValue* args, int bufferArg, int size)
{
    IBuffer* buffer = Buffer_Get(Int(args, bufferArg));
    // A size of 0 is accepted and yields the buffer's data.
    if (buffer == nullptr || size < 0 || size > buffer->Size()) return nullptr;
    return buffer->Data();
}

void SetResult(VMValue* result, int value)
{
    Value_SetReal(result, value);
}

// ---- Creating and destroying -------------------------------------------------------------

NETWORK_BUILTIN(F_NETWORK_Create_Socket)
{
    // The result is preset to -1 so every early return reports failure.
    SetResult(result, -1);
    if (!Check(argc, args, "r")) return;
    int type = Int(args, 0);
    // Bluetooth is reported, but creation is still attempted.
    if (type == eSocket_Bluetooth) Report(kBluetooth);
    int handle = Network_CreateSocket(type, false, 0);
    if (handle < 0) Report("Cannot allocate any more sockets");
    else SetResult(result, handle);
}

NETWORK_BUILTIN(F_NETWORK_Create_Socket_Ext)
{
    SetResult(result, -1);
    if (!Check(argc, args, "rr")) return;
    int type = Int(args, 0), port;
    // A port out of range fails silently with -1.
    if (!PortArg(args, 1, &port)) return;
    if (type == eSocket_Bluetooth) Report(kBluetooth);
    int handle = Network_CreateSocket(type, true, port);
    if (handle < 0) Report("Cannot allocate any more sockets");
    else SetResult(result, handle);
}

void CreateServer(VMValue* result, int argc, VMValue* args, bool raw)
{
    SetResult(result, -1);
    if (!Check(argc, args, "rrr")) return;
    int maxClients = Int(args, 2);
    // A count above kMaxServerClients is refused. The count is checked before the port, so a bad
    // count is reported even when the port is bad too.
    if (maxClients > kMaxServerClients) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "Maximum number of clients for server must be less than %d on this platform",
                      kMaxServerClients);
        Report(text);
        return;
    }
    if (maxClients < 1) {
        Report("Maximum number of clients for server cannot be less than 1");
        return;
    }
    int type = Int(args, 0), port;
    if (!PortArg(args, 1, &port)) return;
    if (type == eSocket_Bluetooth) Report(kBluetooth);
    int handle = Network_CreateServer(type, port, maxClients, raw);
    // Only kNetNoFreeSlot is reported, and any other negative answer leaves -1 without a report.
    if (handle == kNetNoFreeSlot) Report("Cannot allocate anymore sockets");
    else if (handle >= 0) SetResult(result, handle);
}

NETWORK_BUILTIN(F_NETWORK_Create_Server)
{
    CreateServer(result, argc, args, false);
}

NETWORK_BUILTIN(F_NETWORK_Create_Server_Raw)
{
    CreateServer(result, argc, args, true);
}

NETWORK_BUILTIN(F_NETWORK_Destroy)
{
    SetResult(result, -1);
    if (!Check(argc, args, "r")) return;
    // The result stays -1 even after the socket is destroyed.
    Network_DestroySocket(Int(args, 0));
}

// ---- Connecting ----------------------------------------------------------------------------

// The client socket of the handle argument 0 names, or null with the report.
vxSocket* ClientSocket(const VMValue* args)
{
    NetworkSocketSlot* slot = Network_Slot(Int(args, 0));
    // A handle with no slot, or a slot holding no socket, is reported and yields null.
    if (slot == nullptr || slot->socket == nullptr) {
        Report(kBadSocket);
        return nullptr;
    }
    return slot->socket;
}

void Connect(VMValue* result, int argc, VMValue* args, bool handshake)
{
    // Refused arguments fail the connect.
    SetResult(result, kNetRefused);
    if (!Check(argc, args, "rsr")) return;
    // Stays alive from before the socket lookup until the function returns.
    NetworkBusy busy;
    vxSocket* socket = ClientSocket(args);
    if (socket == nullptr) return;
    // A null string is passed on as an empty host.
    const char* host = args[1].str != nullptr ? args[1].str : "";
    int port;
    if (!PortArg(args, 2, &port)) return;
    SetResult(result, handshake ? socket->Connect(host, port) : socket->ConnectRaw(host, port));
}

NETWORK_BUILTIN(F_NETWORK_Connect)
{
    Connect(result, argc, args, true);
}

NETWORK_BUILTIN(F_NETWORK_Connect_Raw)
{
    Connect(result, argc, args, false);
}

// ---- Sending -------------------------------------------------------------------------------------

// network_send_packet (framed) and network_send_raw.
void Send(VMValue* result, int argc, VMValue* args, bool framed)
{
    SetResult(result, -1);
    if (!Check(argc, args, "rrr")) return;
    // Unlike connect, a bad handle here is not reported: null socket or buffer just leaves -1.
    // Argument 1 is the buffer and argument 2 the byte count.
    vxSocket* socket = Network_SocketOf(Int(args, 0));
    int size = Int(args, 2);
    const u8* bytes = Bytes(args, 1, size);
    if (socket == nullptr || bytes == nullptr) return;
    SetResult(result, framed ? socket->SendPacket(bytes, size) : socket->Send(bytes, size));
}

NETWORK_BUILTIN(F_NETWORK_Send_Packet)
{
    Send(result, argc, args, true);
}

NETWORK_BUILTIN(F_NETWORK_Send_Raw)
{
    Send(result, argc, args, false);
}

void SendUDP(VMValue* result, int argc, VMValue* args, bool framed)
{
    SetResult(result, -1);
    if (!Check(argc, args, "rsrrr")) return;
    int handle = Int(args, 0);
    vxSocket* socket = Network_SocketOf(handle);
    int size = Int(args, 4);
    const u8* bytes = Bytes(args, 3, size);
    if (socket == nullptr || bytes == nullptr) return;
    const char* host = args[1].str != nullptr ? args[1].str : "";
    int port;
    if (!PortArg(args, 2, &port)) return;
    // Framed sends on a reliable socket go through the reliability layer by handle. Raw sends, and
    // framed sends on other sockets, use SendTo with the framing flag.
    if (framed && socket->reliable)
        SetResult(result, Rely_SendPacket(handle, host, port, bytes, size));
    else
        SetResult(result, socket->SendTo(host, port, bytes, size, framed));
}

NETWORK_BUILTIN(F_NETWORK_Send_UDP)
{
    SendUDP(result, argc, args, true);
}

NETWORK_BUILTIN(F_NETWORK_Send_UDP_Raw)
{
    SendUDP(result, argc, args, false);
}

NETWORK_BUILTIN(F_NETWORK_Send_Broadcast)
{
    SetResult(result, -1);
    if (!Check(argc, args, "rrrr")) return;
    // Socket startup runs before the lookup, so a broadcast works even when nothing else has used
    // the network yet.
    vxSocket::Startup();
    vxSocket* socket = Network_SocketOf(Int(args, 0));
    // Only a missing buffer is reported. A bad size, socket or port fails silently with -1.
    if (Buffer_Get(Int(args, 2)) == nullptr) {
        Report(kBadBuffer);
        return;
    }
    int size = Int(args, 3);
    const u8* bytes = Bytes(args, 2, size);
    int port;
    if (socket == nullptr || bytes == nullptr || !PortArg(args, 1, &port)) return;
    int r = socket->Broadcast(port, bytes, size);
    // On success the result is the byte count given, not the broadcast's own return. For example,
    // sending 10 bytes returns 10, while a negative answer passes through.
    SetResult(result, r < 0 ? r : size);
}

// ---- The rest ------------------------------------------------------------------------------------

// The result becomes a string owning text (null: the empty string).
void SetText(VMValue* result, char* text)
{
    // The previous value is freed first so its storage is not leaked.
    Value_Free(result);
    result->str = text;
    result->flags = 0;
    result->kind = VALUE_STRING;
}

NETWORK_BUILTIN(F_NETWORK_Resolve)
{
    // The result is preset to the empty value so every early return gives an empty string.
    SetText(result, nullptr);
    if (argc != 1) {
        Report(kBadCount);
        return;
    }
    if (args[0].Kind() != VALUE_STRING) {
        Report(kBadType);
        return;
    }
    vxSocket::Startup();
    SetText(result, vxSocket::ResolveText(args[0].str != nullptr ? args[0].str : ""));
}

NETWORK_BUILTIN(F_NETWORK_Receive_Packet)
{
    SetResult(result, 0);
    if (!Check(argc, args, "rrr")) return;
    // Arguments are checked and a missing buffer reported, but nothing is received and the result
    // stays 0.
    if (Buffer_Get(Int(args, 1)) == nullptr) Report(kBadBuffer);
}

// The time-outs are not applied: the arguments are checked only.
NETWORK_BUILTIN(F_NETWORK_Set_Timeout)
{
    SetResult(result, 0);
    Check(argc, args, "rrr");
}

NETWORK_BUILTIN(F_NETWORK_Set_Config)
{
    SetResult(result, 0);
    if (!Check(argc, args, "rr")) return;
    double value = args[1].real;
    // Argument 0 picks the setting, and argument 1 is read as a real, used as milliseconds, a flag
    // above 0.5, or a socket handle.
    switch (Int(args, 0)) {
    case eNetConfig_ConnectTimeout: {
        int ms = Math_TruncToInt32(value);
        Network_SetConnectTimeoutMs(ms);
        break;
    }
    case eNetConfig_AsyncConnect:
        Network_SetAsyncConnectMode(value > 0.5);
        break;
    case eNetConfig_EnableReliable:
        // The reliable switches take the socket handle from argument 1 and mark it on or off.
        Network_SetReliable(Arg_GetInt32(args, 1), true);
        break;
    case eNetConfig_DisableReliable:
        Network_SetReliable(Arg_GetInt32(args, 1), false);
        break;
    default:
        Report("network_set_config : unknown parameter");
        SetResult(result, -1);
    }
}

}  // namespace

void InitNetworkingFunctions()
{
    // Networking state is reset before any network built-in can be called.
    Network_Reset();
    Builtin_Register("network_create_socket", F_NETWORK_Create_Socket, 1);
    Builtin_Register("network_create_socket_ext", F_NETWORK_Create_Socket_Ext, 2);
    Builtin_Register("network_create_server", F_NETWORK_Create_Server, 3);
    Builtin_Register("network_create_server_raw", F_NETWORK_Create_Server_Raw, 3);
    Builtin_Register("network_connect", F_NETWORK_Connect, 3);
    Builtin_Register("network_connect_raw", F_NETWORK_Connect_Raw, 3);
    Builtin_Register("network_send_packet", F_NETWORK_Send_Packet, 3);
    Builtin_Register("network_send_raw", F_NETWORK_Send_Raw, 3);
    Builtin_Register("network_send_broadcast", F_NETWORK_Send_Broadcast, 4);
    Builtin_Register("network_send_udp", F_NETWORK_Send_UDP, 5);
    Builtin_Register("network_send_udp_raw", F_NETWORK_Send_UDP_Raw, 5);
    Builtin_Register("network_resolve", F_NETWORK_Resolve, 1);
    Builtin_Register("network_receive_packet", F_NETWORK_Receive_Packet, 3);
    Builtin_Register("network_destroy", F_NETWORK_Destroy, 1);
    Builtin_Register("network_set_timeout", F_NETWORK_Set_Timeout, 3);
    Builtin_Register("network_set_config", F_NETWORK_Set_Config, 2);
}
