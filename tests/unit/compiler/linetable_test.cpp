// Line tables and "#line" directives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Code/LineTable.h"
#include "Code/VMBuffer.h"

namespace {

struct Table {
    // Flat pairs, each a code offset then a source offset.
    std::vector<u32> words;
    // Views the storage of words, which is declared first and therefore built first; resizing
    // words would leave this buffer pointing at freed memory.
    VMBuffer buffer;
    explicit Table(std::vector<u32> w) : words(std::move(w)), buffer((const u8*)words.data(), (u32)(words.size() * 4)) {}
};

int CodeOffsetFound(const Table& t, int offset)
{
    const LineTablePair* p = LineTable_Find(&t.buffer, offset);
    // -1 stands for no pair.
    return p == nullptr ? -1 : (int)p->codeOffset;
}

TEST(LineTable, FindTakesTheLastPairNotAbove)
{
    // The pairs are (0,100), (12,200) and (40,300): offset 11 lands in the first, 39 in the
    // second, and anything past 40 in the last.
    Table t({0, 100, 12, 200, 40, 300});
    EXPECT_EQ(CodeOffsetFound(t, 11), 0);
    EXPECT_EQ(CodeOffsetFound(t, 12), 12);
    EXPECT_EQ(CodeOffsetFound(t, 39), 12);
    EXPECT_EQ(CodeOffsetFound(t, 1000), 40);
    Table late({8, 0});
    // The only pair starts at 8, so offset 4 comes before every pair and nothing is found.
    EXPECT_EQ(CodeOffsetFound(late, 4), -1);
    Table empty({});
    EXPECT_EQ(CodeOffsetFound(empty, 0), -1);
    EXPECT_EQ(LineTable_Find(nullptr, 0), nullptr);
}

// Line number (and directive name, "" when none) of a source offset.
std::pair<int, std::string> Line(const char* source, u32 offset)
{
    // Only the source offset matters to the line lookup.
    LineTablePair pair = {0, offset};
    char* name = nullptr;
    int line = LineTable_SourceLine(&pair, source, &name);
    std::string n = name != nullptr ? name : "";
    // The directive name is allocated by LineTable_SourceLine and released with free.
    std::free(name);
    return {line, n};
}

TEST(LineTable, SourceLines)
{
    const char* three = "a = 1;\nb = 2;\nc = 3;";
    EXPECT_EQ(Line(three, 0).first, 1);
    EXPECT_EQ(Line(three, 3).first, 1);
    EXPECT_EQ(Line(three, 6).first, 2);  // the line feed ending line 1 counts
    EXPECT_EQ(Line(three, 16).first, 3);
    // An offset past the end counts as the last line.
    EXPECT_EQ(Line(three, 500).first, 3);

    const char* directive = "a = 1;\n#line scr_move 10\nb = 2;\nc = 3;";
    // The directive line spans offsets 7 to 24, so offset 28 lies on the first line after it and
    // is numbered 10; offset 35 lies on the next line, numbered 11.
    EXPECT_EQ(Line(directive, 28), std::make_pair(10, std::string("scr_move")));
    EXPECT_EQ(Line(directive, 35), std::make_pair(11, std::string("scr_move")));
    EXPECT_EQ(Line(directive, 2), std::make_pair(1, std::string()));
    // A directive at the text's very start is not applied: this gives the plain count 2 and no
    // name.
    EXPECT_EQ(Line("#line first 5\nx", 15), std::make_pair(2, std::string()));
    EXPECT_EQ(Line("a\n#line nonum\nx", 14), std::make_pair(0, std::string("nonum")));
    // An overflowing number still yields the name; the line it gives is left unchecked.
    EXPECT_EQ(Line("a\n#line huge 99999999999999999999\nx", 36).second, "huge");

    const char* utf8 = "\xc3\xa9\n\xe2\x82\xac x";  // two-byte letter, three-byte sign
    EXPECT_EQ(Line(utf8, 5).first, 2);

    LineTablePair pair = {0, 0};
    EXPECT_EQ(LineTable_SourceLine(nullptr, "x", nullptr), -1);
    EXPECT_EQ(LineTable_SourceLine(&pair, "", nullptr), 1);
}

TEST(LineTable, SourceText)
{
    LineTablePair pair = {0, 10};
    // Offset 10 begins "line two"; the "\r\n" is cut from the returned line.
    EXPECT_STREQ(LineTable_SourceText(&pair, "line one\r\nline two\r\nthree"), "line two");
    pair.sourceOffset = 2;
    EXPECT_STREQ(LineTable_SourceText(&pair, "ab\ncd"), "ab");
    pair.sourceOffset = 999;
    // An offset past the end gives the last line.
    EXPECT_STREQ(LineTable_SourceText(&pair, "ab\ncd"), "cd");
    EXPECT_STREQ(LineTable_SourceText(nullptr, "ab"), "<unknown source line>");

    std::string longLine(300, 'x');
    pair.sourceOffset = 5;
    // A returned line is cut to 255 characters.
    EXPECT_EQ(std::string(LineTable_SourceText(&pair, longLine.c_str())), std::string(255, 'x'));

    // Offsets count characters: the third character is on the second line.
    pair.sourceOffset = 3;
    EXPECT_STREQ(LineTable_SourceText(&pair, "\xc3\xa9\n\xe2\x82\xac!"), "\xe2\x82\xac!");
}

}  // namespace
