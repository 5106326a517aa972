/*
 * Runs one server socket. Startup opens a TCP listener or a bound UDP socket and puts it in entry
 * 0 of the client table, and Process polls it once per frame. For TCP, ProcessTCP accepts clients
 * into the table, reads each greeted client's login before its messages go through the socket's
 * ProcessPackets, and drops clients that close. For UDP the listener reads its own datagrams.
 * Messages come back through HandleMessage, which hands them to the socket or to the debugger
 * link, and AddClient and RemoveClient keep the table and m_ClientCount in step.
 */
#include "Networking/vxServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>

#include "Base/Console.h"
#include "Buffer/IBuffer.h"
#include "Networking/Network_Manager.h"
#include "Networking/Network_Protocol.h"
#include "Networking/vxSocket.h"

vxServer::vxServer(bool raw) : m_Raw(raw)
{
    vxSocket::Startup();
}

vxServer::~vxServer()
{
    delete m_Listen;
}

int vxServer::Startup(int type, int port, int maxClients, IDebugLink* debugLink, u32 bindAddress)
{
    m_Type = type;
    m_MaxClients = maxClients;
    // The type and the client limit are stored before the type is checked.
    if (type > eSocket_UDP || type < eSocket_TCP) return -1;
    vxSocket* listen = new vxSocket(type);
    listen->debugger = debugLink != nullptr;
    m_DebugLink = debugLink;
    int r = listen->Create();
    // A missing descriptor gives -1 with its own log line; any other failure of Create returns
    // that result.
    if (listen->descriptor == -1) {
        WarningConsole->Output("Error: Can't open main server socket\n");
        delete listen;
        return -1;
    }
    if (r != 0) {
        delete listen;
        return r;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = bindAddress;
    address.sin_port = htons((u16)port);
    // Address reuse is asked for TCP listeners only.
    r = listen->Bind(address, type == eSocket_TCP);
    if (r != 0) {
        WarningConsole->Output("cannot bind port \n");
        delete listen;
        return r;
    }
    if (type == eSocket_TCP) {
        r = listen->Listen(kListenBacklog);
        if (r != 0) {
            WarningConsole->Output("cannot listen on selected port\n");
            delete listen;
            return r;
        }
    } else {
        // A UDP server takes no clients; its listener gets a reply buffer and a receive buffer
        // large enough for any datagram.
        listen->replyBuffer = new Buffer_Standard(kReplyBufferSize, eBufferKind_Grow, 1);
        listen->AllocBuffer(kDatagramBufferSize);
    }
    // The port bound (the system's choice for port 0).
    socklen_t length = sizeof address;
    getsockname(listen->descriptor, (sockaddr*)&address, &length);
    listen->port = ntohs(address.sin_port);
    listen->state = eSocketState_Connected;
    m_Listen = listen;
    // The listener takes entry 0, so clients use the other 1023 entries and m_ClientCount leaves
    // the listener out.
    std::memset(m_Clients, 0, sizeof m_Clients);
    m_Clients[0] = listen;
    m_ClientCount = 0;
    return 0;
}

void vxServer::SetId(int slot)
{
    m_Slot = slot;
    if (m_Listen != nullptr) m_Listen->slot = slot;
}

void vxServer::Process()
{
    if (m_Listen == nullptr || dead) return;
    if (m_Type == eSocket_TCP) ProcessTCP();
    else if (m_Type == eSocket_UDP) ProcessUDP();
}

bool vxServer::HasClient(const vxSocket* socket) const
{
    if (socket == nullptr || socket == m_Listen) return false;
    for (vxSocket* s : m_Clients)
        if (s == socket) return true;
    return false;
}

bool vxServer::RemoveClient(vxSocket* socket)
{
    if (!HasClient(socket)) return false;
    // Every entry holding the socket is cleared, while the count drops by one.
    for (vxSocket*& s : m_Clients)
        if (s == socket) s = nullptr;
    --m_ClientCount;
    return true;
}

bool vxServer::AddClient(vxSocket* client)
{
    // Takes the first free entry; false when none is free.
    for (vxSocket*& s : m_Clients) {
        if (s == nullptr) {
            s = client;
            ++m_ClientCount;
            return true;
        }
    }
    return false;
}

void vxServer::ProcessTCP()
{
    // Which sockets are ready, then each in table order; events may change
    // the table or destroy the server meanwhile.
    pollfd ready[kServerTableCapacity];
    // The table is copied before polling because accepting, dropping and message handlers change
    // it during the loop.
    vxSocket* who[kServerTableCapacity];
    int count = 0;
    for (vxSocket* s : m_Clients) {
        if (s == nullptr || s->descriptor == -1) continue;
        ready[count] = pollfd{s->descriptor, POLLIN, 0};
        who[count++] = s;
    }
    // A timeout of zero: the poll never waits.
    if (count == 0 || poll(ready, (nfds_t)count, 0) < 1) return;
    // Stops as soon as a handler marks the server dead.
    for (int i = 0; i < count && !dead; ++i) {
        if (ready[i].revents == 0) continue;
        vxSocket* s = who[i];
        if (s == m_Listen) {
            AcceptClient();
            continue;
        }
        // A socket dropped or marked dead by an earlier event of this poll is skipped.
        if (!HasClient(s) || s->dead) continue;
        // A greeted client gets its login read first, and nothing else is read from it until it
        // has logged in.
        if (s->state == eSocketState_GreetingSent && !ReadLogin(s)) continue;
        if (s->dead || !HasClient(s)) continue;
        // ProcessPackets may already have dropped the client, so it is dropped here only if it is
        // still in the table and alive.
        if (s->ProcessPackets(this) == eSocketRead_Closed && !s->dead && HasClient(s)) DropClient(s);
    }
}

void vxServer::ProcessUDP()
{
    pollfd p{m_Listen->descriptor, POLLIN, 0};
    if (poll(&p, 1, 0) < 1) return;
    m_Listen->ReadDatagrams(this);
}

void vxServer::Refuse(vxSocket* client)
{
    Socket_AddressText(client->peerAddress, client->peerText);
    WarningConsole->Output("Client Refused: %s\n", client->peerText);
    // The send result of the refusal is only logged; the client is deleted either way.
    if (client->Send(kRefusal, kRefusalSize) != kRefusalSize) WarningConsole->Output("send error\n");
    delete client;
}

void vxServer::AcceptClient()
{
    sockaddr_in peer{};
    int descriptor = m_Listen->Accept(&peer);
    if (descriptor < 0) return;
    vxSocket* client = new vxSocket(descriptor, m_Type, true);
    client->peerAddress = peer;
    // The link is asked before the limit, so a peer it refuses gets no answer at all.
    if (m_DebugLink != nullptr && !m_DebugLink->Admits(peer)) {
        Socket_AddressText(peer, client->peerText);
        WarningConsole->Output("Debugger: refused a connection from %s\n", client->peerText);
        delete client;
        return;
    }
    if (m_ClientCount >= m_MaxClients) {
        Refuse(client);
        return;
    }
    int slot = -1;
    if (m_Listen->debugger) {
        client->debugger = true;
    } else {
        // Game clients need a socket slot; debugger clients take none and keep slot -1.
        slot = Network_AllocSocketSlot();
        if (slot < 0) {
            Refuse(client);
            return;
        }
    }
    // With no free table entry, the slot taken above is released again before refusing.
    if (!AddClient(client)) {
        Network_DestroySocket(slot);
        Refuse(client);
        return;
    }
    // From here on the client belongs to its slot.
    if (slot >= 0) Network_SetAcceptedSlot(slot, client);
    Socket_AddressText(client->peerAddress, client->peerText);
    DebugConsole->Output("Client(%d) Connected: %s\n", slot, client->peerText);
    client->port = m_Listen->port;
    client->slot = slot;
    // A raw server skips the handshake and raises the connect event at once.
    if (m_Raw) {
        client->state = eSocketState_Connected;
        Network_DispatchAsyncEvent(m_Slot, slot, client->port, client->peerText, true);
        return;
    }
    client->state = eSocketState_GreetingSent;
    if (client->Send(kGreeting, kGreetingSize) != kGreetingSize) {
        WarningConsole->Output("send error\n");
        // A client that cannot take the greeting is taken out, then freed through its slot, or
        // deleted when it is a debugger client.
        RemoveClient(client);
        if (client->debugger) Network_DeleteSocket(client);
        else Network_FreeSlotOfSocket(client);
    }
}

bool vxServer::ReadLogin(vxSocket* client)
{
    u8 login[kLoginSize];
    Wire_MakeLogin(login);
    // The fourth word is not looked at.
    SocketCollectResult r = client->Collect(kLoginSize, login, kLoginSize - 4);
    // The login is not complete yet; nothing more is read from this client in this poll.
    if (r == eCollect_More) return false;
    if (r == eCollect_Closed) {
        DropClient(client);
        return false;
    }
    // The collected count is reset for every complete login, whether it matched or not.
    client->collected = 0;
    if (r == eCollect_Mismatch) {
        WarningConsole->Output("ERROR: login failed\n");
        RemoveClient(client);
        if (client->debugger) Network_DeleteSocket(client);
        else Network_FreeSlotOfSocket(client);
        return false;
    }
    u8 answer[kAnswerSize];
    Wire_MakeAnswer(answer);
    // The send result of the answer is not checked.
    client->Send(answer, kAnswerSize);
    client->state = eSocketState_Connected;
    if (client->debugger) {
        if (m_DebugLink != nullptr) m_DebugLink->OnLogin(client);
    } else {
        Network_DispatchAsyncEvent(m_Slot, client->slot, client->port, client->peerText, true);
    }
    return true;
}

void vxServer::DropClient(vxSocket* client)
{
    DebugConsole->Output("Client(%d) Disconnected: %s\n", client->slot, client->peerText);
    // Port, slot, text and login state are copied first because the client is handed to its slot
    // or deleted below, and the disconnect event comes after that.
    int port = client->port;
    int slot = client->slot;
    // Read before the state is set to Closed below.
    bool loggedIn = client->state >= eSocketState_Connected;
    char text[16];
    std::memcpy(text, client->peerText, sizeof text);
    RemoveClient(client);
    client->Close();
    client->state = eSocketState_Closed;
    if (client->debugger) {
        // The link hears of the close before the socket is deleted.
        if (m_DebugLink != nullptr) m_DebugLink->OnClose(client);
        Network_DeleteSocket(client);
        return;
    }
    Network_FreeSlotOfSocket(client);
    // Only a client that logged in raises a disconnect, matching its connect event.
    if (loggedIn) Network_DispatchAsyncEvent(m_Slot, slot, port, text, false);
}

void vxServer::HandleMessage(vxSocket* socket, const u8* bytes, int length)
{
    // A TCP client still in the handshake drops its messages.
    if (m_Type == eSocket_TCP && socket->state != eSocketState_Connected) return;
    if (socket->debugger && m_DebugLink != nullptr) {
        // A debugger message needs the full 16-byte request header with the request magic and
        // word.
        if (length >= kDebugRequestHeaderSize && Wire_ReadU32(bytes) == kDebugRequestMagic &&
            Wire_ReadU32(bytes + 4) == kDebugRequestWord)
            m_DebugLink->OnRequest(socket, bytes, length);
        else
            WarningConsole->Output("Debugger: dropped %d bytes that are not a request\n", length);
        return;
    }
    socket->PostData(bytes, length);
}
