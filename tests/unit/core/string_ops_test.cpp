// Text operations on blocks given away: string_delete's result made from
// the block itself is what the copying form gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base/MemoryManager.h"
#include "Base/StringOps.h"

namespace {

std::string Taken(char* text)
{
    std::string s = text != nullptr ? text : "(null)";
    MEM_FREE(text);
    return s;
}

// A managed copy of text, its length recorded or not.
char* Given(const std::string& text, bool recorded)
{
    char* block = MEM_STRDUP(text.c_str());
    if (recorded) MemoryManager::SetTextLength(block, (int)text.size());
    return block;
}

// Short and long texts (a large block is cut at its front, or gives way to
// a new one when little is left), multi-byte characters, a sequence cut
// short by a byte that ends the text's code points, every index and count
// around their ends: deleting from a given block gives what a copy gives.
TEST(StringOps, DeletionsFromGivenBlocksMatchCopies)
{
    std::string mixed;
    for (int i = 0; i < 150; ++i) mixed += i % 3 == 0 ? "€" : i % 3 == 1 ? "é" : "a,";
    const std::string texts[] = {
        "", "a", "abcde", "a€€b", "ab\xE2" "c", std::string(300, 'x') + "yz", mixed, mixed + "\xE2",
    };
    for (const std::string& text : texts) {
        int length = 0;
        for (char c : text) length += ((u8)c & 0xC0) != 0x80;
        for (bool recorded : {false, true}) {
            for (int index = -1; index <= length + 2; ++index) {
                for (int count : {-1, 0, 1, 2, 3, length / 2, length - index, length - index + 1, 1000}) {
                    std::string label = "\"" + text.substr(0, 12) + "\" (" + std::to_string(text.size()) +
                                        " bytes) at " + std::to_string(index) + " for " + std::to_string(count);
                    std::string want = Taken(String_DeleteChars(text.c_str(), index, count));
                    char* got = String_DeleteCharsOf(Given(text, recorded), index, count);
                    int known = MemoryManager::TextLength(got);
                    ASSERT_TRUE(known < 0 || known == (int)want.size()) << "a recorded length is the text's: " << label;
                    ASSERT_EQ(Taken(got), want) << label;
                }
            }
        }
    }
}

// A text split by deleting its head again and again, as game code splits a
// list: each rest is the text after the cut, its block cut at the front
// or, once little is left, a block of its own.
TEST(StringOps, HeadsDeletedOneAfterAnother)
{
    std::string list;
    for (int i = 0; i < 2000; ++i) list += std::to_string(i) + (i % 7 == 0 ? "é," : ",");
    int bytes = MemoryManager::TotalBytes();
    char* rest = Given(list, false);
    std::string expected = list;
    for (int i = 0; i < 2000; ++i) {
        int cut = String_Pos(",", rest);
        ASSERT_GT(cut, 0) << i;
        rest = String_DeleteCharsOf(rest, 1, cut);
        size_t comma = expected.find(',');
        expected.erase(0, comma + 1);
        ASSERT_STREQ(rest, expected.c_str()) << i;
        ASSERT_LE(MemoryManager::TotalBytes() - bytes, (int)list.size() + 1) << i;
    }
    EXPECT_STREQ(rest, "");
    MEM_FREE(rest);
    EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
}

}  // namespace
