/*
 * Computes the reflected CRC-32 (polynomial 0xEDB88320) of buffers and zero-terminated texts,
 * building its lookup tables on first use. Buffers are folded eight bytes at a time through eight
 * tables, then finished byte by byte. The register starts at 0xFFFFFFFF and is returned without a
 * final inversion.
 */
#include "Base/CRC32.h"

#include <cstring>

namespace {
// g_tables[0] is the byte table; g_tables[k] advances a byte through k more
// zero bytes, so that eight bytes fold in at once (the same register as eight
// single steps).
u32 g_tables[8][256];
u32 (&g_table)[256] = g_tables[0];
bool g_ready = false;
}

void Crc32_InitTable()
{
    for (u32 n = 0; n < 256; ++n) {
        u32 c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        g_table[n] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (u32 n = 0; n < 256; ++n) g_tables[k][n] = (g_tables[k - 1][n] >> 8) ^ g_table[g_tables[k - 1][n] & 0xFF];
    g_ready = true;
}

u32 Crc32_Update(u32 reg, const u8* data, int length)
{
    if (!g_ready) Crc32_InitTable();
    int i = 0;
    // The first four bytes meet the register's 32 bits. b[0] must still pass through seven more
    // bytes, so it uses table 7, and b[7] uses table 0.
    for (; i + 8 <= length; i += 8) {
        u8 b[8];
        // Copying the bytes out means data needs no alignment.
        std::memcpy(b, data + i, 8);
        u32 low = reg ^ ((u32)b[0] | (u32)b[1] << 8 | (u32)b[2] << 16 | (u32)b[3] << 24);
        reg = g_tables[7][low & 0xFF] ^ g_tables[6][(low >> 8) & 0xFF] ^ g_tables[5][(low >> 16) & 0xFF] ^
              g_tables[4][low >> 24] ^ g_tables[3][b[4]] ^ g_tables[2][b[5]] ^ g_tables[1][b[6]] ^ g_tables[0][b[7]];
    }
    for (; i < length; ++i) reg = g_table[(reg ^ data[i]) & 0xFF] ^ (reg >> 8);
    return reg;
}

u32 Crc32_Buffer(const u8* data, int length)
{
    // Empty or null input gives back the untouched start register.
    if (length < 1 || data == nullptr) return 0xFFFFFFFFu;
    return Crc32_Update(0xFFFFFFFFu, data, length);
}

u32 Crc32_Text(const char* text)
{
    if (text == nullptr) return 0xFFFFFFFFu;
    u32 reg = 0xFFFFFFFFu;
    if (!g_ready) Crc32_InitTable();
    for (const u8* p = (const u8*)text; *p != 0; ++p) reg = g_table[(reg ^ *p) & 0xFF] ^ (reg >> 8);
    return reg;
}
