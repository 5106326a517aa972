// The framed reader, datagram reads, PostData, and the client side of the
// handshake (blocking and asynchronous) of vxSocket.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <climits>
#include <cstring>

#include "Base/Console.h"
#include "Networking/Network_Manager.h"
#include "Networking/Network_Protocol.h"
#include "Networking/Network_Rely.h"
#include "Networking/vxServer.h"
#include "Networking/vxSocket.h"
#include "Platform/Timing.h"

namespace {

// The header words a framed message starts with.
constexpr u8 kGameHeaderStart[8] = {0xDE, 0xC0, 0xAD, 0xDE, kGamePacketHeaderSize, 0, 0, 0};
constexpr u8 kDebugHeaderStart[8] = {0xDE, 0xC0, 0x11, 0xBE, kDebugRequestWord, 0, 0, 0};

// Compares only the bytes already collected, at most 8, so a header still arriving counts as a
// match as long as its first bytes agree.
bool IsPrefix(const u8* bytes, int length, const u8 start[8])
{
    return std::memcmp(bytes, start, (size_t)(length < 8 ? length : 8)) == 0;
}

}  // namespace

// ---- The framed reader --------------------------------------------------------------------

SocketReadResult vxSocket::RefuseFrame(u64 total, u64 least)
{
    WarningConsole->Output(
        "Closing the connection of %s:%d: it announced a message of %llu bytes (allowed %llu to %u)\n", peerText,
        port, (unsigned long long)total, (unsigned long long)least, kMaxFrameSize);
    expected = 0;
    collected = 0;
    return eSocketRead_Closed;
}

// The counters are reset before the handoff, so whatever the handler does starts a fresh message.
void vxSocket::Deliver(vxServer* server)
{
    int length = collected;
    expected = 0;
    collected = 0;
    if (server != nullptr) server->HandleMessage(this, buffer, length);
    else PostData(buffer, length);
}

SocketReadResult vxSocket::ProcessPackets(vxServer* server)
{
    if (descriptor == -1 || buffer == nullptr) return eSocketRead_Nothing;
    SocketReadResult result = eSocketRead_Nothing;
    // expected drives the reader: 0 means the header is still being read, a positive value is the
    // full frame length, and -1 means the stream is unframed.
    int budget = kReadBudget;
    while (budget > 0 && !dead && descriptor != -1) {
        int want;
        if (expected == 0) {
            // Reading stops at the header's end so no bytes of the following message are taken
            // before the length is known.
            want = kGamePacketHeaderSize - collected;
        } else if (expected > 0) {
            want = expected - collected;
        } else {
            // Unframed bytes fill the buffer, which doubles when full but never beyond
            // kReadBudget.
            if (collected == bufferSize) GrowBuffer(bufferSize * 2 < kReadBudget ? bufferSize * 2 : kReadBudget);
            want = bufferSize - collected;
        }
        if (want > budget) want = budget;
        int n = RecvSome(buffer + collected, want);
        // -1 means nothing more for now; the partial message is kept for the next poll.
        if (n == -1) break;
        if (n <= 0) {
            // On close, unframed bytes already gathered are still delivered before the counters
            // are cleared.
            if (expected < 0 && collected > 0) Deliver(server);
            expected = 0;
            collected = 0;
            return eSocketRead_Closed;
        }
        budget -= n;
        collected += n;
        result = eSocketRead_Some;
        if (expected == 0) {
            bool game = IsPrefix(buffer, collected, kGameHeaderStart);
            bool debug = IsPrefix(buffer, collected, kDebugHeaderStart);
            // Bytes that match neither start turn the whole connection's stream into unframed
            // data.
            if (!game && !debug) {
                expected = -1;
            } else if (collected < kGamePacketHeaderSize) {
                continue;
            } else {
                u64 word = Wire_ReadU32(buffer + 8);
                // A game frame's word counts the payload, so the header size is added (word 100
                // gives 100 plus kGamePacketHeaderSize); a debug frame's word is already the full
                // length.
                u64 total = game ? word + kGamePacketHeaderSize : word;
                u64 least = game ? kGamePacketHeaderSize : kDebugRequestHeaderSize;
                // The sum is taken in 64 bits, so a huge word cannot wrap; a frame shorter than
                // its own header is refused too.
                if (total > kMaxFrameSize || total < least) return RefuseFrame(total, least);
                expected = (int)total;
                GrowBuffer(expected);
            }
        }
        if (expected > 0 && collected == expected) Deliver(server);
        else if (expected < 0 && collected >= kReadBudget) Deliver(server);
    }
    // Unframed bytes go on as one message per burst.
    if (!dead && expected < 0 && collected > 0) Deliver(server);
    return result;
}

SocketReadResult vxSocket::ReadUDP()
{
    return ReadDatagrams(nullptr);
}

SocketReadResult vxSocket::ReadDatagrams(vxServer* server)
{
    if (descriptor == -1) return eSocketRead_Nothing;
    // Each call reads at most kDatagramBudget datagrams and stops once kReadBudget bytes have been
    // taken.
    GrowBuffer(kDatagramBufferSize);
    SocketReadResult result = eSocketRead_Nothing;
    int bytes = 0;
    for (int count = 0; count < kDatagramBudget && bytes < kReadBudget && !dead && descriptor != -1; ++count) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC makes recvfrom report a datagram's real length even when it did not fit, which
        // the size check below relies on; MSG_DONTWAIT keeps the loop from blocking.
        ssize_t n = recvfrom(descriptor, buffer, (size_t)bufferSize, MSG_DONTWAIT | MSG_TRUNC, (sockaddr*)&from,
                             &fromLength);
        if (n < 0) {
            // An interrupted call is retried; any other error, including having nothing pending,
            // ends the loop.
            if (errno == EINTR) continue;
            break;
        }
        result = eSocketRead_Some;
        // The peer text and port are overwritten for each datagram, so events report the sender of
        // the latest one.
        Socket_AddressText(from, peerText);
        port = ntohs(from.sin_port);
        if (n > bufferSize) {
            WarningConsole->Output("Dropped a datagram of %d bytes from %s:%d (the most is %d)\n", (int)n, peerText,
                                   port, bufferSize);
            continue;
        }
        int length = (int)n;
        bytes += length;
        if (server != nullptr) {
            server->HandleMessage(this, buffer, length);
        } else if (reliable) {
            int payloadLength = 0;
            // The reliable layer hands back the payload to post, or null when there is nothing to
            // post.
            const u8* payload = Rely_ProcessIncoming(slot, buffer, length, peerText, port, &payloadLength);
            if (payload != nullptr) PostData(payload, payloadLength);
        } else {
            PostData(buffer, length);
        }
    }
    return result;
}

void vxSocket::PostData(const u8* bytes, int length)
{
    if (Network_TrafficDump()) {
        DebugConsole->Output("RCV : ");
        HexDump(DebugConsole, bytes, length);
    }
    const u8* payload = bytes;
    int size = length;
    // Only a message long enough for a full game header and starting with the game start is
    // unwrapped; anything else is posted whole.
    if (length >= kGamePacketHeaderSize && IsPrefix(bytes, 8, kGameHeaderStart)) {
        u32 claimed = Wire_ReadU32(bytes + 8);
        // Claiming more than arrived drops the message; claiming less keeps only the claimed bytes
        // (header plus 10 bytes with a claim of 6 posts 6 and ignores 4).
        if (claimed > (u32)(length - kGamePacketHeaderSize)) {
            WarningConsole->Output("Dropped a packet from %s:%d: its header claims %u bytes but %d arrived\n",
                                   peerText, port, claimed, length - kGamePacketHeaderSize);
            return;
        }
        payload = bytes + kGamePacketHeaderSize;
        size = (int)claimed;
    }
    // Empty messages raise no event.
    if (size <= 0) return;
    Network_DispatchData(this, payload, size);
}

// ---- The client handshake --------------------------------------------------------------------

SocketCollectResult vxSocket::Collect(int count, const u8* expectedBytes, int expectedLength)
{
    GrowBuffer(count);
    // The loop resumes from collected, so the asynchronous handshake can call it again on each
    // poll until the bytes are complete.
    while (collected < count) {
        int n = RecvSome(buffer + collected, count - collected);
        if (n == -1) return eCollect_More;
        if (n <= 0) return eCollect_Closed;
        int from = collected;
        collected += n;
        int end = collected < expectedLength ? collected : expectedLength;
        // Each new chunk is compared at its own offset as it arrives, so a wrong greeting is
        // refused without waiting for the rest.
        if (from < end && std::memcmp(buffer + from, expectedBytes + from, (size_t)(end - from)) != 0)
            return eCollect_Mismatch;
    }
    return eCollect_Done;
}

bool vxSocket::WaitCollect(int count, const u8* expectedBytes, int expectedLength)
{
    collected = 0;
    // Each wait is bounded by kHandshakeWaitUs, measured from this call.
    s64 deadline = Timing_Time() + kHandshakeWaitUs;
    for (;;) {
        SocketCollectResult r = Collect(count, expectedBytes, expectedLength);
        if (r != eCollect_More) {
            collected = 0;
            return r == eCollect_Done;
        }
        if (Timing_Time() > deadline) break;
        // A server of this game may be the one to answer.
        Network_ProcessServers();
        if (dead || descriptor == -1) break;
        pollfd p{descriptor, POLLIN, 0};
        // A 1 ms poll keeps the loop from spinning while it waits for data.
        poll(&p, 1, 1);
    }
    collected = 0;
    return false;
}

int vxSocket::Connect(const char* host, int remotePort)
{
    int r = ConnectRaw(host, remotePort);
    if (r != 0) return r;
    if (Network_AsyncConnectMode()) {
        // In async mode the handshake is left to Poll once the connect completes, and the result
        // arrives as a connect-result event.
        handshakeWanted = true;
        return 0;
    }
    // The reader starts at a header again, so the first framed read after the handshake is parsed
    // from scratch.
    expected = 0;
    u8 login[kLoginSize];
    Wire_MakeLogin(login);
    u8 answer[kAnswerSize];
    Wire_MakeAnswer(answer);
    if (WaitCollect(kGreetingSize, (const u8*)kGreeting, kGreetingSize) && !dead &&
        Send(login, kLoginSize) == kLoginSize && WaitCollect(kAnswerSize, answer, kAnswerSize) && !dead) {
        DebugConsole->Output("Socket Connected.\n");
        return 0;
    }
    // Any failed step, whether greeting, login send or answer, closes the socket and reports a
    // refusal.
    Close();
    return kNetRefused;
}

void vxSocket::Poll()
{
    if (connecting) {
        pollfd p{descriptor, POLLOUT, 0};
        int ready = descriptor == -1 ? 0 : poll(&p, 1, 0);
        if (ready == 0) {
            // The timeout is in milliseconds and connectStart in microseconds; 50000 ms allows
            // 50,000,000 µs.
            if (Timing_Time() - connectStart > (s64)Network_ConnectTimeoutMs() * 1000) {
                connecting = false;
                connectStart = 0;
                Close();
                Network_DispatchConnectResult(this, false);
            }
            return;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // A poll error or a failed getsockopt leaves errno as the connect error; otherwise
        // SO_ERROR gives the connect's outcome.
        if (ready < 0 || getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        connecting = false;
        connectStart = 0;
        if (error != 0) {
            WarningConsole->Output("socket error connecting %d\n", error);
            Close();
            Network_DispatchConnectResult(this, false);
            return;
        }
        // Without a wanted handshake the socket counts as connected as soon as the connect
        // completes.
        if (!handshakeWanted) {
            state = eSocketState_Connected;
            Network_DispatchConnectResult(this, true);
            return;
        }
        handshakeWanted = false;
        handshakeState = eHandshake_Start;
        // The handshake then begins in this same call, whose Start step only stamps the time.
        handshakeRunning = true;
    }
    if (!handshakeRunning) return;
    int r = HandshakeStep();
    if (r == eHandshakeStep_Continue) return;
    handshakeRunning = false;
    Network_DispatchConnectResult(this, r == eHandshakeStep_Done);
}

int vxSocket::HandshakeStep()
{
    s64 now = Timing_Time();
    s64 limit = (s64)Network_ConnectTimeoutMs() * 1000;
    // handshakeTime is restamped at the start and after the login is sent, so each of the two
    // waits gets the full connect timeout.
    bool expired = now - handshakeTime > limit;
    switch (handshakeState) {
    case eHandshake_Start:
        handshakeTime = now;
        DebugConsole->Output("handshake start %lld\n", (long long)now);
        handshakeState = eHandshake_AwaitGreeting;
        expected = 0;
        collected = 0;
        return eHandshakeStep_Continue;
    case eHandshake_AwaitGreeting: {
        DebugConsole->Output("handshake wait1 peek %d\n", PendingBytes());
        SocketCollectResult r = Collect(kGreetingSize, (const u8*)kGreeting, kGreetingSize);
        if (r == eCollect_Done) {
            DebugConsole->Output("handshake wait1 read %d\n", collected);
            collected = 0;
            u8 login[kLoginSize];
            Wire_MakeLogin(login);
            // A login that cannot be sent in full fails the handshake.
            if (Send(login, kLoginSize) != kLoginSize) break;
            handshakeTime = now;
            handshakeState = eHandshake_AwaitAnswer;
            return eHandshakeStep_Continue;
        }
        if (r != eCollect_More) break;
        if (expired) {
            DebugConsole->Output("handshake wait1 time_expired %lld %lld\n", (long long)handshakeTime,
                                 (long long)now);
            break;
        }
        DebugConsole->Output("handshake wait1 %d < %d\n", collected, kGreetingSize);
        return eHandshakeStep_Continue;
    }
    case eHandshake_AwaitAnswer: {
        DebugConsole->Output("handshake wait2 peek %d\n", PendingBytes());
        u8 answer[kAnswerSize];
        Wire_MakeAnswer(answer);
        SocketCollectResult r = Collect(kAnswerSize, answer, kAnswerSize);
        if (r == eCollect_Done) {
            collected = 0;
            state = eSocketState_Connected;
            DebugConsole->Output("Socket Connected.\n");
            return eHandshakeStep_Done;
        }
        // A mismatching or closed answer fails at once; a slow one fails only after the timeout.
        if (r != eCollect_More || expired) break;
        return eHandshakeStep_Continue;
    }
    default:
        return eHandshakeStep_Continue;
    }
    // Every failing branch reaches this point, which clears partial bytes and closes the socket.
    collected = 0;
    Close();
    return eHandshakeStep_Failed;
}
