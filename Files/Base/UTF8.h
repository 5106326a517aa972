// UTF-8 code-point helpers with which the engine walks its texts.
//
// Texts are NUL-terminated UTF-8. Code points are 16 bits: only sequences of
// one to three bytes exist, told apart by the lead byte alone (continuation
// bytes are not validated):
//   lead < 0x80              one byte
//   bit 7 set, bit 5 clear   two bytes:   (lead & 0x1F) << 6 | (b1 & 0x3F)
//   bits 7 and 5 set         three bytes: (lead & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F)
// A sequence cut short by the terminator ends the text: no helper reads past
// the terminating zero byte.
#pragma once

#include <cstddef>

#include "Base/Types.h"

// Bytes of the code point at p: 1, 2 or 3; 0 at the end of the text (the
// terminator, or a sequence cut short by it).
inline int UTF8_CharSize(const char* p)
{
    u8 lead = (u8)p[0];
    if (lead < 0x80) return lead != 0 ? 1 : 0;
    if ((lead & 0x20) == 0) return p[1] != 0 ? 2 : 0;
    return (p[1] != 0 && p[2] != 0) ? 3 : 0;
}

// The code point at *cursor; the cursor advances past it. At the end of the
// text gives 0 and leaves the cursor on the terminator.
u16 UTF8_GetChar(const char** cursor);
inline u16 UTF8_GetChar(char** cursor)
{
    return UTF8_GetChar((const char**)cursor);
}

// Writes the 1, 2 or 3 bytes of c at *cursor and advances it; no terminator.
void UTF8_PutChar(char** cursor, u16 c);

// Bytes that UTF8_PutChar writes for c.
inline int UTF8_EncodedSize(u16 c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

// The most bytes of one UTF-8 sequence (a four-byte one is beyond the code
// points above, but texts from outside hold them).
constexpr int kUTF8SequenceMax = 4;

// How many of the length bytes of text to keep for at most max: length when
// it fits; else max, less the start of a well-formed sequence of one to
// four bytes that byte max would split (that character is left out whole).
// Bytes that are not UTF-8 are cut at max. Reads text[0, length).
size_t UTF8_CutLength(const char* text, size_t length, size_t max);

// Number of code points (0 for null).
int UTF8_Length(const char* text);

// The position of code point n (0-based) of text, or its end when the text
// has n code points or fewer; *skipped (may be null) receives the number of
// code points passed.
const char* UTF8_Skip(const char* text, int n, int* skipped = nullptr);

// Compares code point by code point while both texts have characters and
// fewer than n pairs were compared. 0 when n pairs agreed or both texts ended
// together, else (code point of a) - (code point of b) at the first
// difference, the end of a text counting as 0. n is at least 1.
int UTF8_CompareN(const char* a, const char* b, int n);

// Rewrites text in place: every '#' becomes a carriage return, except that a
// backslash followed by '#' becomes a single '#' (which then counts as the
// previous code point). Returns the number of code points left (0 for null).
int String_HashToNewline(char* text);
