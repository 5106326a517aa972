// Line tables and "#line" directives, as the error report and the debugger
// read them. The compiler's line-table work may take this file over.
#include "Code/LineTable.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Code/VMBuffer.h"

namespace {

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Decodes one UTF-8 character of 1 to 3 bytes at p (a bad byte counts as one
// character); returns its byte length.
int CharLength(const unsigned char* p)
{
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    // The lead byte is checked against its pattern and each following byte must be a continuation.
    // C3 A9 gives 2, while C3 41 gives 1. Checking p[1] for the terminator before reading p[2]
    // keeps the reads inside the string. Four-byte leads and stray continuation bytes count as
    // single characters.
    if ((c & 0xE0) == 0xC0 && p[1] != 0 && IsContinuation(p[1])) return 2;
    if ((c & 0xF0) == 0xE0 && p[1] != 0 && IsContinuation(p[1]) && p[2] != 0 && IsContinuation(p[2])) return 3;
    return 1;
}

}  // namespace

// Offsets above the given one end the scan, since pairs ascend by code offset. A negative offset
// compares below the first pair in s64 and yields null.
const LineTablePair* LineTable_Find(const VMBuffer* table, int offset)
{
    if (table == nullptr || table->data == nullptr || table->size < 8) return nullptr;
    const auto* pairs = (const LineTablePair*)table->data;
    int count = (int)(table->size / 8);
    if ((s64)pairs[0].codeOffset > (s64)offset) return nullptr;
    const LineTablePair* found = &pairs[0];
    for (int i = 1; i < count; ++i) {
        if ((s64)pairs[i].codeOffset > (s64)offset) break;
        found = &pairs[i];
    }
    return found;
}

// The walk goes backwards from the byte offset, counting line feeds. The nearest preceding line
// feed that starts a "#line " line ends the walk: the line right after "#line NAME N" is numbered
// N (count 1 + N - 1).
int LineTable_SourceLine(const LineTablePair* pair, const char* source, char** name)
{
    if (pair == nullptr) return -1;
    if (source == nullptr) source = "";
    s64 length = (s64)std::strlen(source);
    s64 o = pair->sourceOffset;
    // An offset beyond the text is clamped to its last byte, and an empty source gives -1.
    if (o > length) o = length - 1;
    if (o < 0) return -1;
    if (o == 0) return 1;
    const auto* s = (const unsigned char*)source;
    int count = 0;
    s64 i = o;
    while (i > 0) {
        if (s[i] == '\n') {
            if (std::strncmp(source + i + 1, "#line ", 6) == 0) {
                const char* p = source + i + 7;
                const char* end = p;
                while (*end != 0 && !std::isspace((unsigned char)*end)) ++end;
                if (name != nullptr) {
                    size_t n = (size_t)(end - p);
                    char* copy = (char*)std::malloc(n + 1);
                    if (copy != nullptr) {
                        std::memcpy(copy, p, n);
                        copy[n] = 0;
                        *name = copy;
                    }
                }
                while (*end != 0 && std::isspace((unsigned char)*end) && *end != '\n') ++end;
                int number = 0;
                while (*end >= '0' && *end <= '9') number = number * 10 + (*end++ - '0');
                return count + number - 1;
            }
            ++count;
        }
        --i;
        while (i > 0 && IsContinuation(s[i])) --i;
    }
    return count + 1;
}

const char* LineTable_SourceText(const LineTablePair* pair, const char* source)
{
    // The returned text lives in this one static buffer and changes on the next call.
    static char buffer[256];
    if (pair == nullptr) return "<unknown source line>";
    if (source == nullptr) source = "";
    const auto* s = (const unsigned char*)source;
    // Character count and the byte position of character k.
    s64 n = 0;
    // In this function sourceOffset is a character index: bytes are grouped by CharLength, and
    // each invalid byte counts as one character.
    for (const unsigned char* p = s; *p != 0; p += CharLength(p)) ++n;
    s64 k = pair->sourceOffset;
    if (k > n) k = n - 1;
    const unsigned char* lineStart = s;
    const unsigned char* p = s;
    // The walk stops at the terminator as well as after k characters.
    for (s64 c = 0; c < k && *p != 0; ++c) {
        if (*p == '\n') lineStart = p + 1;
        p += CharLength(p);
    }
    int out = 0;
    // Raw bytes of whole characters are copied up to CR, LF or the end. The copy stops before a
    // character that would pass 255 bytes.
    for (p = lineStart; *p != 0 && *p != '\r' && *p != '\n';) {
        int len = CharLength(p);
        if (out + len > 255) break;
        std::memcpy(buffer + out, p, len);
        out += len;
        p += len;
    }
    buffer[out] = 0;
    return buffer;
}
