/*
 * Wraps one IPv4 socket descriptor with the calls that servers and the socket table use: creating,
 * binding, listening and accepting; stream sends bounded by a deadline; non-blocking receives;
 * name resolution; connects that either wait or return at once; datagram sends with or without the
 * game packet header; broadcasts on a second descriptor; and hex dumps of traffic. Every
 * descriptor it makes or accepts is put into non-blocking mode, so waiting is done through WaitFor
 * with poll. SocketLastError holds the last resolver or connect result for callers to read. Framed
 * reuses one scratch buffer per socket.
 */
#include "Networking/vxSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Buffer/IBuffer.h"
#include "Networking/Network_Manager.h"
#include "Networking/Network_Protocol.h"
#include "Platform/Timing.h"

// Shared by all sockets; reset by the type-only constructor and set by ResolveAddress and
// ConnectRaw.
int SocketLastError = 0;

namespace {

void CloseDescriptor(int* descriptor)
{
    // A descriptor of -1 marks it closed, so Close and Destroy may both run.
    if (*descriptor == -1) return;
    shutdown(*descriptor, SHUT_RDWR);
    close(*descriptor);
    *descriptor = -1;
}

int SetNonBlocking(int descriptor)
{
    int on = 1;
    return ioctl(descriptor, FIONBIO, &on);
}

// Waits up to timeoutUs for the events on the descriptor: 1 ready, 0 not
// ready, -1 the wait failed.
int WaitFor(int descriptor, short events, s64 timeoutUs)
{
    pollfd p{descriptor, events, 0};
    // Microseconds round up to whole milliseconds, so 1500 us waits 2 ms; 0 or less polls without
    // waiting, and the result is clamped to the int that poll takes.
    s64 ms64 = timeoutUs <= 0 ? 0 : (timeoutUs + 999) / 1000;
    int ms = ms64 > INT_MAX ? INT_MAX : (int)ms64;
    for (;;) {
        int n = poll(&p, 1, ms);
        if (n >= 0) return n > 0 ? 1 : 0;
        // An interrupted poll is retried with the full timeout.
        if (errno != EINTR) return -1;
    }
}

}  // namespace

void Socket_AddressText(const sockaddr_in& address, char out[16])
{
    // s_addr is in network order, so its first byte is the first number of the dotted form; the
    // longest text, 15 characters and the zero, fills all 16 bytes.
    const u8* b = (const u8*)&address.sin_addr.s_addr;
    std::snprintf(out, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

// ---- Construction ----------------------------------------------------------------------

vxSocket::vxSocket(int socketType) : type(socketType)
{
    SocketLastError = 0;
}

vxSocket::vxSocket(int accepted, int socketType, bool withBuffer) : descriptor(accepted), type(socketType)
{
    // Accepted sockets get their receive buffer at once.
    if (withBuffer) AllocBuffer(kAcceptedBufferSize);
}

vxSocket::~vxSocket()
{
    Destroy();
}

void vxSocket::Destroy()
{
    // Pointers and sizes are cleared so that running Destroy again frees nothing twice.
    MEM_FREE(buffer);
    buffer = nullptr;
    bufferSize = 0;
    MEM_FREE(scratch);
    scratch = nullptr;
    scratchSize = 0;
    if (replyBuffer != nullptr) IBuffer::Destroy(replyBuffer);
    replyBuffer = nullptr;
    CloseDescriptor(&descriptor);
    CloseDescriptor(&broadcastDescriptor);
}

void vxSocket::Close()
{
    // Only the main descriptor is closed; the buffers and the broadcast descriptor stay.
    CloseDescriptor(&descriptor);
}

void vxSocket::AllocBuffer(int size)
{
    GrowBuffer(size);
}

void vxSocket::GrowBuffer(int size)
{
    // Never shrinks; a smaller request keeps the current buffer.
    if (size <= bufferSize) return;
    buffer = (u8*)MEM_REALLOC(buffer, size);
    bufferSize = size;
}

// ---- Descriptors -----------------------------------------------------------------------

int vxSocket::CreateDescriptor()
{
    if (type == eSocket_UDP) descriptor = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    else descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (descriptor != -1) SetNonBlocking(descriptor);
    return descriptor;
}

int vxSocket::Create()
{
    // Returns -1 for a type other than TCP or UDP, or when no descriptor can be made; otherwise
    // the result of the first failing setsockopt, or 0.
    if (type != eSocket_TCP && type != eSocket_UDP) return -1;
    if (CreateDescriptor() == -1) return -1;
    int on = 1;
    if (type == eSocket_TCP) {
        // Small writes go out at once instead of being coalesced.
        int r = setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (r != 0) return r;
    }
    // With linger disabled, close returns at once.
    linger off{0, 0};
    int r = setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    if (r != 0) return r;
    if (SetNonBlocking(descriptor) != 0) WarningConsole->Output("Error: Can't put sopcket into ASYNC mode\n");
    return 0;
}

int vxSocket::Bind(const sockaddr_in& address, bool reuse)
{
    if (reuse) {
        int on = 1;
        // The result of the reuse request is ignored; only a failing bind is reported.
        setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    int r = bind(descriptor, (const sockaddr*)&address, sizeof address);
    if (r < 0)
        WarningConsole->Output("Error: Socket %d Can't bind port %d -- %d\n", descriptor, ntohs(address.sin_port),
                               errno);
    return r;
}

int vxSocket::Listen(int backlog)
{
    int r = listen(descriptor, backlog);
    if (r < 0) WarningConsole->Output("Error: Can't listen to socket\n");
    return r;
}

int vxSocket::Accept(sockaddr_in* peer)
{
    socklen_t length = sizeof *peer;
    int accepted = accept(descriptor, (sockaddr*)peer, &length);
    if (accepted != -1) SetNonBlocking(accepted);
    return accepted;
}

// ---- Bytes -----------------------------------------------------------------------------

int vxSocket::Send(const void* bytes, int length)
{
    if (descriptor == -1 || length < 0) return -1;
    const u8* at = (const u8*)bytes;
    int sent = 0;
    // One deadline covers the whole message, however many partial sends it takes.
    s64 deadline = Timing_Time() + Network_SendWaitUs();
    while (sent < length) {
        ssize_t n = send(descriptor, at + sent, (size_t)(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += (int)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            s64 left = deadline - Timing_Time();
            // Waits for room only for the time left; when that runs out or the wait fails, the
            // connection is shut down in both directions.
            if (left > 0 && WaitFor(descriptor, POLLOUT, left) == 1) continue;
            WarningConsole->Output("Closing the connection of %s:%d: it took nothing for %lld ms\n", peerText, port,
                                   (long long)(Network_SendWaitUs() / 1000));
            shutdown(descriptor, SHUT_RDWR);
        }
        // Any other failure, or a send of 0 bytes, also ends the loop.
        break;
    }
    // A partial send returns its count: 40 of 100 bytes gives 40, so callers compare with length;
    // -1 only when nothing went out, 0 for an empty message.
    return sent > 0 || length == 0 ? sent : -1;
}

int vxSocket::PendingBytes() const
{
    int n = 0;
    // Bytes readable now, or 0 without a descriptor or when the query fails.
    if (descriptor == -1 || ioctl(descriptor, FIONREAD, &n) != 0) return 0;
    return n;
}

int vxSocket::RecvSome(u8* into, int length)
{
    if (descriptor == -1) return -1;
    for (;;) {
        ssize_t n = recv(descriptor, into, (size_t)length, MSG_DONTWAIT);
        // 0 means the peer closed the stream; -1 that nothing is waiting; -2 any other error.
        if (n >= 0) return (int)n;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
}

// ---- Addresses ---------------------------------------------------------------------------

bool vxSocket::ResolveAddress(const char* host, sockaddr_in* out)
{
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    if (host == nullptr) host = "";
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    // Dotted numbers and localhost are taken without a lookup.
    if (inet_pton(AF_INET, host, &out->sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    int r = getaddrinfo(host, nullptr, &hints, &found);
    // The resolver's code is kept as a positive number.
    SocketLastError = r < 0 ? -r : r;
    if (r != 0 || found == nullptr) {
        if (found != nullptr) freeaddrinfo(found);
        // A success without any result still leaves a nonzero error.
        if (SocketLastError == 0) SocketLastError = -EAI_NONAME;
        return false;
    }
    // The first IPv4 result is taken; the port is left for the caller to set.
    out->sin_addr = ((const sockaddr_in*)found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

char* vxSocket::ResolveText(const char* host)
{
    sockaddr_in address;
    if (!ResolveAddress(host, &address)) return nullptr;
    char text[16];
    Socket_AddressText(address, text);
    // A heap copy made with MEM_STRDUP; null when the host does not resolve.
    return MEM_STRDUP(text);
}

// ---- Connects ------------------------------------------------------------------------------

int vxSocket::ConnectRaw(const char* host, int remotePort)
{
    sockaddr_in address;
    if (!ResolveAddress(host, &address)) return SocketLastError;
    address.sin_port = htons((u16)remotePort);
    // Peer text and port are recorded before connecting, for the log lines of this connection.
    Socket_AddressText(address, peerText);
    port = remotePort;

    // An existing descriptor is reused; otherwise a TCP one is made.
    if (descriptor == -1) {
        descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (descriptor == -1) {
            WarningConsole->Output("socket error connecting %d\n", errno);
            return kNetRefused;
        }
    }
    SetNonBlocking(descriptor);
    int r = connect(descriptor, (const sockaddr*)&address, sizeof address);
    SocketLastError = r;
    if (r == -1) {
        // EINPROGRESS is the normal answer of a non-blocking connect.
        if (errno != EINPROGRESS) {
            WarningConsole->Output("socket error connecting %d\n", errno);
            Close();
            return kNetRefused;
        }
        SocketLastError = 0;
    }
    // In async mode the outcome is checked later from connecting and connectStart; 0 here means
    // only that the attempt started.
    if (Network_AsyncConnectMode()) {
        connecting = true;
        connectStart = Timing_Time();
        return 0;
    }
    // Writability within the connect timeout means the attempt finished, and SO_ERROR then tells
    // success from failure.
    int ready = WaitFor(descriptor, POLLOUT, (s64)Network_ConnectTimeoutMs() * 1000);
    if (ready == 0) {
        WarningConsole->Output("Socket timeout connecting\n");
        Close();
        return SocketLastError = kNetTimedOut;
    }
    if (ready < 0) {
        WarningConsole->Output("Socket error selecting %d\n", errno);
        Close();
        return SocketLastError = kNetSelectFailed;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
        WarningConsole->Output("socket error connecting %d\n", error);
        Close();
        return SocketLastError = kNetRefused;
    }
    state = eSocketState_Connected;
    // SocketLastError is 0 here, either from a direct success or reset after EINPROGRESS.
    return SocketLastError;
}

// ---- Datagrams ---------------------------------------------------------------------------------

int vxSocket::SendToAddress(const sockaddr_in& address, const void* bytes, int length)
{
    if (descriptor == -1) return kNetSendFailed;
    ssize_t n = sendto(descriptor, bytes, (size_t)length, MSG_NOSIGNAL | MSG_DONTWAIT, (const sockaddr*)&address,
                       sizeof address);
    if (n < 0) return kNetSendFailed;
    // 0 for a whole datagram, kNetSendShort for a partial one, kNetSendFailed when nothing was
    // sent.
    return n < length ? kNetSendShort : 0;
}

int vxSocket::SendToRaw(const char* host, int remotePort, const void* bytes, int length)
{
    sockaddr_in address;
    // The host is resolved again on every send.
    if (!ResolveAddress(host, &address)) return kNetSendFailed;
    address.sin_port = htons((u16)remotePort);
    return SendToAddress(address, bytes, length);
}

const u8* vxSocket::Framed(const void* bytes, int size)
{
    int total = size + kGamePacketHeaderSize;
    // The scratch buffer only grows and is reused by the next framed send, so the returned block
    // is valid until then; a 100-byte payload needs 112 bytes.
    if (scratchSize < total) {
        scratch = (u8*)MEM_REALLOC(scratch, total);
        scratchSize = total;
    }
    Wire_WriteU32(scratch, kGamePacketMagic);
    Wire_WriteU32(scratch + 4, kGamePacketHeaderSize);
    Wire_WriteU32(scratch + 8, (u32)size);
    if (size > 0) std::memcpy(scratch + kGamePacketHeaderSize, bytes, (size_t)size);
    return scratch;
}

int vxSocket::SendTo(const char* host, int remotePort, const void* bytes, int size, bool withHeader)
{
    int total = withHeader ? size + kGamePacketHeaderSize : size;
    const u8* block = withHeader ? Framed(bytes, size) : (const u8*)bytes;
    int r = SendToRaw(host, remotePort, block, total);
    // Success reports the bytes handed to the socket, header included.
    return r < 0 ? r : total;
}

int vxSocket::Broadcast(int remotePort, const void* bytes, int length)
{
    // Broadcasts use a second descriptor made on first use; a failure to allow broadcasting is
    // only logged.
    if (broadcastDescriptor == -1) {
        broadcastDescriptor = socket(AF_INET, SOCK_DGRAM, 0);
        if (broadcastDescriptor == -1) return kNetRefused;
        SetNonBlocking(broadcastDescriptor);
        int on = 1;
        if (setsockopt(broadcastDescriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
            WarningConsole->Output("Error setting SO_BROADCAST\n");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = Network_BroadcastAddress();
    address.sin_port = htons((u16)remotePort);
    ssize_t n = sendto(broadcastDescriptor, bytes, (size_t)length, MSG_NOSIGNAL | MSG_DONTWAIT,
                       (const sockaddr*)&address, sizeof address);
    // A failed broadcast returns kNetSendShort and a partial one kNetShortBroadcast.
    if (n < 0) return kNetSendShort;
    return n < length ? kNetShortBroadcast : 0;
}

int vxSocket::SendPacket(const void* bytes, int size)
{
    // The dump shows the payload without its header.
    if (Network_TrafficDump()) {
        DebugConsole->Output("WRI : ");
        HexDump(DebugConsole, (const u8*)bytes, size);
    }
    // As with Send, the result may be a partial count.
    return Send(Framed(bytes, size), size + kGamePacketHeaderSize);
}

// ---- Hex dump ------------------------------------------------------------------------------------

void vxSocket::HexDump(tagIConsole* console, const u8* bytes, int length)
{
    for (int line = 0; line < length; line += 16) {
        int n = length - line < 16 ? length - line : 16;
        // Room for one line: 12 characters of offset, 48 of hex, a tab, 32 of characters and the
        // zero.
        char text[16 * 3 + 16 * 2 + 32];
        int at = std::snprintf(text, sizeof text, "%08x :: ", line);
        for (int i = 0; i < n; ++i) at += std::snprintf(text + at, sizeof text - at, " %02x", bytes[line + i]);
        at += std::snprintf(text + at, sizeof text - at, "\t");
        for (int i = 0; i < n; ++i) {
            u8 c = bytes[line + i];
            // Only digits and letters print as themselves; every other byte shows as a dot.
            bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            at += std::snprintf(text + at, sizeof text - at, " %c", plain ? c : '.');
        }
        console->Output("%s\n", text);
    }
}
