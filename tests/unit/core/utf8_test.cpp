// UTF-8 code-point helpers and the '#' to line-break rewrite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/UTF8.h"

namespace {

// Each UTF8_GetChar call returns one code point and moves p past its bytes. Decoding stops at the
// terminator.
std::vector<int> Decode(const char* text)
{
    std::vector<int> out;
    const char* p = text;
    while (*p != 0) out.push_back(UTF8_GetChar(&p));
    return out;
}

TEST(UTF8, DecodesByLeadByteAlone)
{
    // 'A', e-acute, euro sign; 0xF0 counts as a three-byte lead; a stray
    // continuation byte 0x80 is a two-byte lead (bit 5 clear), 0xA0 a
    // three-byte one.
    EXPECT_EQ(Decode("A\xC3\xA9\xE2\x82\xAC"), (std::vector<int>{0x41, 0xE9, 0x20AC}));
    // Read as three bytes: (0xF0 & 0x0F) << 12 | (0x9F & 0x3F) << 6 | (0x98 & 0x3F) = 0 | 0x7C0 |
    // 0x18 = 0x7D8. The 'x' is then a character of its own.
    EXPECT_EQ(Decode("\xF0\x9F\x98x"), (std::vector<int>{0x7D8, 'x'}));
    // As a two-byte lead: (0x80 & 0x1F) << 6 | (0x41 & 0x3F) = 0x01. This consumes the 'A'.
    EXPECT_EQ(Decode("\x80\x41"), (std::vector<int>{0x01}));
    // As a three-byte lead: 0 << 12 | (0x81 & 0x3F) << 6 | (0x81 & 0x3F) = 0x40 | 0x01 = 0x41.
    EXPECT_EQ(Decode("\xA0\x81\x81"), (std::vector<int>{0x0041}));
    EXPECT_EQ(UTF8_Length("A\xC3\xA9\xE2\x82\xAC"), 3);
    EXPECT_EQ(UTF8_Length(nullptr), 0);
}

TEST(UTF8, CutShortSequenceEndsTheText)
{
    const char text[] = "a\xE2\x82";
    const char* p = text;
    EXPECT_EQ(UTF8_GetChar(&p), 'a');
    // E2 starts a three-byte sequence, but the third byte is the terminator. The sequence gives 0
    // and leaves p on that terminator, so repeated calls stay put.
    EXPECT_EQ(UTF8_GetChar(&p), 0);
    EXPECT_EQ(p, text + 3);  // on the terminator, never past it
    EXPECT_EQ(UTF8_GetChar(&p), 0);
    EXPECT_EQ(p, text + 3);
    // The count stops at the cut sequence, so only the 'a' counts.
    EXPECT_EQ(UTF8_Length(text), 1);
    EXPECT_EQ(UTF8_Length("\xC3"), 0);
    int skipped = -1;
    // Five code points are asked for, but only one whole one comes before the cut. The pointer
    // stops at the terminator and skipped reports 1.
    EXPECT_EQ(UTF8_Skip(text, 5, &skipped), text + 3);
    EXPECT_EQ(skipped, 1);
}

TEST(UTF8, LengthOfLongTextsCountsEveryCodePoint)
{
    // Long ASCII runs, with other code points and a cut-short sequence at
    // every place relative to the runs.
    for (int at = 0; at < 40; ++at) {
        std::string ascii(40, 'x');
        // Pure ASCII prefixes of every length from 0 to 39.
        EXPECT_EQ(UTF8_Length(ascii.substr(0, at).c_str()), at);
        std::string mixed = ascii;
        mixed.insert(at, "\xE2\x82\xAC\xC3\xA9");
        // 40 ASCII characters plus the euro sign and e-acute, wherever they are inserted.
        EXPECT_EQ(UTF8_Length(mixed.c_str()), 42) << at;
        std::string cut = ascii.substr(0, at) + "\xE2\x82";
        // The cut-short sequence ends the text, so only the ASCII before it counts.
        EXPECT_EQ(UTF8_Length(cut.c_str()), at) << at;
        std::string stray = ascii.substr(0, at) + "\x80" + ascii;
        // The stray 0x80 reads as a two-byte lead and swallows the first 'x' after it: at + 1 + 39
        // = at + 40.
        EXPECT_EQ(UTF8_Length(stray.c_str()), at + 40) << at;
    }
}

// Code points on each side of the one-, two- and three-byte boundaries (0x7F/0x80, 0x7FF/0x800)
// and the largest u16. Each case checks the written bytes, the size UTF8_EncodedSize predicts and
// the decode back.
TEST(UTF8, EncodesOneToThreeBytes)
{
    struct Case {
        u16 c;
        const char* bytes;
    } cases[] = {{0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0xE9, "\xC3\xA9"},
                 {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"}};
    for (const Case& c : cases) {
        char buffer[4] = {};
        char* w = buffer;
        UTF8_PutChar(&w, c.c);
        EXPECT_EQ(std::string(buffer, w), c.bytes) << c.c;
        EXPECT_EQ(UTF8_EncodedSize(c.c), (int)(w - buffer));
        const char* r = buffer;
        EXPECT_EQ(UTF8_GetChar(&r), c.c);
    }
}

TEST(UTF8, CompareN)
{
    // n counts code points, not bytes.
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 2), 0);
    // The result is the difference of the first code points that differ.
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 3), 'c' - 'd');
    EXPECT_EQ(UTF8_CompareN("ab", "ab", 5), 0);           // both ended together
    // The shorter text's end is compared as code point 0, giving 0 − 'c'.
    EXPECT_EQ(UTF8_CompareN("ab", "abc", 5), -'c');        // the end counts as 0
    // The two-byte e-acute is one code point, so n = 1 compares only it.
    EXPECT_EQ(UTF8_CompareN("\xC3\xA9x", "\xC3\xA9y", 1), 0);
    // Decoded code points are compared, not bytes: 0x20AC − 0x41.
    EXPECT_EQ(UTF8_CompareN("\xE2\x82\xAC", "A", 1), 0x20AC - 'A');
}

// Each unescaped '#' becomes '\r' and each "\#" becomes a literal '#', rewritten in place. The
// return is the number of code points left. A cut-short sequence ends the text: "ab" counts 2.
TEST(UTF8, HashToNewline)
{
    struct Case {
        const char* in;
        const char* out;
        int count;
    } cases[] = {
        {"a#b", "a\rb", 3},
        {"a\\#b", "a#b", 3},
        {"\\##", "#\r", 2},
        {"#", "\r", 1},
        {"\\#\\#", "##", 2},
        {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\r\xE2\x82\xAC", 3},
        {"", "", 0},
        {"ab\xE2\x82", "ab", 2},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        // The rewrite can shorten the text, so the comparison goes through c_str, which stops at
        // the new terminator.
        EXPECT_EQ(String_HashToNewline(text.data()), c.count) << c.in;
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
    }
    // A null text is allowed and counts 0.
    EXPECT_EQ(String_HashToNewline(nullptr), 0);
}

}  // namespace
