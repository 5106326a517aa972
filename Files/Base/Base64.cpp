/*
 * Encodes bytes to Base64 text and decodes Base64 text back, using one fixed alphabet and a
 * 256-entry lookup table built at compile time. Encoding packs each 3 bytes into 24 bits and
 * writes four 6-bit characters. Decoding gathers characters into 24-bit groups and stops at the
 * first character outside the alphabet.
 */
#include "Base/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Character to 6-bit value; -1 outside the alphabet ('=' included).
struct DecodeTable {
    s8 value[256];
    constexpr DecodeTable() : value()
    {
        // Every byte starts at -1, so '=', the terminating zero and any stray byte all end
        // decoding.
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 64; ++i) value[(u8)kAlphabet[i]] = (s8)i;
    }
};
constexpr DecodeTable kDecode;

}  // namespace

void Base64_Encode(const u8* data, u32 length, char* out)
{
    u32 i = 0;
    for (; i + 3 <= length; i += 3) {
        u32 v = ((u32)data[i] << 16) | ((u32)data[i + 1] << 8) | data[i + 2];
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    // A one-byte tail is padded with "==": "M" (0x4D) gives "TQ==".
    u32 rest = length - i;
    if (rest > 0) {
        u32 v = (u32)data[i] << 16;
        if (rest == 2) v |= (u32)data[i + 1] << 8;
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
}

void Base64_Decode(const char* text, int capacity, u8* out, bool terminate)
{
    if (capacity <= 0 || out == nullptr) return;
    // One byte is always held back for the terminator, even when terminate is false.
    int limit = capacity - 1;  // bytes that may be written
    int n = 0;
    u32 group = 0;
    int chars = 0;
    for (const char* p = text != nullptr ? text : ""; ; ++p) {
        int v = kDecode.value[(u8)*p];  // the terminator maps to -1
        if (v < 0) break;
        group = (group << 6) | (u32)v;
        if (++chars < 4) continue;
        u8 bytes[3] = {(u8)(group >> 16), (u8)(group >> 8), (u8)group};
        for (int i = 0; i < 3 && n < limit; ++i) out[n++] = bytes[i];
        group = 0;
        chars = 0;
    }
    // A cut group: 2 characters carry 1 byte, 3 carry 2.
    if (chars >= 2) {
        // The group is shifted as if it were full: "TWE" becomes 0x4D6100, and the two bytes "Ma"
        // are written.
        group <<= 6 * (4 - chars);
        u8 bytes[2] = {(u8)(group >> 16), (u8)(group >> 8)};
        for (int i = 0; i < chars - 1 && n < limit; ++i) out[n++] = bytes[i];
    }
    if (terminate) out[n] = 0;
}
