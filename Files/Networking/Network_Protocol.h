// The wire format of game sockets: the framed packet header, the handshake
// of framed TCP connections, the reliable-datagram header, and the limits a
// peer's bytes are held to. docs/NETWORK.md describes them for writers of
// peers. Every word on the wire is little-endian.
#pragma once

#include "Base/Types.h"

// ---- Framed packets ------------------------------------------------------------
// A framed message is a 12-byte header (magic, header size, payload size)
// and the payload.
constexpr u32 kGamePacketMagic = 0xDEADC0DE;
constexpr int kGamePacketHeaderSize = 12;

// A debugger request: magic, the word 44, total size (header included),
// command; its header is 16 bytes.
constexpr u32 kDebugRequestMagic = 0xBE11C0DE;
constexpr u32 kDebugRequestWord = 44;
constexpr int kDebugRequestHeaderSize = 16;

// The largest framed message (header included) a stream may announce; a
// larger one, or one smaller than its own header, closes the connection.
constexpr u32 kMaxFrameSize = 16u << 20;
// What one poll reads from one socket at most; unframed bytes are handed on
// in pieces of at most this size.
constexpr int kReadBudget = 1 << 20;
// The most datagrams one poll reads from one socket.
constexpr int kDatagramBudget = 1024;
// Room for the largest datagram.
constexpr int kDatagramBufferSize = 65536;

// ---- The handshake of framed TCP connections -------------------------------------
// Server to client on accept: the greeting text and its terminating zero.
constexpr char kGreeting[] = "LN:Yabuql-Immqpbg";
constexpr int kGreetingSize = 18;
// Server to client instead of the greeting when it takes no more clients.
constexpr char kRefusal[] = "TW:BYE";
constexpr int kRefusalSize = 6;
// Client to server: two login words, the size 16, and a word not read.
constexpr u32 kLoginWord1 = 0x6A6E4C31;
constexpr u32 kLoginWord2 = 0x0B57C0DE;
constexpr int kLoginSize = 16;
// Server to client: two answer words and the size 12.
constexpr u32 kAnswerWord1 = 0x7D3AE29F;
constexpr u32 kAnswerWord2 = 0x00A11CE5;
constexpr int kAnswerSize = 12;
// How long the blocking client waits for the greeting, then for the answer.
constexpr s64 kHandshakeWaitUs = 5000000;

// ---- Reliable datagrams ------------------------------------------------------------
// CRC-32 of the rest, type, and (data and acknowledgements) a sequence id.
enum RelyPacketType : u32 {
    eRely_Unreliable = 0,
    eRely_Data = 1,
    eRely_Ack = 2,
};
constexpr int kRelyHeaderSize = 12;
constexpr int kRelyShortHeaderSize = 8;  // type 0: CRC and type only

// ---- Little-endian words ------------------------------------------------------------
inline u32 Wire_ReadU32(const u8* p)
{
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}

inline void Wire_WriteU32(u8* p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}

inline void Wire_MakeLogin(u8 login[kLoginSize])
{
    Wire_WriteU32(login, kLoginWord1);
    Wire_WriteU32(login + 4, kLoginWord2);
    Wire_WriteU32(login + 8, kLoginSize);
    Wire_WriteU32(login + 12, 0);
}

inline void Wire_MakeAnswer(u8 answer[kAnswerSize])
{
    Wire_WriteU32(answer, kAnswerWord1);
    Wire_WriteU32(answer + 4, kAnswerWord2);
    Wire_WriteU32(answer + 8, kAnswerSize);
}
