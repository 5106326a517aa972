/*
 * Keeps the books of reliable datagrams in one process-wide state. Outgoing data and
 * acknowledgements are framed by Build, sent once and kept on a list ordered by last send, until
 * an acknowledgement from the same slot, host and port lists their id. Network_RelyTick resends
 * the kept datagrams that are older than the resend delay. Incoming datagrams pass
 * Rely_ProcessIncoming, which checks length and CRC and books each id in the sender's peer ring
 * through Rely_RecordReceived, dropping repeats. Pending ids are acknowledged when a ring nears
 * full, or on the tick.
 */
#include "Networking/Network_Rely.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "Base/CRC32.h"
#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Networking/Network_Manager.h"
#include "Networking/Network_Protocol.h"
#include "Platform/Timing.h"

namespace {

// One remote heard from: the ids it sent, in a ring; the ids from readIndex
// up to writeIndex await acknowledgement.
struct RelyPeer {
    // Dotted text of the sender; with port and slot it is the key FindPeer matches, and SendAck
    // turns it back into an address.
    char host[16];
    int port;
    int slot;
    // Ids heard, written at writeIndex; the repeat check scans the first filled entries, so only
    // the last 255 ids of this peer count as repeats.
    u32 ring[kRelyRingSize];
    int filled;  // entries of the ring written so far (all once it wrapped)
    int readIndex;
    int writeIndex;
    // When the last acknowledgement went out; the tick sends the next one once this is older than
    // the ack delay.
    s64 lastAck;
    RelyPeer* next;
    RelyPeer* previous;
};

// One datagram awaiting acknowledgement, header included.
struct RelySentPacket {
    u32 id;
    u8* bytes;
    int size;
    sockaddr_in destination;
    // Destination text and port, kept so an incoming acknowledgement, which is known by host text
    // and port, can be matched to this datagram.
    char host[16];
    int port;
    int slot;
    // The list is kept in order of this time, which lets the resend walk stop early.
    s64 lastSend;
    RelySentPacket* next;
    RelySentPacket* previous;
};

// Peers in order of last hearing (the head heard least recently); datagrams
// in order of last sending (the head sent longest ago).
struct RelyState {
    u32 nextId = 1;
    RelyPeer* peerHead = nullptr;
    RelyPeer* peerTail = nullptr;
    int peerCount = 0;
    RelySentPacket* sentHead = nullptr;
    RelySentPacket* sentTail = nullptr;
    int sentCount = 0;
    // Datagrams awaiting acknowledgement per slot, raised only for valid slots in SendAndKeep and
    // lowered in FreeSent; it enforces the per-socket cap.
    int pendingPerSlot[kNetworkSlotCount] = {};
    s64 ackDelay = kRelyAckDelayUs;
    s64 resendDelay = kRelyResendDelayUs;
};

RelyState g_Rely;

// Removes item from a doubly linked list, moving head or tail when item was at an end, and clears
// its links so it can be appended again.
template <class T>
void Unlink(T** head, T** tail, T* item)
{
    if (item->previous != nullptr) item->previous->next = item->next;
    else *head = item->next;
    if (item->next != nullptr) item->next->previous = item->previous;
    else *tail = item->previous;
    item->next = item->previous = nullptr;
}

// Adds item at the tail; item must not already be in a list.
template <class T>
void Append(T** head, T** tail, T* item)
{
    item->next = nullptr;
    item->previous = *tail;
    if (*tail != nullptr) (*tail)->next = item;
    else *head = item;
    *tail = item;
}

bool ValidSlot(int slot)
{
    return slot >= 0 && slot < kNetworkSlotCount;
}

// The per-slot count falls only for a valid slot, which matches the only case in which SendAndKeep
// raised it.
void FreeSent(RelySentPacket* p)
{
    Unlink(&g_Rely.sentHead, &g_Rely.sentTail, p);
    --g_Rely.sentCount;
    if (ValidSlot(p->slot)) --g_Rely.pendingPerSlot[p->slot];
    MEM_FREE(p->bytes);
    MEM_FREE(p);
}

void FreePeer(RelyPeer* peer)
{
    Unlink(&g_Rely.peerHead, &g_Rely.peerTail, peer);
    --g_Rely.peerCount;
    MEM_FREE(peer);
}

int Transmit(int slot, const sockaddr_in& destination, const u8* bytes, int size)
{
    vxSocket* socket = Network_SocketOf(slot);
    return socket != nullptr ? socket->SendToAddress(destination, bytes, size) : kNetSendFailed;
}

// A datagram with its header (type, a new id) and body, CRC filled in.
u8* Build(RelyPacketType type, u32 id, const u8* body, int bodySize, int* size)
{
    *size = kRelyHeaderSize + bodySize;
    u8* bytes = (u8*)MEM_ALLOC(*size);
    Wire_WriteU32(bytes + 4, type);
    Wire_WriteU32(bytes + 8, id);
    if (bodySize > 0) std::memcpy(bytes + kRelyHeaderSize, body, (size_t)bodySize);
    // The CRC at offset 0 covers everything from the type word on: an 8-byte body gives 20 bytes,
    // and 16 of them are checked, as Rely_ProcessIncoming recomputes.
    Wire_WriteU32(bytes, Crc32_Buffer(bytes + 4, *size - 4));
    return bytes;
}

// Sends a datagram made by Build and keeps it until acknowledged; the send's
// result.
int SendAndKeep(int slot, const sockaddr_in& destination, u32 id, u8* bytes, int size)
{
    // The datagram is kept whatever this returns, so a failed first send is covered by later
    // resends.
    int r = Transmit(slot, destination, bytes, size);
    RelySentPacket* p = (RelySentPacket*)MEM_ALLOC(sizeof(RelySentPacket));
    p->id = id;
    p->bytes = bytes;
    p->size = size;
    p->destination = destination;
    Socket_AddressText(destination, p->host);
    p->port = ntohs(destination.sin_port);
    p->slot = slot;
    p->lastSend = Timing_Time();
    Append(&g_Rely.sentHead, &g_Rely.sentTail, p);
    ++g_Rely.sentCount;
    // Without a valid slot there is no per-socket count and no cap.
    if (!ValidSlot(slot)) return r;
    if (++g_Rely.pendingPerSlot[slot] > kRelyMaxPendingPerSocket) {
        // The head was sent longest ago, so the first datagram of this slot from the head is the
        // one given up; the new one sits at the tail.
        RelySentPacket* oldest = g_Rely.sentHead;
        while (oldest != nullptr && oldest->slot != slot) oldest = oldest->next;
        if (oldest != nullptr) {
            WarningConsole->Output("RELY: giving up packet %u to %s:%d (too many waiting for acknowledgement)\n",
                                   oldest->id, oldest->host, oldest->port);
            FreeSent(oldest);
        }
    }
    return r;
}

int Pending(const RelyPeer* peer)
{
    // Ids booked but not yet acknowledged: readIndex 250 and writeIndex 3 give 3 - 250 + 255 = 8.
    int n = peer->writeIndex - peer->readIndex;
    return n < 0 ? n + kRelyRingSize : n;
}

// Acknowledges the peer's pending ids in one datagram.
void SendAck(RelyPeer* peer)
{
    int pending = Pending(peer);
    // At most 254 ids are pending, so the list always fits.
    u8 list[kRelyRingSize * 4];
    for (int i = 0, at = peer->readIndex; i < pending; ++i, at = (at + 1) % kRelyRingSize)
        Wire_WriteU32(list + i * 4, peer->ring[at]);
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    // Only the text is kept per peer, so the address is rebuilt from it.
    inet_pton(AF_INET, peer->host, &destination.sin_addr);
    destination.sin_port = htons((u16)peer->port);
    u32 id = g_Rely.nextId++;
    int size = 0;
    u8* bytes = Build(eRely_Ack, id, list, pending * 4, &size);
    // Acknowledgements take their own id and are kept like data, so a lost one is resent until the
    // peer acknowledges it.
    SendAndKeep(peer->slot, destination, id, bytes, size);
    // Everything pending is now covered; the ring entries stay for the repeat check.
    peer->readIndex = peer->writeIndex;
    peer->lastAck = Timing_Time();
}

RelyPeer* FindPeer(int slot, const char* host, int port)
{
    for (RelyPeer* p = g_Rely.peerHead; p != nullptr; p = p->next)
        if (p->slot == slot && p->port == port && std::strcmp(p->host, host) == 0) return p;
    return nullptr;
}

void Malformed(const char* host, int port, const char* why)
{
    WarningConsole->Output("RELY: malformed packet from %s:%d (%s).  discarding!\n", host, port, why);
}

}  // namespace

int Rely_SendPacket(int slot, const char* host, int port, const u8* bytes, int size)
{
    sockaddr_in destination;
    if (!vxSocket::ResolveAddress(host, &destination)) return kRelySendFailed;
    destination.sin_port = htons((u16)port);
    u32 id = g_Rely.nextId++;
    int total = 0;
    u8* datagram = Build(eRely_Data, id, bytes, size, &total);
    int r = SendAndKeep(slot, destination, id, datagram, total);
    // A short or failed send reports failure even though the datagram stays queued for resending;
    // success reports the payload size, not the datagram size.
    return r == 0 ? size : kRelySendFailed;
}

int Rely_RecordReceived(int slot, const char* host, int port, u32 id)
{
    RelyPeer* peer = FindPeer(slot, host, port);
    if (peer != nullptr) {
        for (int i = 0; i < peer->filled; ++i) {
            if (peer->ring[i] == id) {
                DebugConsole->Output("Already received packet %u from %s:%d\n", id, host, port);
                return 0;
            }
        }
        // Taken out here and appended below so the list stays ordered by last hearing.
        Unlink(&g_Rely.peerHead, &g_Rely.peerTail, peer);
    } else {
        // At the cap the least recently heard peer, the head, is forgotten along with its
        // unacknowledged ids.
        if (g_Rely.peerCount >= kRelyMaxPeers) FreePeer(g_Rely.peerHead);
        peer = (RelyPeer*)MEM_ALLOC(sizeof(RelyPeer));
        std::snprintf(peer->host, sizeof peer->host, "%s", host);
        peer->port = port;
        peer->slot = slot;
        peer->lastAck = Timing_Time();
        ++g_Rely.peerCount;
    }
    Append(&g_Rely.peerHead, &g_Rely.peerTail, peer);
    peer->ring[peer->writeIndex] = id;
    peer->writeIndex = (peer->writeIndex + 1) % kRelyRingSize;
    if (peer->filled < kRelyRingSize) ++peer->filled;
    // In a ring of 255, writeIndex catching up with readIndex would read as nothing pending, so
    // the acknowledgement goes out at 254, e.g. readIndex 0 and writeIndex 254.
    if (Pending(peer) == kRelyRingSize - 1) SendAck(peer);
    return 1;
}

const u8* Rely_ProcessIncoming(int slot, const u8* bytes, int length, const char* host, int port,
                               int* payloadLength)
{
    *payloadLength = 0;
    if (length < kRelyShortHeaderSize) {
        Malformed(host, port, "too short");
        return nullptr;
    }
    if (Crc32_Buffer(bytes + 4, length - 4) != Wire_ReadU32(bytes)) {
        WarningConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", host, port);
        return nullptr;
    }
    // The type is taken from the first byte of its little-endian word.
    u32 type = bytes[4];
    // Unreliable datagrams have only the 8-byte short header; the other types also need the id
    // word.
    if ((type == eRely_Data || type == eRely_Ack) && length < kRelyHeaderSize) {
        Malformed(host, port, "too short");
        return nullptr;
    }
    switch (type) {
    case eRely_Ack: {
        // A repeated acknowledgement is ignored whole, since its ids were handled the first time.
        if (Rely_RecordReceived(slot, host, port, Wire_ReadU32(bytes + 8)) == 0) return nullptr;
        // A trailing part of the list shorter than a word is ignored: 14 bytes of list give 3 ids.
        int count = (length - kRelyHeaderSize) / 4;
        for (int i = 0; i < count; ++i) {
            u32 id = Wire_ReadU32(bytes + kRelyHeaderSize + i * 4);
            for (RelySentPacket* p = g_Rely.sentHead; p != nullptr; p = p->next) {
                // Only a datagram sent from this slot to this host and port is released; an
                // unknown or already freed id matches nothing.
                if (p->id == id && p->slot == slot && p->port == port && std::strcmp(p->host, host) == 0) {
                    FreeSent(p);
                    break;
                }
            }
        }
        return nullptr;
    }
    case eRely_Data:
        if (Rely_RecordReceived(slot, host, port, Wire_ReadU32(bytes + 8)) == 0) return nullptr;
        *payloadLength = length - kRelyHeaderSize;
        // The payload points into the caller's bytes.
        return bytes + kRelyHeaderSize;
    case eRely_Unreliable:
        *payloadLength = length - kRelyShortHeaderSize;
        // Unreliable datagrams are neither booked nor acknowledged, so their repeats reach game
        // code.
        return bytes + kRelyShortHeaderSize;
    default:
        Malformed(host, port, "unknown type");
        return nullptr;
    }
}

void Network_RelyTick()
{
    s64 now = Timing_Time();
    for (RelyPeer* p = g_Rely.peerHead; p != nullptr; p = p->next)
        if (Pending(p) > 0 && now - p->lastAck > g_Rely.ackDelay) SendAck(p);

    now = Timing_Time();
    // Resent datagrams go to the tail with a fresh time, so the walk ends at
    // the first of them at the latest.
    RelySentPacket* p = g_Rely.sentHead;
    while (p != nullptr && now - p->lastSend > g_Rely.resendDelay) {
        // The next pointer is read before the datagram moves to the tail.
        RelySentPacket* next = p->next;
        // The resend's result is not checked; a failed resend waits for another delay.
        Transmit(p->slot, p->destination, p->bytes, p->size);
        p->lastSend = now;
        Unlink(&g_Rely.sentHead, &g_Rely.sentTail, p);
        Append(&g_Rely.sentHead, &g_Rely.sentTail, p);
        p = next;
    }
}

void Rely_ForgetSocket(int slot)
{
    for (RelySentPacket* p = g_Rely.sentHead; p != nullptr;) {
        RelySentPacket* next = p->next;
        if (p->slot == slot) FreeSent(p);
        p = next;
    }
    for (RelyPeer* p = g_Rely.peerHead; p != nullptr;) {
        RelyPeer* next = p->next;
        if (p->slot == slot) FreePeer(p);
        p = next;
    }
}

void Rely_Reset()
{
    while (g_Rely.sentHead != nullptr) FreeSent(g_Rely.sentHead);
    while (g_Rely.peerHead != nullptr) FreePeer(g_Rely.peerHead);
    // The lists are freed first because the fresh state drops their pointers; ids restart at 1 and
    // the counts at zero.
    g_Rely = RelyState();
}

void Rely_SetDelays(s64 ackDelayUs, s64 resendDelayUs)
{
    g_Rely.ackDelay = ackDelayUs;
    g_Rely.resendDelay = resendDelayUs;
}

int Rely_PeerCount()
{
    return g_Rely.peerCount;
}

int Rely_PendingCount()
{
    return g_Rely.sentCount;
}
