// A listening TCP socket with a table of accepted clients, or a bound UDP
// socket, polled once per frame.
//
// A framed server greets every client it accepts and waits for its login
// (Network_Protocol.h) before the connect event; a raw server raises it at
// once. A full server, or one whose clients would need a socket slot when
// none is free, answers "TW:BYE" and closes. Each client's messages go to
// HandleMessage. The remote debugger runs one server with the debugger flag:
// its clients take no socket slot and their requests go to the debugger.
//
// A server never deletes its clients: they belong to their socket slots (or,
// for the debugger, to the server's poll, which deletes them when they go).
#pragma once

#include <netinet/in.h>

#include "Base/Types.h"

class vxSocket;

// Pointers in a client table (the listening socket takes one).
constexpr int kServerTableCapacity = 1024;
// Most clients a server of the socket table may take.
constexpr int kMaxServerClients = 1014;
constexpr int kListenBacklog = 5;

class vxServer {
public:
    explicit vxServer(bool raw);
    // Deletes the listening socket (closing it); the clients stay.
    ~vxServer();
    vxServer(const vxServer&) = delete;
    vxServer& operator=(const vxServer&) = delete;

    // Opens the listening socket of type (0 TCP, 1 UDP) at port on
    // bindAddress (network order; the wildcard by default): 0, or the failing
    // call's result (-1 for a type above 1), with its log lines.
    int Startup(int type, int port, int maxClients, bool debugger, u32 bindAddress = INADDR_ANY);
    // The socket-table slot of the server and of its listening socket.
    void SetId(int slot);
    // One poll: accepts, logins, messages and disconnects (TCP), or the
    // waiting datagrams (UDP). Nothing without a listening socket.
    void Process();
    // Takes the socket out of the client table; false when it is not there.
    bool RemoveClient(vxSocket* socket);
    // One message of a client (or, UDP, of the listening socket): debugger
    // requests to the debugger, anything else to the socket's PostData. A TCP
    // client not logged in drops it.
    void HandleMessage(vxSocket* socket, const u8* bytes, int length);

    vxSocket* Listener() const { return m_Listen; }
    int ClientCount() const { return m_ClientCount; }
    int Type() const { return m_Type; }
    bool IsRaw() const { return m_Raw; }
    bool HasClient(const vxSocket* socket) const;

    // Destroyed while a network operation was under way (deleted later).
    bool dead = false;
    vxServer* nextDead = nullptr;

private:
    void ProcessTCP();
    void ProcessUDP();
    void AcceptClient();
    // Reads a client's login; true when it logged in.
    bool ReadLogin(vxSocket* client);
    // A client that closed or failed: logged, taken out, closed, its slot
    // freed; a logged-in game client raises the disconnect event.
    void DropClient(vxSocket* client);
    // A refused client: logged, sent "TW:BYE", closed and deleted.
    void Refuse(vxSocket* client);
    bool AddClient(vxSocket* client);

    vxSocket* m_Listen = nullptr;
    vxSocket* m_Clients[kServerTableCapacity] = {};
    int m_Slot = -1;
    bool m_Raw;
    int m_Type = 0;
    int m_MaxClients = kMaxServerClients;
    int m_ClientCount = 0;
};
