#include "Base/CRC32.h"

namespace {
u32 g_table[256];
bool g_ready = false;
}

void Crc32_InitTable()
{
    for (u32 n = 0; n < 256; ++n) {
        u32 c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        g_table[n] = c;
    }
    g_ready = true;
}

u32 Crc32_Update(u32 reg, const u8* data, int length)
{
    if (!g_ready) Crc32_InitTable();
    for (int i = 0; i < length; ++i) reg = g_table[(reg ^ data[i]) & 0xFF] ^ (reg >> 8);
    return reg;
}

u32 Crc32_Buffer(const u8* data, int length)
{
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
