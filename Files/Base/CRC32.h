// CRC-32 over the reflected polynomial 0xEDB88320, register starting at
// 0xFFFFFFFF, without the final inversion ("123456789" gives 0x340BC6D9).
#pragma once

#include "Base/Types.h"

void Crc32_InitTable();
u32 Crc32_Buffer(const u8* data, int length);
u32 Crc32_Text(const char* text);

// The running form, for callers that feed bytes in pieces.
u32 Crc32_Update(u32 reg, const u8* data, int length);
