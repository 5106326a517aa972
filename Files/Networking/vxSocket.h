// One TCP or UDP endpoint over IPv4: its descriptor, its receive buffer, the
// state of the framed-packet reader and of the client handshake.
//
// A socket belongs to whoever holds it: a slot of the socket table
// (Network_Manager.h), a server's client table, or a server (its listening
// socket). Every descriptor is non-blocking; sends wait a bounded time for
// room (kSendWaitUs) and never raise SIGPIPE. Main thread only.
//
// The framed reader (ProcessPackets) cuts a stream into messages: a message
// that starts with a packet header (Network_Protocol.h) is collected whole;
// any other bytes are unframed and handed on as one message per burst. Each
// message goes to the server's HandleMessage (accepted clients) or to
// PostData, which raises the networking data event.
//
// Events run game code, which may destroy any socket. A destroyed socket is
// closed and marked dead at once but deleted only when the outermost network
// operation ends (Network_Manager.h); code that raised an event checks dead
// before it touches the socket again.
#pragma once

#include <netinet/in.h>

#include "Base/Types.h"

struct tagIConsole;
class IBuffer;
class vxServer;

enum SocketType {
    eSocket_TCP = 0,
    eSocket_UDP = 1,
    eSocket_Bluetooth = 2,  // accepted by the built-ins, never given a descriptor of its own
};

enum SocketState {
    eSocketState_New = 0,
    eSocketState_GreetingSent = 1,  // accepted by a framed server, login awaited
    eSocketState_Connected = 2,
    eSocketState_Closed = 3,
};

// The asynchronous client handshake.
enum ClientHandshakeState {
    eHandshake_Start = 0,
    eHandshake_AwaitGreeting = 1,
    eHandshake_AwaitAnswer = 3,
};

enum HandshakeStepResult {
    eHandshakeStep_Failed = 0,
    eHandshakeStep_Continue = 1,
    eHandshakeStep_Done = 2,
};

// What a read found.
enum SocketReadResult {
    eSocketRead_Nothing = 0,  // nothing arrived
    eSocketRead_Some = 1,     // bytes arrived
    eSocketRead_Closed = 2,   // the peer closed, the connection failed, or it broke the framing
};

// Collecting a fixed-size message of the handshake.
enum SocketCollectResult {
    eCollect_More = 0,      // fewer bytes than wanted so far, all as expected
    eCollect_Done = 1,      // all wanted bytes arrived and match
    eCollect_Mismatch = 2,  // a byte differs from what was expected
    eCollect_Closed = 3,    // the peer closed or the connection failed
};

// Results of the connects and sends besides byte counts.
constexpr int kNetRefused = -1;       // connect refused, handshake failed, send failed
constexpr int kNetSendFailed = -2;    // a datagram could not be sent
constexpr int kNetSendShort = -3;     // a datagram went out short (broadcast: could not be sent)
constexpr int kNetShortBroadcast = -4;
constexpr int kNetTimedOut = -5;
constexpr int kNetSelectFailed = -6;

// The receive buffer of the sockets the built-ins make, and of accepted ones.
constexpr int kSocketBufferSize = 65536;
constexpr int kAcceptedBufferSize = 4096;
// The reply buffer of UDP listening sockets.
constexpr int kReplyBufferSize = 131072;
// The longest a send waits for room in the socket's send queue, in all
// (g_Network.sendWaitUs; tests shorten it).
constexpr s64 kSendWaitUs = 5000000;

// The last host-lookup result (made positive), connect result, -5 for a
// connect time-out or -6 for a failed wait.
extern int SocketLastError;

class vxSocket {
public:
    explicit vxSocket(int type);
    // An accepted descriptor; withBuffer gives it a 4096-byte receive buffer.
    vxSocket(int descriptor, int type, bool withBuffer);
    ~vxSocket();
    vxSocket(const vxSocket&) = delete;
    vxSocket& operator=(const vxSocket&) = delete;

    // The socket library's start-up: nothing on this platform.
    static void Startup() {}

    // Frees the buffers and closes both descriptors.
    void Destroy();
    // Closes the descriptor (shutdown both ways first).
    void Close();
    // A receive buffer of size bytes (never shrinks).
    void AllocBuffer(int size);

    // ---- Descriptors -----------------------------------------------------------
    // The descriptor for the type (0 stream, 1 datagram; others -1) with no
    // delay, linger off and non-blocking; 0, or the failing call's result.
    int Create();
    // The descriptor for the type (datagram for 1, else stream), non-blocking.
    int CreateDescriptor();
    // bind with address reuse for listening; a failure is logged ("Error:
    // Socket %d Can't bind port %d -- %d") and returned.
    int Bind(const sockaddr_in& address, bool reuse = false);
    int Listen(int backlog);
    // accept: the new descriptor (its address into peer), or -1.
    int Accept(sockaddr_in* peer);

    // ---- Bytes -------------------------------------------------------------------
    // Sends all bytes, waiting for room at most kSendWaitUs in all: the bytes
    // sent, or -1 when nothing could be sent. When the wait runs out the
    // peer is taking nothing: the connection is shut down (logged) and the
    // bytes sent so far are returned; the next poll sees it closed.
    int Send(const void* bytes, int length);
    // Bytes waiting to be read; 0 when the query fails.
    int PendingBytes() const;
    // One non-blocking read into buffer: the bytes read, 0 when the peer
    // closed, -1 when nothing is there, -2 when the connection failed.
    int RecvSome(u8* into, int length);

    // ---- Addresses ---------------------------------------------------------------
    // host as an IPv4 address: "localhost" is 127.0.0.1, dotted text is read
    // as it is, anything else is looked up (IPv4, the first result). False
    // when it does not resolve (SocketLastError holds the lookup's code,
    // made positive).
    static bool ResolveAddress(const char* host, sockaddr_in* out);
    // A managed copy of the dotted text of host, or null.
    static char* ResolveText(const char* host);

    // ---- Connects and datagrams ---------------------------------------------------
    // TCP connect (a descriptor is made when there is none): 0 connected (or,
    // in asynchronous mode, under way), -1 refused, -5 time-out, -6 failed
    // wait, or the lookup's code.
    int ConnectRaw(const char* host, int port);
    // ConnectRaw, then the client handshake (blocking unless in asynchronous
    // mode, where Poll runs it): 0 connected, else as ConnectRaw or -1.
    int Connect(const char* host, int port);
    // One datagram of the bytes to host:port: 0 all sent, -3 sent short, -2
    // failed or host unknown.
    int SendToRaw(const char* host, int port, const void* bytes, int length);
    int SendToAddress(const sockaddr_in& address, const void* bytes, int length);
    // One datagram with (withHeader) or without the packet header: the bytes
    // sent, or SendToRaw's negative result.
    int SendTo(const char* host, int port, const void* bytes, int size, bool withHeader);
    // The bytes to the broadcast address at port from a descriptor of its own:
    // 0 sent, -4 sent short, -3 failed, -1 no descriptor.
    int Broadcast(int port, const void* bytes, int length);
    // Header and payload in one send: the bytes sent (size + 12), or -1.
    int SendPacket(const void* bytes, int size);

    // ---- Reading -------------------------------------------------------------------
    // The framed reader, at most kReadBudget bytes per call; messages go to
    // server->HandleMessage, or to PostData without a server.
    SocketReadResult ProcessPackets(vxServer* server);
    // The datagrams waiting on a UDP socket, at most kDatagramBudget per call;
    // each goes through the reliable layer when the socket is reliable, then
    // to PostData.
    SocketReadResult ReadUDP();
    // The datagrams waiting, as ReadUDP; with a server each goes to its
    // HandleMessage instead.
    SocketReadResult ReadDatagrams(vxServer* server);
    // Hands one message to game code as the networking data event: a message
    // that starts with a packet header carries its payload after it (a header
    // claiming more bytes than arrived drops the message with a log line);
    // otherwise the whole message is the payload. An empty payload raises
    // nothing.
    void PostData(const u8* bytes, int length);

    // ---- The client handshake --------------------------------------------------------
    // Once per frame: finishes an asynchronous connect and runs the
    // asynchronous handshake, raising the connect-result event at the end.
    void Poll();
    // One step of the asynchronous handshake (HandshakeStepResult).
    int HandshakeStep();
    // Reads towards count bytes at the start of the receive buffer (collected
    // so far: `collected`), the first expectedLength of which must equal
    // expected.
    SocketCollectResult Collect(int count, const u8* expected, int expectedLength);
    // Collect until done, a mismatch, the peer's close or kHandshakeWaitUs,
    // polling the game's servers meanwhile; true when done.
    bool WaitCollect(int count, const u8* expected, int expectedLength);

    // Prints bytes in lines of 16: offset, hex bytes, then letters and digits
    // (others as '.'). Nothing for length below 1.
    static void HexDump(tagIConsole* console, const u8* bytes, int length);

    // ---- The record -------------------------------------------------------------------
    int descriptor = -1;
    int broadcastDescriptor = -1;
    int type;
    sockaddr_in peerAddress{};  // filled by accept
    int state = eSocketState_New;
    bool debugger = false;          // speaks the debugger protocol
    bool connecting = false;        // an asynchronous connect is under way
    bool handshakeWanted = false;   // the asynchronous connect runs the handshake when made
    bool handshakeRunning = false;
    bool reliable = false;          // datagrams go through the reliable layer
    int handshakeState = eHandshake_Start;
    s64 handshakeTime = 0;
    s64 connectStart = 0;
    IBuffer* replyBuffer = nullptr;  // UDP listening sockets
    u8* buffer = nullptr;            // the receive buffer
    int bufferSize = 0;
    u8* scratch = nullptr;           // header and payload of a framed send
    int scratchSize = 0;
    int slot = -1;                   // the socket table's index (a listening socket: its server's)
    char peerText[16] = {};          // the peer's, or the last sender's, dotted address
    int port = 0;                    // remote port, last sender's port, or (accepted) the server's
    int expected = 0;                // the framed message being read: 0 none, -1 unframed, else its total
    int collected = 0;               // its bytes in the receive buffer

    // Destroyed while a network operation was under way (closed, deleted later).
    bool dead = false;
    vxSocket* nextDead = nullptr;

private:
    // The packet header and the payload in the scratch block.
    const u8* Framed(const void* bytes, int size);
    // Raises the receive buffer to at least size bytes.
    void GrowBuffer(int size);
    // Hands the collected bytes to the server or to PostData and starts over.
    void Deliver(vxServer* server);
    // The peer broke the framing: logged, closed.
    SocketReadResult RefuseFrame(u64 total, u64 least);
};

// Writes the dotted text of an IPv4 address (at most 15 characters).
void Socket_AddressText(const sockaddr_in& address, char out[16]);
