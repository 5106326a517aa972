#include "Base/UTF8.h"

#include <cstring>

namespace {

// The code point of the size-byte sequence at p (size from UTF8_CharSize).
inline u16 Decode(const char* p, int size)
{
    const u8* b = (const u8*)p;
    switch (size) {
    case 1:
        return b[0];
    case 2:
        return (u16)((b[0] & 0x1F) << 6 | (b[1] & 0x3F));
    default:
        return (u16)((b[0] & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F));
    }
}

bool IsContinuation(u8 b)
{
    return (b & 0xC0) == 0x80;
}

// Bytes of the well-formed sequence that lead starts (a four-byte one too);
// 0 for a continuation byte or a byte no sequence starts with.
int SequenceSize(u8 lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

size_t UTF8_CutLength(const char* text, size_t length, size_t max)
{
    if (length <= max) return length;
    const u8* b = (const u8*)text;
    // The start of the character byte max is in: at most three
    // continuation bytes back.
    size_t start = max;
    while (start > 0 && max - start < kUTF8SequenceMax - 1 && IsContinuation(b[start])) --start;
    size_t end = start + (size_t)SequenceSize(b[start]);
    if (start == max || end <= max || end > length) return max;
    for (size_t i = max + 1; i < end; ++i)
        if (!IsContinuation(b[i])) return max;
    return start;
}

u16 UTF8_GetChar(const char** cursor)
{
    const char* p = *cursor;
    int size = UTF8_CharSize(p);
    if (size == 0) {
        // Leave the cursor on the terminator, also after a cut-short sequence.
        while (*p != 0) ++p;
        *cursor = p;
        return 0;
    }
    *cursor = p + size;
    return Decode(p, size);
}

void UTF8_PutChar(char** cursor, u16 c)
{
    u8* p = (u8*)*cursor;
    if (c < 0x80) {
        *p++ = (u8)c;
    } else if (c < 0x800) {
        *p++ = (u8)(0xC0 | ((c >> 6) & 0x1F));
        *p++ = (u8)(0x80 | (c & 0x3F));
    } else {
        *p++ = (u8)(0xE0 | ((c >> 12) & 0x0F));
        *p++ = (u8)(0x80 | ((c >> 6) & 0x3F));
        *p++ = (u8)(0x80 | (c & 0x3F));
    }
    *cursor = (char*)p;
}

int UTF8_Length(const char* text)
{
    if (text == nullptr) return 0;
    // Blocks of plain ASCII count one code point a byte; the walk goes on
    // from the first block that holds anything else.
    size_t bytes = std::strlen(text);
    size_t ascii = 0;
    while (ascii + 16 <= bytes) {
        u8 any = 0;
        for (int k = 0; k < 16; ++k) any |= (u8)text[ascii + k];
        if (any & 0x80) break;
        ascii += 16;
    }
    int n = (int)ascii;
    for (const char* p = text + ascii; int size = UTF8_CharSize(p); p += size) ++n;
    return n;
}

const char* UTF8_Skip(const char* text, int n, int* skipped)
{
    int i = 0;
    for (int size; i < n && (size = UTF8_CharSize(text)) != 0; text += size) ++i;
    if (i < n) text += std::strlen(text);  // cut-short tail: stop on the terminator
    if (skipped != nullptr) *skipped = i;
    return text;
}

int UTF8_CompareN(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        int sa = UTF8_CharSize(a);
        int sb = UTF8_CharSize(b);
        int ca = sa != 0 ? Decode(a, sa) : 0;
        int cb = sb != 0 ? Decode(b, sb) : 0;
        if (sa == 0 || sb == 0 || ca != cb) return ca - cb;
        a += sa;
        b += sb;
    }
    return 0;
}

int String_HashToNewline(char* text)
{
    if (text == nullptr) return 0;
    const char* r = text;
    char* w = text;
    char* last = nullptr;  // where the last written code point starts
    u16 prev = 0;
    int count = 0;
    for (int size; (size = UTF8_CharSize(r)) != 0; r += size) {
        u16 c = Decode(r, size);
        if (c == '#' && prev == '\\') {
            // The backslash already written becomes the '#'.
            w = last;
            *w++ = '#';
        } else {
            last = w;
            if (c == '#') {
                *w++ = '\r';
            } else {
                std::memmove(w, r, (size_t)size);
                w += size;
            }
            ++count;
        }
        prev = c;
    }
    *w = '\0';
    return count;
}
