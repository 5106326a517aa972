// Standard Base64 (alphabet A-Z, a-z, 0-9, '+', '/'; '=' completing the last
// group) over caller-provided memory.
#pragma once

#include "Base/Types.h"

// Writes 4 characters per 3 bytes and a terminating zero; a last group of 1 or
// 2 bytes ends with "==" or "=". out holds at least 4 * ceil(length / 3) + 1
// bytes.
void Base64_Encode(const u8* data, u32 length, char* out);

// Decodes from the start of text up to its end, its first '=' or its first
// character outside the alphabet; a last group of 2 or 3 characters gives 1
// or 2 bytes (a lone character gives none). Writes at most capacity - 1 bytes
// and, with terminate, a zero after them. A null text decodes as empty.
void Base64_Decode(const char* text, int capacity, u8* out, bool terminate);
