// Line tables and "#line" directives, for the error report, the debugger and
// the profiler.
#include "Code/LineTable.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Code/VMBuffer.h"

namespace {

// Byte length of the UTF-8 character whose lead byte is c: 1 below 0x80,
// else 2 when bit 5 is clear, else 3 (continuation bytes are not checked).
inline int CharLength(unsigned char c)
{
    // A lead byte below 0x80 gives 1, a lead byte with bit 5 clear such as 0xC3 gives 2, and any
    // other byte of 0x80 or more, such as 0xE2, gives 3.
    return c < 0x80 ? 1 : (c & 0x20) == 0 ? 2 : 3;
}

// Decodes the character at p (a sequence cut short by the terminator ends
// the text: length 0).
int Decode(const unsigned char* p, u32* code)
{
    // Only the bytes after the lead are checked, and only for the terminator. A sequence cut short
    // therefore returns 0 rather than reading past the end of the string.
    int n = CharLength(p[0]);
    for (int i = 1; i < n; ++i)
        if (p[i] == 0) return 0;
    if (n == 1) *code = p[0];
    else if (n == 2) *code = (u32)(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    else *code = (u32)(p[0] & 0x0F) << 12 | (u32)(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return n;
}

// Encode is the inverse of Decode for code points up to 0xFFFF. For example, 0xE9 is 0b11101001:
// 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29, giving 0xA9, so the bytes are C3 A9.
int Encode(u32 c, char* out)
{
    if (c < 0x80) {
        out[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (char)(0xC0 | (c >> 6 & 0x1F));
        out[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = (char)(0xE0 | (c >> 12 & 0x0F));
    out[1] = (char)(0x80 | (c >> 6 & 0x3F));
    out[2] = (char)(0x80 | (c & 0x3F));
    return 3;
}

inline bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

}  // namespace

// The table's byte size divided by 8 gives the number of pairs, and trailing bytes are ignored.
// With code offsets 0, 12 and 30, offset 20 yields the pair at 12. The comparisons are done in
// s64, so a negative offset falls below every pair and returns null.
const LineTablePair* LineTable_Find(const VMBuffer* table, int offset)
{
    if (table == nullptr || table->data == nullptr || table->size < 8) return nullptr;
    const auto* pairs = (const LineTablePair*)table->data;
    u32 count = table->size / 8;
    if ((s64)pairs[0].codeOffset > (s64)offset) return nullptr;
    const LineTablePair* found = &pairs[0];
    // Because the pairs ascend, the scan stops at the first pair above offset.
    for (u32 i = 1; i < count && (s64)pairs[i].codeOffset <= (s64)offset; ++i) found = &pairs[i];
    return found;
}

// Here sourceOffset is a byte offset. The walk goes backwards, counting line feeds until it
// reaches the start or a line feed followed by "#line ". With "#line foo 10" and the offset on the
// next line, the count is 1, so the result is 1 + 10 - 1 = 10. A directive on the very first line
// has no line feed before it and is not read.
int LineTable_SourceLine(const LineTablePair* pair, const char* source, char** name)
{
    if (pair == nullptr) return -1;
    if (source == nullptr) source = "";
    const auto* s = (const unsigned char*)source;
    s64 length = (s64)std::strlen(source);
    s64 o = pair->sourceOffset;
    // An offset past the end is clamped to the last byte. An empty source gives -1 at the next
    // check.
    if (o > length) o = length - 1;
    if (o < 0) return -1;
    if (o == 0) return 1;

    s64 count = 0;
    for (s64 i = o; i > 0;) {
        if (s[i] == '\n') {
            if (std::strncmp(source + i + 1, "#line ", 6) == 0) {
                const char* start = source + i + 7;
                const char* end = start;
                while (*end != 0 && !std::isspace((unsigned char)*end)) ++end;
                if (name != nullptr) {
                    size_t n = (size_t)(end - start);
                    char* copy = (char*)std::malloc(n + 1);
                    if (copy != nullptr) {
                        std::memcpy(copy, start, n);
                        copy[n] = 0;
                        *name = copy;
                    }
                }
                while (*end != 0 && *end != '\n' && std::isspace((unsigned char)*end)) ++end;
                // The number stops growing once it reaches 1000000000, and the result is clamped
                // to the int maximum.
                s64 number = 0;
                for (; *end >= '0' && *end <= '9'; ++end)
                    if (number < 1000000000) number = number * 10 + (*end - '0');
                s64 line = count + number - 1;
                return line > 2147483647 ? 2147483647 : (int)line;
            }
            ++count;
        }
        --i;
        while (i > 0 && IsContinuation(s[i])) --i;
    }
    return count + 1 > 2147483647 ? 2147483647 : (int)(count + 1);
}

const char* LineTable_SourceText(const LineTablePair* pair, const char* source)
{
    // This buffer is shared by every call, so each call overwrites the text the previous one
    // returned.
    static char buffer[256];
    if (pair == nullptr) return "<unknown source line>";
    if (source == nullptr) source = "";
    const auto* s = (const unsigned char*)source;
    u32 code;

    // Here sourceOffset counts characters, not bytes, so the characters of the source are counted
    // first.
    s64 n = 0;
    for (const unsigned char* p = s; *p != 0;) {
        int len = Decode(p, &code);
        if (len == 0) break;
        p += len;
        ++n;
    }
    s64 k = pair->sourceOffset;
    if (k > n) k = n - 1;

    const unsigned char* lineStart = s;
    const unsigned char* p = s;
    // The walk covers k characters and remembers the byte after the last line feed as the line
    // start.
    for (s64 c = 0; c < k; ++c) {
        int len = Decode(p, &code);
        if (len == 0 || code == 0) break;
        p += len;
        if (code == '\n') lineStart = p;
    }
    int out = 0;
    char bytes[3];
    for (p = lineStart;;) {
        int len = Decode(p, &code);
        if (len == 0 || code == 0 || code == '\r' || code == '\n') break;
        int written = Encode(code, bytes);
        // Copying stops before a character that would pass 255 bytes, so a multi-byte character is
        // never cut, and the terminator always fits.
        if (out + written > 255) break;
        std::memcpy(buffer + out, bytes, written);
        out += written;
        p += len;
    }
    buffer[out] = 0;
    return buffer;
}
