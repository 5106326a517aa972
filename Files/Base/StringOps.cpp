#include "Base/StringOps.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <cstdio>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Base/UTF8.h"

namespace {

// A new block holding length bytes of text and a terminator.
char* NewText(const char* text, s64 length)
{
    char* block = (char*)MEM_ALLOC_RAW(length + 1);
    if (block == nullptr) return nullptr;
    if (length > 0) std::memcpy(block, text, (size_t)length);
    block[length] = '\0';
    return block;
}

// Past at most n whole code points of text: the walk stops at the end of
// the text and before a sequence cut short by it (the code points a length
// counts); *skipped (may be null) receives the number passed.
const char* SkipChars(const char* text, int n, int* skipped = nullptr)
{
    int i = 0;
    // Plain ASCII (bytes 1 to 127) a byte at a time.
    for (; i < n && (u8)(*text - 1) < 0x7F; ++i) ++text;
    for (int size; i < n && (size = UTF8_CharSize(text)) != 0; ++i) text += size;
    if (skipped != nullptr) *skipped = i;
    return text;
}

// A text grown piece by piece in one manager block.
struct TextBuilder {
    char* data = nullptr;
    s64 length = 0;
    s64 capacity = 0;
    bool failed = false;

    void Add(const char* text, s64 n)
    {
        if (failed || n <= 0) return;
        s64 needed = length + n + 1;
        if (needed > STRING_MAX_BYTES) {
            failed = true;
            return;
        }
        if (needed > capacity) {
            s64 grown = capacity * 2 > needed ? capacity * 2 : needed;
            if (grown < 64) grown = 64;
            if (grown > STRING_MAX_BYTES) grown = needed;
            char* block = (char*)MEM_REALLOC(data, grown);
            if (block == nullptr) {
                failed = true;
                return;
            }
            data = block;
            capacity = grown;
        }
        std::memcpy(data + length, text, (size_t)n);
        length += n;
        data[length] = '\0';
    }

    // The built text ("" when nothing was added); null when it grew too long.
    char* Finish()
    {
        if (failed) {
            MEM_FREE(data);
            return nullptr;
        }
        return data != nullptr ? data : NewText("", 0);
    }
};

// The case tables: the user's locale when it is a UTF-8 one, else C.UTF-8;
// none (ASCII rules only) when neither can be had.
struct CaseLocale {
    locale_t loc = (locale_t)0;

    CaseLocale()
    {
        loc = newlocale(LC_CTYPE_MASK, "", (locale_t)0);
        if (loc != (locale_t)0 && std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") != 0) {
            freelocale(loc);
            loc = (locale_t)0;
        }
        if (loc == (locale_t)0) loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    }
    ~CaseLocale()
    {
        if (loc != (locale_t)0) freelocale(loc);
    }
};

locale_t CaseTables()
{
    static CaseLocale tables;
    return tables.loc;
}

inline u16 MapCase(u16 c, bool upper, locale_t loc)
{
    if (c < 128) {
        if (upper) return (c >= 'a' && c <= 'z') ? (u16)(c - 32) : c;
        return (c >= 'A' && c <= 'Z') ? (u16)(c + 32) : c;
    }
    if (loc == (locale_t)0) return c;
    wint_t m = c;
    if (upper) {
        if (iswlower_l(c, loc)) m = towupper_l(c, loc);
    } else {
        if (iswupper_l(c, loc)) m = towlower_l(c, loc);
    }
    return m <= 0xFFFF ? (u16)m : c;
}

char* ChangeCase(const char* text, bool upper)
{
    locale_t loc = CaseTables();
    // First pass sizes the result, the second writes it.
    s64 size = 0;
    for (const char* p = text; *p != 0;) {
        u16 c = UTF8_GetChar(&p);
        size += UTF8_EncodedSize(MapCase(c, upper, loc));
    }
    if (size + 1 > STRING_MAX_BYTES) return nullptr;
    char* out = (char*)MEM_ALLOC_RAW(size + 1);
    if (out == nullptr) return nullptr;
    char* w = out;
    for (const char* p = text; *p != 0;) {
        u16 c = UTF8_GetChar(&p);
        UTF8_PutChar(&w, MapCase(c, upper, loc));
    }
    *w = '\0';
    return out;
}

inline bool IsLetter(u16 c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool IsDigit(u16 c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

int String_Pos(const char* sub, const char* text)
{
    if (sub == nullptr || text == nullptr || *sub == 0 || *text == 0) return 0;
    int subLength = UTF8_Length(sub);
    if (subLength == 0) return 0;
    int pos = 1;
    // Over plain ASCII a byte is a code point: only where it is sub's first
    // (itself ASCII) can sub start.
    if (u8 first = (u8)sub[0]; first < 0x80) {
        for (u8 c; (c = (u8)*text) != 0 && c < 0x80; ++text, ++pos)
            if (c == first && UTF8_CompareN(text, sub, subLength) == 0) return pos;
    }
    for (int size; (size = UTF8_CharSize(text)) != 0; text += size, ++pos)
        if (UTF8_CompareN(text, sub, subLength) == 0) return pos;
    return 0;
}

bool String_CopyPart(const char* text, int index, int count, char** out)
{
    int start = index >= 1 ? index - 1 : 0;
    int skipped;
    const char* from = SkipChars(text, start, &skipped);
    if (skipped < start) return false;
    const char* to = SkipChars(from, count >= 0 ? count : 0);
    *out = NewText(from, to - from);
    return true;
}

const char* String_CharAtPos(const char* text, int pos, int* size)
{
    if (text == nullptr) return nullptr;
    int skip = pos > 1 ? pos - 1 : 0;
    const char* p = UTF8_Skip(text, skip);
    *size = UTF8_CharSize(p);
    return *size != 0 ? p : nullptr;
}

char* String_DeleteChars(const char* text, int index, int count)
{
    // Only the code points up to the deleted run's end are walked.
    int skipped = 0;
    const char* from = index >= 1 && count >= 1 ? SkipChars(text, index - 1, &skipped) : nullptr;
    if (from == nullptr || skipped < index - 1 || UTF8_CharSize(from) == 0)
        return NewText(text, (s64)std::strlen(text));
    const char* to = SkipChars(from, count);
    s64 head = from - text;
    s64 rest = (s64)std::strlen(to);
    char* out = (char*)MEM_ALLOC_RAW(head + rest + 1);
    if (out == nullptr) return nullptr;
    std::memcpy(out, text, (size_t)head);
    std::memcpy(out + head, to, (size_t)rest + 1);
    return out;
}

namespace {

// The length bytes at from in block (a given text block, its own bytes or
// moved) as a result: the block with its front cut off up to from and its
// text ended after them, or a new block when they would keep less than a
// quarter of a large one.
char* KeepPart(char* block, char* from, s64 length)
{
    constexpr s64 kSmallBlock = 256;
    s64 size = MemoryManager::GetSize(block);
    if (size > kSmallBlock && length * 4 < size) {
        if (char* out = NewText(from, length)) {
            MEM_FREE(block);
            return out;
        }
    }
    from[length] = '\0';
    MemoryManager::SetTextLength(block, (int)(from + length - block));
    return (char*)MemoryManager::DropFront(block, (int)(from - block));
}

// The byte length of a given text block's text.
s64 TextBytes(const char* block)
{
    int known = MemoryManager::TextLength(block);
    return known >= 0 ? known : (s64)std::strlen(block);
}

}  // namespace

char* String_DeleteCharsOf(char* block, int index, int count)
{
    int skipped = 0;
    char* from = index >= 1 && count >= 1 ? const_cast<char*>(SkipChars(block, index - 1, &skipped)) : nullptr;
    if (from == nullptr || skipped < index - 1 || UTF8_CharSize(from) == 0) return block;
    const char* to = SkipChars(from, count);
    if (from == block) {
        // The head goes: the rest stays where it is.
        s64 length = TextBytes(block) - (to - block);
        return KeepPart(block, const_cast<char*>(to), length);
    }
    s64 rest = (s64)std::strlen(to);
    std::memmove(from, to, (size_t)rest);
    return KeepPart(block, block, from - block + rest);
}

char* String_Insert(const char* sub, const char* text, int index)
{
    s64 textLength = (s64)std::strlen(text);
    s64 subLength = (s64)std::strlen(sub);
    if (subLength == 0) return NewText(text, textLength);
    if (textLength + subLength + 1 > STRING_MAX_BYTES) return nullptr;
    const char* at = index > 1 ? UTF8_Skip(text, index - 1) : text;
    s64 head = at - text;
    char* out = (char*)MEM_ALLOC_RAW(textLength + subLength + 1);
    if (out == nullptr) return nullptr;
    std::memcpy(out, text, (size_t)head);
    std::memcpy(out + head, sub, (size_t)subLength);
    std::memcpy(out + head + subLength, at, (size_t)(textLength - head));
    out[textLength + subLength] = '\0';
    return out;
}

char* String_Lower(const char* text)
{
    return ChangeCase(text, false);
}

char* String_Upper(const char* text)
{
    return ChangeCase(text, true);
}

char* String_Repeat(const char* text, int count)
{
    if (count < 1 || text == nullptr || *text == 0) return nullptr;
    s64 length = (s64)std::strlen(text);
    if (length * count + 1 > STRING_MAX_BYTES) return nullptr;
    char* out = (char*)MEM_ALLOC_RAW(length * count + 1);
    if (out == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) std::memcpy(out + length * i, text, (size_t)length);
    out[length * count] = '\0';
    return out;
}

char* String_Filter(const char* text, int keep)
{
    char* out = (char*)MEM_ALLOC_RAW(std::strlen(text) + 1);
    if (out == nullptr) return nullptr;
    char* w = out;
    for (const char* p = text; *p != 0;) {
        u16 c = UTF8_GetChar(&p);
        if (((keep & STRING_KEEP_LETTERS) && IsLetter(c)) || ((keep & STRING_KEEP_DIGITS) && IsDigit(c)))
            *w++ = (char)c;
    }
    *w = '\0';
    return out;
}

char* String_ReplaceText(const char* text, const char* sub, const char* with, bool all)
{
    if (text == nullptr) return nullptr;
    if (sub == nullptr || *sub == 0) return NewText(text, (s64)std::strlen(text));
    int subLength = UTF8_Length(sub);
    s64 withLength = with != nullptr ? (s64)std::strlen(with) : 0;
    TextBuilder out;
    const char* rest = text;
    const char* p = rest;
    while (*p != 0) {
        int size = UTF8_CharSize(p);
        if (size == 0) break;
        if (UTF8_CompareN(p, sub, subLength) != 0) {
            p += size;
            continue;
        }
        out.Add(rest, p - rest);
        out.Add(with, withLength);
        rest = p = UTF8_Skip(p, subLength);
        if (!all) break;
    }
    out.Add(rest, (s64)std::strlen(rest));
    return out.Finish();
}

int String_Count(const char* sub, const char* text)
{
    if (sub == nullptr || text == nullptr || *sub == 0 || *text == 0) return 0;
    int n = 0;
    for (const char* p = text; (p = std::strstr(p, sub)) != nullptr;) {
        ++n;
        if (*++p == 0) break;
    }
    return n;
}

char* String_FormatNumber(double value, int total, int decimals)
{
    constexpr s64 kLimit = 1000;
    s64 width = (s64)total + decimals;
    if (width > kLimit) width = kLimit;
    if (width < -kLimit) width = -kLimit;
    s64 digits = decimals < 0 ? 0 : decimals > kLimit ? kLimit : decimals;
    int n = std::snprintf(nullptr, 0, "%*.*f", (int)width, (int)digits, value);
    if (n < 0) return NewText("", 0);
    char* out = (char*)MEM_ALLOC_RAW(n + 1);
    if (out == nullptr) return nullptr;
    std::snprintf(out, (size_t)n + 1, "%*.*f", (int)width, (int)digits, value);
    return out;
}

char* String_FromCode(int code)
{
    u8 bytes[3];
    int n;
    if (code < 128) {
        bytes[0] = (u8)(code & 0x7F);
        if (bytes[0] == 0) return nullptr;
        n = 1;
    } else if (code < 2048) {
        char* w = (char*)bytes;
        UTF8_PutChar(&w, (u16)code);
        n = 2;
    } else {
        bytes[0] = (u8)(0xE0 | ((code >> 12) & 0x0F));
        bytes[1] = (u8)(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = (u8)(0x80 | (code & 0x3F));
        n = 3;
    }
    return NewText((const char*)bytes, n);
}
