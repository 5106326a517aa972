// Reliable datagrams for client UDP sockets in reliable mode.
//
// Each datagram carries a CRC-32 of the rest and a sequence id from one
// process-wide counter (Network_Protocol.h). The receiver books the ids it
// hears per peer (sender address, port and local socket), drops duplicates
// and damaged datagrams, and acknowledges the pending ids in one datagram at
// most once per ack delay (at once when 254 are pending). The sender keeps
// every datagram until an acknowledgement from its destination lists it and
// sends it again after every resend delay. Acknowledgements are themselves
// acknowledged and resent like data.
//
// Bounds: at most kRelyMaxPeers peers (the least recently heard goes), at
// most kRelyMaxPendingPerSocket datagrams awaiting acknowledgement per socket
// (the oldest is given up with a log line). Destroying a socket forgets its
// peers and its datagrams. Main thread only.
#pragma once

#include <netinet/in.h>

#include "Base/Types.h"

constexpr int kRelyRingSize = 255;
constexpr int kRelyMaxPeers = 1024;
constexpr int kRelyMaxPendingPerSocket = 4096;
constexpr s64 kRelyAckDelayUs = 1000000;
constexpr s64 kRelyResendDelayUs = 3000000;
// Send results.
constexpr int kRelySendFailed = -4;

// Sends size bytes reliably from the slot's socket to host:port: the payload
// bytes sent, or -4 (the host does not resolve, or the send failed; a failed
// send is still resent later).
int Rely_SendPacket(int slot, const char* host, int port, const u8* bytes, int size);

// Checks and books one datagram received by the slot's socket from
// host:port: the payload (inside bytes) and its length, or null when there
// is nothing for game code (damaged, too short, a duplicate, an
// acknowledgement, an unknown type; each logged but acknowledgements).
const u8* Rely_ProcessIncoming(int slot, const u8* bytes, int length, const char* host, int port,
                               int* payloadLength);

// Books an id heard from host:port on the slot: 0 when it was heard before
// (logged), 1 when new.
int Rely_RecordReceived(int slot, const char* host, int port, u32 id);

// Once per frame, after the poll: pending acknowledgements older than the
// ack delay go out, datagrams older than the resend delay go out again.
void Network_RelyTick();

// Forgets the peers and pending datagrams of a slot (its socket was
// destroyed).
void Rely_ForgetSocket(int slot);

// Forgets everything, restarts the ids at 1 and the delays at their
// defaults.
void Rely_Reset();

// The delays (tests).
void Rely_SetDelays(s64 ackDelayUs, s64 resendDelayUs);

// The number of peers and of datagrams awaiting acknowledgement (tests).
int Rely_PeerCount();
int Rely_PendingCount();
