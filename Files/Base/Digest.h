// MD5 (RFC 1321) and SHA-1 (RFC 3174) with incremental interfaces.
//
// Text forms: an MD5 digest is 32 lower-case hex digits, one "%02x" per
// digest byte in order; a SHA-1 digest 40, one "%08x" per word H0 to H4.
#pragma once

#include <cstdio>

#include "Base/Types.h"

struct MD5Context {
    u32 countLow;   // bit count, low word
    u32 countHigh;  // bit count, high word
    u32 state[4];
    u8 block[64];
    u8 digest[16];  // filled by MD5_Final
};

void MD5_Init(MD5Context* ctx);
void MD5_Update(MD5Context* ctx, const u8* data, u32 length);
// Pads, appends the bit count and stores the digest in ctx->digest.
void MD5_Final(MD5Context* ctx);
// The digest as text into out (33 bytes).
void MD5_DigestText(const MD5Context* ctx, char out[33]);

struct SHA1Context {
    u32 digest[5];   // H0 to H4
    u32 lengthLow;   // length in bits, low word
    u32 lengthHigh;  // length in bits, high word
    u8 block[64];
    int blockIndex;
    int computed;
    int corrupted;
};

void SHA1_Reset(SHA1Context* ctx);
// Input to a computed or corrupted context, or a bit length past 64 bits,
// marks the context corrupted.
void SHA1_Input(SHA1Context* ctx, const u8* data, u32 length);
// False when corrupted. The first call pads and finishes the digest.
bool SHA1_Result(SHA1Context* ctx);
// The digest as text into out (41 bytes).
void SHA1_DigestText(const SHA1Context* ctx, char out[41]);

// The low 32 bits of a file position, as a byte count.
int File_PosToInt(const std::fpos_t* pos);
