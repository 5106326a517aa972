// A listening TCP socket with a table of accepted clients, or a bound UDP
// socket, polled once per frame.
//
// A framed server greets every client it accepts and waits for its login
// (Network_Protocol.h) before the connect event; a raw server raises it at
// once. A full server, or one whose clients would need a socket slot when
// none is free, answers "TW:BYE" and closes. Each client's messages go to
// HandleMessage. The remote debugger runs one server with its IDebugLink:
// its clients take no socket slot, only peers the link admits are taken,
// and the link hears of logins, requests and closes.
//
// A server never deletes its clients: they belong to their socket slots (or,
// for the debugger, to the server's poll, which deletes them when they go).
#pragma once

#include <netinet/in.h>

#include "Base/Types.h"

class vxSocket;

// The remote debugger's side of its server (Files/Debug installs one).
class IDebugLink {
public:
    virtual ~IDebugLink() = default;
    // Whether a peer may connect at all; others are closed without a word.
    virtual bool Admits(const sockaddr_in& peer) = 0;
    // The client logged in, closed, or sent a whole request (one that
    // starts with the debugger's request header; length covers it all).
    virtual void OnLogin(vxSocket* client) = 0;
    virtual void OnClose(vxSocket* client) = 0;
    virtual void OnRequest(vxSocket* client, const u8* bytes, int length) = 0;
};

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
    // call's result (-1 for a type above 1), with its log lines. A debugger
    // server gives its link (TCP only).
    int Startup(int type, int port, int maxClients, IDebugLink* debugLink = nullptr, u32 bindAddress = INADDR_ANY);
    // The socket-table slot of the server and of its listening socket.
    void SetId(int slot);
    // One poll: accepts, logins, messages and disconnects (TCP), or the
    // waiting datagrams (UDP). Nothing without a listening socket.
    void Process();
    // Takes the socket out of the client table; false when it is not there.
    bool RemoveClient(vxSocket* socket);
    // One message of a client (or, UDP, of the listening socket): to the
    // socket's PostData, or for a debugger client to its link (a message
    // that is not a request is dropped with a log line). A TCP client not
    // logged in drops it.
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
    IDebugLink* m_DebugLink = nullptr;
    vxSocket* m_Clients[kServerTableCapacity] = {};
    int m_Slot = -1;
    bool m_Raw;
    int m_Type = 0;
    int m_MaxClients = kMaxServerClients;
    int m_ClientCount = 0;
};
