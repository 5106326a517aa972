// The highscore table: insertion order, "hiscore.dat" as read (with the
// length checks) and as written.
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Run/Run_Score.h"
#include "Run/Run_State.h"
#include "support/TempFolder.h"

namespace {

// SetUp prepares the FileAreas folders first, whose save path the tests use for hiscore.dat, then
// the memory manager, then Run_Reset.
class HighscoreTest : public FileAreas {
protected:
    void SetUp() override
    {
        FileAreas::SetUp();
        MemoryManager::Init();
        Run_Reset();
    }

    // Renders places 1 to kHighscoreEntries as "name:value ", each with a trailing space and a
    // null name shown as "-", so one string compare checks the whole table; the expected strings
    // below show ten places.
    static std::string Table()
    {
        std::string text;
        for (int p = 1; p <= kHighscoreEntries; ++p) {
            const char* name = Highscore_Name(p);
            text += std::string(name != nullptr ? name : "-") + ":" + std::to_string(Highscore_Value(p)) + " ";
        }
        return text;
    }

    // A file: the header (its length field the file's size unless given),
    // then per entry a name length, the padded name and a score.
    struct Entry {
        int length;
        std::string name;
        int score;
    };
    // Every field is four bytes, low byte first, and a name is padded with zero bytes to a
    // multiple of four: (4 - size % 4) % 4 gives 3 for "alice", 1 for "bob" and 0 for "". The
    // three good entries take 16 + 12 + 8 = 36 bytes, so the size field is 8 + 36 = 44.
    static std::string File(const std::vector<Entry>& entries, int lengthField = -1)
    {
        std::string body;
        auto put = [&](int v) {
            // The cast to unsigned keeps the shifts defined for negative values, so -4 is written
            // as the bytes FC FF FF FF.
            for (int i = 0; i < 4; ++i) body += (char)((unsigned)v >> (8 * i));
        };
        for (const Entry& e : entries) {
            put(e.length);
            body += e.name;
            body.append((4 - e.name.size() % 4) % 4, '\0');
            put(e.score);
        }
        std::string file = "HISC";
        int size = 8 + (int)body.size();
        // A negative lengthField means the true size is used; any value from 0 up is written as
        // given, as in the case with 1000.
        int field = lengthField >= 0 ? lengthField : size;
        for (int i = 0; i < 4; ++i) file += (char)((unsigned)field >> (8 * i));
        return file + body;
    }
};

TEST_F(HighscoreTest, InsertionKeepsEqualScoresAheadAndDropsTheTenth)
{
    // Ten equal scores fill the table; a further 50 ranks behind all of them, so it falls off and
    // never appears.
    for (int i = 0; i < 10; ++i) Highscore_Add("x", 50);
    Highscore_Add("same", 50);
    EXPECT_EQ(Table().find("same"), std::string::npos);
    // A higher score takes place 1 and pushes the tenth entry out.
    Highscore_Add("top", 51);
    EXPECT_STREQ(Highscore_Name(1), "top");
    EXPECT_EQ(Highscore_LastPlace(), 0);

    Highscore_Clear();
    Highscore_Add("a", 30);
    Highscore_Add("b", 20);
    Highscore_Add("c", 10);
    Highscore_Add("d", 10);  // equal to place 3: goes to place 4
    // A null name is kept as null and ranks by score alone, landing between 30 and 20 in place 2.
    Highscore_Add(nullptr, 25);
    EXPECT_EQ(Table(), "a:30 -:25 b:20 c:10 d:10 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 ");
    // Places outside 1..10 read as value 0 and a null name.
    EXPECT_EQ(Highscore_Value(0), 0);
    EXPECT_EQ(Highscore_Name(11), nullptr);

    // After Highscore_SetStrings, cleared places carry the second of the three strings as their
    // name, which the empty result tells apart from "c" and "e".
    Highscore_SetStrings("c", "", "e");
    Highscore_Clear();
    EXPECT_STREQ(Highscore_Name(1), "");
}

TEST_F(HighscoreTest, TheFileIsReadUpToTheFirstBadLength)
{
    struct Case {
        const char* what;
        std::string file;
        const char* table;
    };
    // As written by File, these three entries make a 44-byte file.
    std::vector<Entry> good = {{5, "alice", 90}, {3, "bob", 80}, {0, "", 70}};
    std::string cut = File(good);
    cut.resize(cut.size() - 2);  // the third entry's score is cut short
    // The length field is patched to the new size of 42, so the short score stops the reading
    // rather than the header check; the low byte alone is enough because both 42 and 44 fit in it.
    cut[4] = (char)cut.size();
    // Entries before the first bad length stay and the bad place reads "-:0"; a wrong tag or a
    // length field above the file's size loads nothing.
    const Case cases[] = {
        {"whole", File(good),
         "alice:90 bob:80 -:70 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 "},
        {"third length 300", File({{5, "alice", 90}, {3, "bob", 80}, {300, "", 70}}),
         "alice:90 bob:80 -:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 "},
        {"negative length", File({{5, "alice", 90}, {-4, "", 80}}),
         "alice:90 -:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 "},
        {"name past the data", File({{5, "alice", 90}, {200, "bob", 80}}),
         "alice:90 -:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 "},
        {"score past the data", cut,
         "alice:90 bob:80 -:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 "},
        {"length field above the size", File(good, 1000),
         "<nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 "},
        {"no tag", "HISX" + File(good).substr(4),
         "<nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 <nobody>:0 "},
    };
    for (const Case& c : cases) {
        // Highscore_Init empties the table before each case, so one case's entries never show in
        // the next.
        Highscore_Init();
        WriteRaw(save + "hiscore.dat", c.file);
        Highscore_Load();
        EXPECT_EQ(Table(), c.table) << c.what;
        // Loading, whole or cut short, leaves the table marked unchanged.
        EXPECT_FALSE(Highscore_Changed()) << c.what;
    }
}

TEST_F(HighscoreTest, ChangesAreWrittenAndReadBack)
{
    Highscore_Add("alice", 90);
    // A 300-byte name is accepted in memory; the reload below shows it cut to 256 bytes.
    Highscore_Add(std::string(300, 'n').c_str(), 40);
    ASSERT_TRUE(Highscore_Changed());
    // Saving succeeds and clears the changed mark.
    ASSERT_TRUE(Highscore_Save());
    EXPECT_FALSE(Highscore_Changed());
    std::string written = ReadRaw(save + "hiscore.dat");
    // "HISC", the size, a 5-byte name in 8 bytes before its score.
    EXPECT_EQ(written.substr(0, 4), "HISC");
    // Only the two low bytes of the size field are compared, enough for a file well under 65536
    // bytes.
    EXPECT_EQ((unsigned char)written[4] | (unsigned char)written[5] << 8, (int)written.size());
    // Offset 12 skips the tag, the size and alice's length field; her name fills bytes 12 to 19
    // with three zero bytes of padding, and her score starts at byte 20.
    EXPECT_EQ(written.substr(12, 8), std::string("alice\0\0\0", 8));
    EXPECT_EQ((unsigned char)written[20], 90);

    std::string before = Table();
    Highscore_Init();
    Highscore_Load();
    std::string after = Table();
    EXPECT_EQ(after.substr(0, 9), "alice:90 ");
    EXPECT_EQ(after.find(std::string(256, 'n') + ":40 "), 9u);  // the name cut at 256 bytes
    // Both tables start with "alice:90 " (9 characters); the long entry takes 300 + 4 characters
    // before and 256 + 4 after, so the rest must match from those offsets.
    EXPECT_EQ(after.substr(9 + 260), before.substr(9 + 304));
}

}  // namespace
