/*
 * MD5 and SHA-1 hashing over data fed in pieces. Each context is set up by MD5_Init or SHA1_Reset,
 * fed by MD5_Update or SHA1_Input any number of times, closed by MD5_Final or SHA1_Result, then
 * turned to hex by the DigestText call. Both keep a partial 64-byte block in the context between
 * calls and hand each full block to the private transform. MD5 recovers how many bytes are
 * buffered from its bit count, while SHA-1 keeps blockIndex for that. File_PosToInt is a separate
 * helper that shares nothing with the hashes.
 */
#include "Base/Digest.h"

#include <cstring>

// ---- MD5 ----

namespace {

// Callers pass n from 1 to 31: the MD5 shifts run from 4 to 23, and SHA-1 uses 1, 5 and 30.
inline u32 Rotl(u32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Little-endian, so bytes 01 02 03 04 give 0x04030201.
inline u32 LoadLE(const u8* p)
{
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}

void MD5_Transform(u32 state[4], const u8 block[64])
{
    static const u32 K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                              5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                              4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    u32 x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE(block + 4 * i);
    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    // Each of the 64 steps picks the mixing function f and the message word g by its round. For
    // example, i = 17 takes word (85 + 1) & 15 = 6, and i = 33 takes (99 + 5) & 15 = 8.
    for (int i = 0; i < 64; ++i) {
        u32 f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // The registers rotate: the old d becomes a, a, b and c move one place right, and only b
        // gets the new mixed value.
        u32 t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + K[i] + x[g], S[i]);
        a = t;
    }
    // The block's result is added onto the running state, not stored in its place.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5_Init(MD5Context* ctx)
{
    ctx->countLow = 0;
    ctx->countHigh = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    std::memset(ctx->block, 0, sizeof ctx->block);
    std::memset(ctx->digest, 0, sizeof ctx->digest);
}

void MD5_Update(MD5Context* ctx, const u8* data, u32 length)
{
    if (length == 0) return;
    // This is the number of bytes already buffered, derived from the bit count before it grows, so
    // the count must be updated only after this line.
    u32 index = (ctx->countLow >> 3) & 0x3F;
    u32 bits = length << 3;
    ctx->countLow += bits;
    if (ctx->countLow < bits) ++ctx->countHigh;
    // length << 3 loses its top three bits, so they are carried into the high word here, together
    // with the overflow of the low word.
    ctx->countHigh += length >> 29;

    u32 room = 64 - index;
    u32 i = 0;
    // For example, with 60 bytes buffered and length 10, room is 4. Those 4 bytes complete and
    // hash the block, the loop finds no whole block left (4 + 63 < 10 fails), and the last 6 bytes
    // start a new buffer at 0.
    if (length >= room) {
        std::memcpy(ctx->block + index, data, room);
        MD5_Transform(ctx->state, ctx->block);
        for (i = room; i + 63 < length; i += 64) MD5_Transform(ctx->state, data + i);
        index = 0;
    }
    std::memcpy(ctx->block + index, data + i, length - i);
}

void MD5_Final(MD5Context* ctx)
{
    // The bit count is captured before padding, because the padding's own MD5_Update calls advance
    // it.
    u8 bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = (u8)(ctx->countLow >> (8 * i));
        bits[4 + i] = (u8)(ctx->countHigh >> (8 * i));
    }
    static const u8 padding[64] = {0x80};
    u32 index = (ctx->countLow >> 3) & 0x3F;
    // The padding brings the buffer to 56 bytes mod 64, leaving room for the 8-byte count. Index
    // 10 pads 46 bytes; index 60 pads 60, so the message ends after two more blocks.
    u32 padLength = index < 56 ? 56 - index : 120 - index;
    MD5_Update(ctx, padding, padLength);
    MD5_Update(ctx, bits, 8);
    // Each state word is written low byte first.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) ctx->digest[4 * i + j] = (u8)(ctx->state[i] >> (8 * j));
}

void MD5_DigestText(const MD5Context* ctx, char out[33])
{
    // Each call writes two digits and a terminator, so the last terminator lands in out[32].
    for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", ctx->digest[i]);
}

// ---- SHA-1 ----

namespace {

void SHA1_ProcessBlock(SHA1Context* ctx)
{
    static const u32 K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    u32 w[80];
    // SHA-1 reads its words big-endian, unlike MD5.
    for (int t = 0; t < 16; ++t) {
        const u8* p = ctx->block + 4 * t;
        w[t] = ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | (u32)p[3];
    }
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    u32 a = ctx->digest[0], b = ctx->digest[1], c = ctx->digest[2], d = ctx->digest[3],
        e = ctx->digest[4];
    for (int t = 0; t < 80; ++t) {
        u32 f;
        if (t < 20) f = (b & c) | (~b & d);
        else if (t < 40) f = b ^ c ^ d;
        else if (t < 60) f = (b & c) | (b & d) | (c & d);
        else f = b ^ c ^ d;
        u32 temp = Rotl(a, 5) + f + e + w[t] + K[t / 20];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    ctx->digest[0] += a;
    ctx->digest[1] += b;
    ctx->digest[2] += c;
    ctx->digest[3] += d;
    ctx->digest[4] += e;
    // Both SHA1_Input and SHA1_Result rely on this reset to start the next block at 0.
    ctx->blockIndex = 0;
}

}  // namespace

void SHA1_Reset(SHA1Context* ctx)
{
    ctx->lengthLow = 0;
    ctx->lengthHigh = 0;
    ctx->blockIndex = 0;
    ctx->digest[0] = 0x67452301;
    ctx->digest[1] = 0xEFCDAB89;
    ctx->digest[2] = 0x98BADCFE;
    ctx->digest[3] = 0x10325476;
    ctx->digest[4] = 0xC3D2E1F0;
    std::memset(ctx->block, 0, sizeof ctx->block);
    ctx->computed = 0;
    ctx->corrupted = 0;
}

void SHA1_Input(SHA1Context* ctx, const u8* data, u32 length)
{
    if (length == 0) return;
    if (ctx->computed || ctx->corrupted) {
        ctx->corrupted = 1;
        return;
    }
    while (length > 0) {
        u32 n = 64 - (u32)ctx->blockIndex;
        if (n > length) n = length;
        std::memcpy(ctx->block + ctx->blockIndex, data, n);
        ctx->blockIndex += (int)n;
        u32 bits = n << 3;
        ctx->lengthLow += bits;
        // A carry into the high word that wraps it to 0 means the length no longer fits in 64
        // bits.
        if (ctx->lengthLow < bits && ++ctx->lengthHigh == 0) {
            ctx->corrupted = 1;  // the length passed 64 bits
            return;
        }
        if (ctx->blockIndex == 64) SHA1_ProcessBlock(ctx);
        data += n;
        length -= n;
    }
}

bool SHA1_Result(SHA1Context* ctx)
{
    if (ctx->corrupted) return false;
    if (!ctx->computed) {
        // 0x80, zeros up to 56 bytes of the last block, the bit length.
        ctx->block[ctx->blockIndex++] = 0x80;
        // After the 0x80 there may be no room left for the 8-byte length. For example, 60 buffered
        // bytes become 61, the rest of this block is zeroed and hashed, and the length goes into a
        // fresh block.
        if (ctx->blockIndex > 56) {
            std::memset(ctx->block + ctx->blockIndex, 0, (size_t)(64 - ctx->blockIndex));
            SHA1_ProcessBlock(ctx);
        }
        std::memset(ctx->block + ctx->blockIndex, 0, (size_t)(56 - ctx->blockIndex));
        for (int i = 0; i < 4; ++i) {
            ctx->block[56 + i] = (u8)(ctx->lengthHigh >> (24 - 8 * i));
            ctx->block[60 + i] = (u8)(ctx->lengthLow >> (24 - 8 * i));
        }
        SHA1_ProcessBlock(ctx);
        // Only the digest is kept. Later calls see computed set and return true without hashing
        // again.
        std::memset(ctx->block, 0, sizeof ctx->block);
        ctx->lengthLow = 0;
        ctx->lengthHigh = 0;
        ctx->computed = 1;
    }
    return true;
}

void SHA1_DigestText(const SHA1Context* ctx, char out[41])
{
    // Nine bytes per word hold eight digits and a terminator, so the last terminator lands in
    // out[40].
    for (int i = 0; i < 5; ++i) std::snprintf(out + 8 * i, 9, "%08x", (unsigned)ctx->digest[i]);
}

int File_PosToInt(const std::fpos_t* pos)
{
    // This reads glibc's __pos member of fpos_t. A null pos gives 0.
    return pos != nullptr ? (int)(u32)pos->__pos : 0;
}
