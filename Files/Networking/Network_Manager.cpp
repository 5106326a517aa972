/*
 * Keeps the game's socket table in g_Network: slots are handed out lowest index first, filled with
 * a client socket or a server, and emptied by the destroy calls. Deletion is deferred while any
 * NetworkBusy is held: the object is closed, marked dead and chained on a dead list, and the list
 * is deleted when the count drops back to zero. Network_Update walks the slots, and what the
 * sockets and servers find comes back through the Dispatch functions. Those functions fill one
 * async_load map per event and call the dispatcher set by Network_SetDispatch.
 */
#include "Networking/Network_Manager.h"

#include <arpa/inet.h>

#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Platform/Timing.h"
#include "Networking/Network_Rely.h"
#include "Support/Support_Async.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSNative.h"

bool g_NetworkDebug = false;

namespace {

NetworkState StartState(u32 broadcast)
{
    // The fields in declaration order: empty slots, the default connect timeout, async connect
    // off, the given broadcast address, no event map (-1), no event nesting, no busy holders,
    // empty dead lists and the default send wait.
    return NetworkState{{}, kDefaultConnectTimeoutMs, false, broadcast, -1, 0, 0, nullptr, nullptr, kSendWaitUs};
}

}  // namespace

// The static start takes the plain broadcast address; only Network_Reset consults the environment
// variable.
NetworkState g_Network = StartState(INADDR_BROADCAST);

namespace {

AsyncEventDispatch s_dispatch = nullptr;

bool ValidHandle(int handle)
{
    return handle >= 0 && handle < kNetworkSlotCount;
}

// Deletes what Network_DeleteSocket and Network_DeleteServer chained while busy; runs when the
// last NetworkBusy ends and on reset.
void FlushDead()
{
    while (g_Network.deadSockets != nullptr) {
        vxSocket* s = g_Network.deadSockets;
        g_Network.deadSockets = s->nextDead;
        delete s;
    }
    while (g_Network.deadServers != nullptr) {
        vxServer* s = g_Network.deadServers;
        g_Network.deadServers = s->nextDead;
        delete s;
    }
}

// Only forgets the pointers; the caller decides whether the socket or server is deleted.
void FreeSlot(NetworkSocketSlot* slot)
{
    slot->inUse = false;
    slot->acceptedClient = false;
    slot->socket = nullptr;
    slot->server = nullptr;
}

u32 BroadcastFromEnvironment()
{
    char* text = Env_GetVariable("TW_NET_BROADCAST_ADDRESS");
    in_addr address{};
    bool ok = text != nullptr && inet_pton(AF_INET, text, &address) == 1;
    MEM_FREE(text);
    return ok ? address.s_addr : INADDR_BROADCAST;
}

// ---- Events -----------------------------------------------------------------------------

// One entry of an event's map.
struct EventEntry {
    const char* key;
    double real;
    const char* text;  // a string value when not null
};

// Fills the event's map and raises the event. The outermost event reuses the
// one map of the run; an event raised while another runs (a blocking connect
// inside an event polls the servers) gets a map of its own, and async_load
// goes back to the outer event's map afterwards.
void RaiseEvent(const EventEntry* entries, int count)
{
    int depth = ++g_Network.eventDepth;
    int map;
    if (depth == 1) {
        // A new map is made on the first event, or when the kept handle no longer resolves because
        // game code destroyed the map; otherwise the old map is emptied and reused.
        if (g_Network.eventMap < 0 || DSMap_Get(g_Network.eventMap) == nullptr) {
            g_Network.eventMap = DSMap_CreateC();
            AsyncEvent_WatchMap(&g_Network.eventMap);
        } else {
            DSMap_ClearC(g_Network.eventMap);
        }
        map = g_Network.eventMap;
    } else {
        map = DSMap_CreateC();
        AsyncEvent_WatchMap(&map);
    }
    for (int i = 0; i < count; ++i) {
        if (entries[i].text != nullptr) DSMap_AddStringByIndex(map, entries[i].key, entries[i].text);
        else DSMap_AddRealByIndex(map, entries[i].key, entries[i].real);
    }
    // async_load points at this event's map while the dispatcher runs and is then swapped back, so
    // an outer event resumes with its own map.
    int outer = AsyncLoad_Exchange(map);
    // With no dispatcher the map is still filled, but no game code runs.
    if (s_dispatch != nullptr) s_dispatch(kAsyncEventNetworking);
    AsyncLoad_Exchange(outer);
    // Only nested maps are thrown away; the handle is checked against -1 after unwatching, and the
    // outermost map is kept for the next event.
    if (depth > 1) {
        AsyncEvent_UnwatchMap(&map);
        if (map >= 0) DSMap_Destroy(map);
    }
    --g_Network.eventDepth;
}

}  // namespace

NetworkBusy::~NetworkBusy()
{
    // Only the outermost holder flushes, so an event that connects (and so polls the servers under
    // a second NetworkBusy) still leaves dead objects alive until the outer poll finishes.
    if (--g_Network.busy == 0) FlushDead();
}

void Network_SetDispatch(AsyncEventDispatch dispatch)
{
    s_dispatch = dispatch;
}

void Network_Reset()
{
    for (int i = 0; i < kNetworkSlotCount; ++i) {
        NetworkSocketSlot* slot = &g_Network.slots[i];
        // Slots are deleted directly rather than through the deferred path, then the dead lists
        // are flushed as well.
        delete slot->socket;
        delete slot->server;
        FreeSlot(slot);
    }
    FlushDead();
    Rely_Reset();
    // The map stays with the container tables (tests reset those on their own).
    AsyncEvent_UnwatchMap(&g_Network.eventMap);
    // The dispatcher in s_dispatch is not part of g_Network, so it survives the reset; the new
    // state has eventMap -1, so the next event makes a fresh map.
    g_Network = StartState(BroadcastFromEnvironment());
}

// ---- Slots -----------------------------------------------------------------------------------

int Network_AllocSocketSlot()
{
    for (int i = 0; i < kNetworkSlotCount; ++i) {
        NetworkSocketSlot* slot = &g_Network.slots[i];
        if (slot->inUse) continue;
        // Clears any leftover flags and pointers before marking the slot used; with handles 0 to 5
        // in use and 3 destroyed, the next call returns 3.
        FreeSlot(slot);
        slot->inUse = true;
        return i;
    }
    return -1;
}

NetworkSocketSlot* Network_Slot(int handle)
{
    // Handles outside 0 to 63 and freed slots give null alike.
    if (!ValidHandle(handle) || !g_Network.slots[handle].inUse) return nullptr;
    return &g_Network.slots[handle];
}

vxSocket* Network_SocketOf(int handle)
{
    NetworkSocketSlot* slot = Network_Slot(handle);
    if (slot == nullptr) return nullptr;
    if (slot->socket != nullptr) return slot->socket;
    // A server slot answers with its listening socket.
    return slot->server != nullptr ? slot->server->Listener() : nullptr;
}

void Network_SetAcceptedSlot(int handle, vxSocket* socket)
{
    NetworkSocketSlot* slot = Network_Slot(handle);
    if (slot == nullptr) return;
    // Marks the socket as one the server's own poll reads, so Network_Update skips reading it.
    slot->acceptedClient = true;
    slot->socket = socket;
    slot->server = nullptr;
}

int Network_CreateSocket(int type, bool bind, int port)
{
    vxSocket::Startup();
    int handle = Network_AllocSocketSlot();
    if (handle < 0) return -1;
    vxSocket* socket = new vxSocket(type);
    // The slot index is what the events report as the socket's "socket" or "id".
    socket->slot = handle;
    socket->AllocBuffer(kSocketBufferSize);
    if (bind || type == eSocket_UDP) socket->CreateDescriptor();
    // Binding is attempted only when the descriptor was actually made.
    if (bind && socket->descriptor != -1) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = INADDR_ANY;
        address.sin_port = htons((u16)port);
        socket->Bind(address);
    }
    g_Network.slots[handle].socket = socket;
    return handle;
}

int Network_CreateServer(int type, int port, int maxClients, bool raw)
{
    vxSocket::Startup();
    int handle = Network_AllocSocketSlot();
    if (handle < 0) return kNetNoFreeSlot;
    vxServer* server = new vxServer(raw);
    g_Network.slots[handle].server = server;
    // The server already sits in the slot while starting up; on failure it is deleted at once and
    // the slot cleared, since no handle was ever returned.
    if (server->Startup(type, port, maxClients) != 0) {
        delete server;
        FreeSlot(&g_Network.slots[handle]);
        return kNetServerFailed;
    }
    server->SetId(handle);
    return handle;
}

void Network_DeleteSocket(vxSocket* socket)
{
    // The dead flag makes a second call a no-op, so no socket is chained twice.
    if (socket == nullptr || socket->dead) return;
    socket->Close();
    socket->state = eSocketState_Closed;
    if (g_Network.busy == 0) {
        delete socket;
        return;
    }
    // While busy the object stays readable, which is why the poll loops test socket->dead after
    // anything that may raise an event.
    socket->dead = true;
    socket->nextDead = g_Network.deadSockets;
    g_Network.deadSockets = socket;
}

void Network_DeleteServer(vxServer* server)
{
    if (server == nullptr || server->dead) return;
    // A server's listener is closed right away; the rest is torn down when the server is deleted.
    if (server->Listener() != nullptr) server->Listener()->Close();
    if (g_Network.busy == 0) {
        delete server;
        return;
    }
    server->dead = true;
    server->nextDead = g_Network.deadServers;
    g_Network.deadServers = server;
}

// A server's accepted clients stay in their slots as ordinary client sockets,
// except those that have not logged in: nobody knows their handles, so they
// are closed and their slots freed.
void Network_DestroySocket(int handle)
{
    // The slot is freed and the reliable peer forgotten before anything else, so the recursive
    // call for an accepted client cannot reach this slot again.
    NetworkSocketSlot* slot = Network_Slot(handle);
    if (slot == nullptr) return;
    vxSocket* socket = slot->socket;
    vxServer* server = slot->server;
    FreeSlot(slot);
    Rely_ForgetSocket(handle);
    if (server != nullptr) {
        for (int i = 0; i < kNetworkSlotCount; ++i) {
            NetworkSocketSlot* other = &g_Network.slots[i];
            // Only slots whose socket this server reports removing are affected; others belong to
            // other servers or none.
            if (!other->inUse || !other->acceptedClient || !server->RemoveClient(other->socket)) continue;
            other->acceptedClient = false;
            // A connected client keeps its slot with acceptedClient cleared, so Network_Update
            // reads it from now on; one not yet connected is destroyed.
            if (other->socket->state != eSocketState_Connected) Network_DestroySocket(i);
        }
        Network_DeleteServer(server);
    }
    if (socket != nullptr) {
        // The client is taken out of every server's list before deletion, so no server keeps a
        // pointer to it.
        for (int i = 0; i < kNetworkSlotCount; ++i)
            if (g_Network.slots[i].inUse && g_Network.slots[i].server != nullptr)
                g_Network.slots[i].server->RemoveClient(socket);
        Network_DeleteSocket(socket);
    }
}

int Network_FreeSlotOfSocket(vxSocket* socket)
{
    if (socket == nullptr) return -1;
    for (int i = 0; i < kNetworkSlotCount; ++i) {
        NetworkSocketSlot* slot = &g_Network.slots[i];
        if (!slot->inUse || slot->socket != socket) continue;
        vxServer* server = slot->server;
        FreeSlot(slot);
        Rely_ForgetSocket(i);
        Network_DeleteSocket(socket);
        Network_DeleteServer(server);
        return i;
    }
    return -1;
}

void Network_SetReliable(int handle, bool on)
{
    NetworkSocketSlot* slot = Network_Slot(handle);
    if (slot != nullptr && slot->socket != nullptr) slot->socket->reliable = on;
}

// ---- The poll -------------------------------------------------------------------------------------

void Network_Update()
{
    // Held across the whole walk so that sockets or servers destroyed by events stay allocated
    // until the loop ends.
    NetworkBusy busy;
    for (int i = 0; i < kNetworkSlotCount; ++i) {
        NetworkSocketSlot* slot = &g_Network.slots[i];
        if (!slot->inUse) continue;
        vxSocket* socket = slot->socket;
        if (socket != nullptr) {
            socket->Poll();
            // An event may have destroyed it, or given the slot to another.
            if (socket->dead || slot->socket != socket) continue;
            // Accepted clients are read by their server's Process, and sockets still connecting or
            // in the handshake are advanced only by Poll.
            if (!slot->acceptedClient && !socket->connecting && !socket->handshakeRunning &&
                socket->buffer != nullptr) {
                if (socket->type == eSocket_UDP) {
                    socket->ReadUDP();
                } else if (socket->type == eSocket_TCP && socket->ProcessPackets(nullptr) == eSocketRead_Closed &&
                           !socket->dead) {
                    socket->Close();
                    // The slot stays in use in the closed state until game code destroys the
                    // handle.
                    socket->state = eSocketState_Closed;
                }
            }
        } else if (slot->server != nullptr) {
            slot->server->Process();
        }
    }
    // Acknowledgements and resends run once per update, after every slot.
    Network_RelyTick();
}

void Network_ProcessServers()
{
    // Called from a blocking connect's wait, which may itself run inside an event under another
    // NetworkBusy.
    NetworkBusy busy;
    for (int i = 0; i < kNetworkSlotCount; ++i) {
        NetworkSocketSlot* slot = &g_Network.slots[i];
        if (slot->inUse && slot->server != nullptr) slot->server->Process();
    }
}

// ---- Events -----------------------------------------------------------------------------------------

void Network_DispatchAsyncEvent(int serverHandle, int clientHandle, int port, const char* ip, bool connected)
{
    EventEntry entries[] = {{"type", (double)(connected ? eNetEvent_Connect : eNetEvent_Disconnect), nullptr},
                            {"id", (double)serverHandle, nullptr},
                            {"socket", (double)clientHandle, nullptr},
                            {"port", (double)port, nullptr},
                            {"ip", 0, ip != nullptr ? ip : ""}};
    RaiseEvent(entries, 5);
}

void Network_DispatchConnectResult(vxSocket* socket, bool succeeded)
{
    EventEntry entries[] = {{"type", (double)eNetEvent_ConnectResult, nullptr},
                            {"socket", (double)socket->slot, nullptr},
                            {"succeeded", succeeded ? 1.0 : 0.0, nullptr},
                            {"ip", 0, socket->peerText},
                            {"port", (double)socket->port, nullptr}};
    RaiseEvent(entries, 5);
}

void Network_DispatchData(vxSocket* socket, const u8* payload, int size)
{
    // If the buffer cannot be created or fetched the message is dropped with no event.
    int handle = Buffer_Create(size, eBufferKind_Fixed, 1);
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr) return;
    std::memcpy(buffer->Data(), payload, (size_t)size);
    // Game code cannot delete it during the event; it goes right after.
    buffer->AddUse();
    char ip[16];
    // The ip entry uses a local copy of the socket's peer text, taken before game code runs.
    std::memcpy(ip, socket->peerText, sizeof ip);
    EventEntry entries[] = {{"type", (double)eNetEvent_Data, nullptr},
                            {"id", (double)socket->slot, nullptr},
                            {"buffer", (double)handle, nullptr},
                            {"size", (double)size, nullptr},
                            {"ip", 0, ip},
                            {"port", (double)socket->port, nullptr}};
    RaiseEvent(entries, 6);
    // The extra use is dropped first so that Buffer_Free can remove the buffer.
    buffer->ReleaseUse();
    Buffer_Free(handle);
}
