// The socket table of game code, the per-frame poll and the networking events.
//
// Game code names sockets and servers by handle: the index of one of 64
// slots. A slot holds a client socket (made by game code, or accepted by one
// of its servers) or a server. Network_Update, in the game step's network
// stage, polls every slot in index order and then keeps the reliable layer
// going; what it finds is raised at once as the asynchronous Other event
// "Networking" with async_load describing it (NetworkEventType).
//
// Events run game code, which may create and destroy sockets and servers, and
// even connect (which polls the servers while it waits). So every entry that
// may raise an event holds a NetworkBusy; while one is held, destroyed
// sockets and servers are closed and marked dead at once and deleted when the
// outermost NetworkBusy ends.
//
// All state is in g_Network (and the reliable layer's own record);
// Network_Reset closes everything and starts over. Main thread only.
#pragma once

#include "Base/Types.h"
#include "Networking/vxServer.h"
#include "Networking/vxSocket.h"
#include "Networking/Network_Debug.h"
#include "Support/Support_Async.h"

constexpr int kNetworkSlotCount = 64;
constexpr int kDefaultConnectTimeoutMs = 50000;

// The "type" of a networking event.
enum NetworkEventType {
    eNetEvent_Connect = 1,        // a client connected to a server
    eNetEvent_Disconnect = 2,     // a logged-in client of a server closed
    eNetEvent_Data = 3,           // a message arrived
    eNetEvent_ConnectResult = 4,  // an asynchronous connect ended
};

// network_set_config options.
enum NetworkConfigOption {
    eNetConfig_ConnectTimeout = 0,
    eNetConfig_AsyncConnect = 1,
    eNetConfig_EnableReliable = 2,
    eNetConfig_DisableReliable = 3,
};

struct NetworkSocketSlot {
    bool inUse;
    bool acceptedClient;  // accepted by one of the game's servers, read by its poll
    vxSocket* socket;     // owned
    vxServer* server;     // owned
};

struct NetworkState {
    NetworkSocketSlot slots[kNetworkSlotCount];
    int connectTimeoutMs;
    bool asyncConnectMode;
    u32 broadcastAddress;  // network order
    // The one map of the events, kept for the run; -1 before the first event
    // and after game code destroyed it.
    int eventMap;
    int eventDepth;  // events being raised, nested
    int busy;        // NetworkBusy nesting
    vxSocket* deadSockets;
    vxServer* deadServers;
    s64 sendWaitUs;  // how long a send waits for room in all (kSendWaitUs)
};

extern NetworkState g_Network;

// Runs Other event sub on the instances that answer it: the game model's
// Event_PerformAsync (Engine_Wire; tests may watch instead); null raises
// nothing. The reset keeps it.
void Network_SetDispatch(AsyncEventDispatch dispatch);

// Closes and deletes every socket and server, forgets the reliable layer's
// peers and datagrams, and puts the settings back to their start values
// (broadcast to 255.255.255.255, or TW_NET_BROADCAST_ADDRESS when set).
void Network_Reset();

// Held by every entry that may raise events (see above).
class NetworkBusy {
public:
    NetworkBusy() { ++g_Network.busy; }
    ~NetworkBusy();
    NetworkBusy(const NetworkBusy&) = delete;
    NetworkBusy& operator=(const NetworkBusy&) = delete;
};

// ---- Settings ------------------------------------------------------------------------
// network_set_config: the connect timeout (ms, at least 0) and the
// asynchronous connect mode.
inline void Network_SetConnectTimeoutMs(int ms) { g_Network.connectTimeoutMs = ms < 0 ? 0 : ms; }
inline void Network_SetAsyncConnectMode(bool on) { g_Network.asyncConnectMode = on; }
inline int Network_ConnectTimeoutMs()
{
    return g_Network.connectTimeoutMs;
}
inline bool Network_AsyncConnectMode()
{
    return g_Network.asyncConnectMode;
}
inline s64 Network_SendWaitUs()
{
    return g_Network.sendWaitUs;
}
inline u32 Network_BroadcastAddress()
{
    return g_Network.broadcastAddress;
}
inline bool Network_TrafficDump()
{
    return g_NetworkDebug;
}

// ---- The poll ---------------------------------------------------------------------------
// Polls every slot in use in index order (connect and handshake progress,
// client reads, servers), then the reliable layer's acknowledgements and
// resends.
void Network_Update();
// Polls every server (while a blocking connect waits).
void Network_ProcessServers();

// ---- Slots ----------------------------------------------------------------------------------
// The first free slot, now in use and empty; -1 when all are in use.
int Network_AllocSocketSlot();
// The slot of a handle in use; null otherwise.
NetworkSocketSlot* Network_Slot(int handle);
// The socket of a handle: the client socket, or a server's listening socket.
vxSocket* Network_SocketOf(int handle);
// A client socket (type 0 TCP, 1 UDP) with a receive buffer. With bind, its
// descriptor is made at once and bound to port (a failed bind is only
// logged); otherwise only a UDP socket gets one now. The handle, or -1 when
// no slot is free.
int Network_CreateSocket(int type, bool bind, int port);
// Results of Network_CreateServer besides a handle.
constexpr int kNetServerFailed = -1;
constexpr int kNetNoFreeSlot = -2;
// A server in a new slot, listening on port of the wildcard address.
int Network_CreateServer(int type, int port, int maxClients, bool raw);
// Closes a handle's socket or server and frees the slot (see the .cpp for
// what happens to a server's clients). Nothing for a handle not in use.
void Network_DestroySocket(int handle);
// Frees the slot that holds the socket (deleting it and any server there):
// its index, or -1 when none holds it.
int Network_FreeSlotOfSocket(vxSocket* socket);
// The accepted client takes the slot (from Network_AllocSocketSlot).
void Network_SetAcceptedSlot(int handle, vxSocket* socket);
// Deletes a socket or server now, or when the outermost NetworkBusy ends.
void Network_DeleteSocket(vxSocket* socket);
void Network_DeleteServer(vxServer* server);
// Switches the reliable layer on or off for a handle's client socket.
void Network_SetReliable(int handle, bool on);

// ---- Events ------------------------------------------------------------------------------------
// A client of a server connected (connected) or disconnected.
void Network_DispatchAsyncEvent(int serverHandle, int clientHandle, int port, const char* ip, bool connected);
// An asynchronous connect of the socket ended.
void Network_DispatchConnectResult(vxSocket* socket, bool succeeded);
// A message arrived on the socket: the payload in a temporary buffer that is
// deleted after the event.
void Network_DispatchData(vxSocket* socket, const u8* payload, int size);
