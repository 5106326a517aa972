/*
 * Three helpers over memory-manager text blocks: Text_Concat joins up to ten parts into one reused
 * block, IntToText writes an int's digits into a caller buffer, and Text_AssignTrimmed replaces a
 * managed block with a trimmed copy, keeping the old block when it is large enough.
 */
#include "Base/TextHelpers.h"

#include <cstring>

#include "Base/MemoryManager.h"

char* Text_Concat(char* reuse, const char* p1, const char* p2, const char* p3, const char* p4,
                  const char* p5, const char* p6, const char* p7, const char* p8, const char* p9,
                  const char* p10)
{
    const char* parts[10] = {p1, p2, p3, p4, p5, p6, p7, p8, p9, p10};
    size_t lengths[10];
    size_t total = 0;
    for (int i = 0; i < 10; ++i) {
        lengths[i] = parts[i] ? std::strlen(parts[i]) : 0;
        total += lengths[i];
    }
    // Returning before the realloc keeps reuse unchanged when every part is null or empty.
    if (total == 0) return nullptr;

    char* block = (char*)MEM_REALLOC(reuse, total + 1);
    // When the old block was the first part and the block moved, the text was
    // copied along with it.
    size_t at = 0;
    for (int i = 0; i < 10; ++i) {
        if (lengths[i] == 0) continue;
        // A part that was the reuse pointer is read from the realloced block, since realloc
        // carried its bytes along.
        const char* src = (parts[i] == reuse) ? block : parts[i];
        // memmove because parts may lie inside block; a part already in place (reuse as the first
        // part, at 0) is not copied.
        if (src != block + at) std::memmove(block + at, src, lengths[i]);
        at += lengths[i];
    }
    block[at] = '\0';
    return block;
}

char* IntToText(int value, char* buffer, int radix)
{
    if (radix < 2 || radix > 36) {
        buffer[0] = '\0';
        return buffer;
    }
    // The table is mirrored around '0' at index 35, so the negative remainders of a negative value
    // (division truncates toward zero) pick the same digit as positive ones and the value is never
    // negated. For -13 in radix 10: q = -1, d = -3, kDigits[32] is '3'.
    static const char kDigits[] =
        "zyxwvutsrqponmlkjihgfedcba9876543210123456789abcdefghijklmnopqrstuvwxyz";
    int v = value;
    int n = 0;
    do {
        int q = v / radix;
        int d = v - q * radix;
        buffer[n++] = kDigits[35 + d];
        v = q;
    } while (v != 0);
    if (value < 0) buffer[n++] = '-';
    buffer[n] = '\0';
    // Digits come out lowest first, with the sign last; for -13 the buffer holds "31-" and is
    // reversed to "-13".
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        char t = buffer[i];
        buffer[i] = buffer[j];
        buffer[j] = t;
    }
    return buffer;
}

void Text_AssignTrimmed(char** dest, const char* src)
{
    if (src == nullptr) {
        MEM_FREE(*dest);
        *dest = nullptr;
        return;
    }
    auto blank = [](char c) { return (signed char)c < 33; };
    const char* start = src;
    while (*start != '\0' && blank(*start)) ++start;
    const char* end = start + std::strlen(start);
    while (end > start && blank(end[-1])) --end;
    size_t len = (size_t)(end - start);

    char* block = *dest;
    // The old block is kept when it holds len + 1 bytes; only a smaller block or none is replaced.
    if (block == nullptr || (size_t)MemoryManager::GetSize(block) < len + 1) {
        MEM_FREE(block);
        block = (char*)MEM_ALLOC_RAW(len + 1);
    }
    // memmove because start may point into the same block when it is kept.
    std::memmove(block, start, len);
    block[len] = '\0';
    *dest = block;
}
