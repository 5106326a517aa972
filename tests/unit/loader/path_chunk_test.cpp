// PATH: records read into the path table (empty slots, precision as
// stored), records whose subdivision cannot end, damaged payloads refused.
#include <cmath>
#include <limits>

#include "LoaderTest.h"
#include "Path/Path_Class.h"
#include "Path/Path_Main.h"

using namespace loadertest;

namespace {

class PathChunkTest : public LoaderTest {
protected:
    void TearDown() override
    {
        Path_Reset();
        LoaderTest::TearDown();
    }

    // A game of two paths: a straight open one, a smooth closed square.
    void Pack(twpack::PackOutput* out)
    {
        twpack::Game game;
        twpack::Path a;
        a.name = "pth_line";
        a.closed = false;
        a.points = {{0, 0, 100}, {30, 40, 50}};
        game.paths.push_back(a);
        twpack::Path b;
        b.name = "pth_square";
        b.kind = 1;
        b.precision = 3;
        b.points = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}};
        game.paths.push_back(b);
        twpack::PackSettings settings;
        std::vector<twpack::Diagnostic> errors;
        ASSERT_TRUE(twpack::PackGame(game, settings, out, &errors)) << Pack_ErrorText(errors);
    }

    // The file offset of record i of the packed PATH chunk.
    static uint32_t Record(const twpack::PackOutput& out, int i)
    {
        return WordAt(out.data, ChunkPayload(out, "PATH") + 4 + 4 * (uint32_t)i);
    }

    static void PutWord(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
    {
        for (int k = 0; k < 4; ++k) bytes[at + k] = (uint8_t)(value >> (8 * k));
    }

    static void PutFloat(std::vector<uint8_t>& bytes, uint32_t at, float value)
    {
        uint32_t w;
        std::memcpy(&w, &value, 4);
        PutWord(bytes, at, w);
    }
};

TEST_F(PathChunkTest, RecordsFillTheTable)
{
    twpack::PackOutput out;
    Pack(&out);
    // Precision 12 is kept as stored; the line's slot is emptied.
    PutWord(out.data, Record(out, 1) + 12, 12);
    PutWord(out.data, ChunkPayload(out, "PATH") + 4, 0);
    bool ok = false;
    std::string log = LoadBoth(out.data, &ok);
    ASSERT_TRUE(ok) << log;

    EXPECT_EQ(Path_Count(), 2);
    EXPECT_FALSE(Path_Exists(0));
    EXPECT_STREQ(Path_Name(0), "<undefined>");
    EXPECT_EQ(Path_Find("pth_line"), -1);
    ASSERT_EQ(Path_Find("pth_square"), 1);
    const CPath* p = Path_Data(1);
    EXPECT_EQ(p->GetKind(), PATH_KIND_SMOOTH);
    EXPECT_TRUE(p->GetClosed());
    EXPECT_EQ(p->GetPrecision(), 12);
    EXPECT_EQ(p->GetNumber(), 4);
    EXPECT_GT(p->GetLength(), 300);
    EXPECT_LT(p->GetLength(), 400);

    // Run-time paths follow the loaded ones; a new load empties the table.
    EXPECT_EQ(Path_Add(), 2);
    ok = false;
    LoadBoth(out.data, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Path_Count(), 2);
}

TEST_F(PathChunkTest, StraightRecordKeepsSpeedsAndLength)
{
    twpack::PackOutput out;
    Pack(&out);
    bool ok = false;
    std::string log = LoadBoth(out.data, &ok);
    ASSERT_TRUE(ok) << log;
    const CPath* p = Path_Data(Path_Find("pth_line"));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->GetClosed());
    EXPECT_EQ(p->GetLength(), 50);
    EXPECT_EQ(p->GetSpeed(0.5f), 75);
}

// A point far out or at infinity with a precision that never counts down
// to 0: the curve ends at the non-finite point, and the depth is bounded.
TEST_F(PathChunkTest, SubdivisionEndsForEveryRecord)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 3.0e38f};
    for (float far : cases) {
        SCOPED_TRACE(far);
        twpack::PackOutput out;
        Pack(&out);
        uint32_t r = Record(out, 1);
        PutWord(out.data, r + 12, (uint32_t)-1);
        PutFloat(out.data, r + 20 + 12 * 2, far);
        bool ok = false;
        std::string log = LoadBoth(out.data, &ok);
        ASSERT_TRUE(ok) << log;
        const CPath* p = Path_Data(1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetPrecision(), -1);
        EXPECT_LE(p->GetComputedCount(), 4 * (1 << 16) + 2);
        Path_Reset();
    }
}

TEST_F(PathChunkTest, DamagedPayloadsAreRefused)
{
    struct Case {
        const char* name;
        int word;  // 0 the count, 1 the first record's offset, 2 its point count
        uint32_t value;
    };
    const Case cases[] = {
        {"count past the chunk", 0, 1000},
        {"record outside the file", 1, 0x7FFFFFF0u},
        {"points past the file", 2, 0x10000000u},
        {"points overflowing", 2, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twpack::PackOutput out;
        Pack(&out);
        uint32_t payload = ChunkPayload(out, "PATH");
        uint32_t at = c.word == 0 ? payload : c.word == 1 ? payload + 4 : Record(out, 0) + 16;
        PutWord(out.data, at, c.value);
        bool ok = true;
        std::string log = LoadBoth(out.data, &ok);
        EXPECT_FALSE(ok) << log;
        Path_Reset();
        GameFile_Reset();
    }
}

}  // namespace
