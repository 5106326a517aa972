// Variable lists: reads and writes, node reuse, copies, the save format and
// the debug rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/VMValue.h"
#include "Code/VariableList.h"
#include "Code/VariableNames.h"
#include "support/TestValues.h"
#include "support/TestStreams.h"

namespace {

// Two adjacent user-range ids; kB is kA + 1, so the pair lands in neighbouring buckets.
constexpr int kA = VARIABLE_USER_BASE;
constexpr int kB = VARIABLE_USER_BASE + 1;

// Wraps d in a real VMValue and stores it; ARRAY_WHOLE as the index writes the plain variable
// instead of one element.
void SetReal(CVariableList& list, int id, int index, double d)
{
    VMValue r = RealValue(d);
    list.Set(id, index, &r);
}

// Gives NaN when Get fails or yields a non-real, so a failed read is never mistaken for a stored
// 0.0; out is freed either way, because Get writes into it even on failure.
double GetReal(const CVariableList& list, int id, int index = ARRAY_WHOLE)
{
    VMValue out{};
    bool ok = list.Get(id, index, &out);
    double d = ok && out.Kind() == VALUE_REAL ? out.real : NAN;
    Value_Free(&out);
    return d;
}

// g_Code is global and MissingVariables turns strict mode on, so TearDown puts it back before the
// next test runs.
class VariableListTest : public testing::Test {
protected:
    void TearDown() override { g_Code.strictVariables = false; }
    CVariableList list;
};

TEST_F(VariableListTest, MissingVariables)
{
    // Non-strict reads of an absent id succeed with real 0; strict reads fail with
    // VARIABLE_MISSING_MARKER. In both cases the old text in out is replaced by a real,
    // variableNotFound is cleared, and no node is added.
    struct Case {
        bool strict;
        bool ok;
        double value;
    } cases[] = {{false, true, 0.0}, {true, false, VARIABLE_MISSING_MARKER}};
    for (const Case& c : cases) {
        g_Code.strictVariables = c.strict;
        // Preset to true so the check below shows that Get itself clears it.
        g_Code.variableNotFound = true;
        VMValue out = TextValue("old");
        EXPECT_EQ(list.Get(kA, ARRAY_WHOLE, &out), c.ok);
        EXPECT_EQ(out.kind, (u32)VALUE_REAL);
        EXPECT_EQ(out.real, c.value);
        EXPECT_FALSE(g_Code.variableNotFound);
        EXPECT_EQ(list.count, 0);
    }
}

TEST_F(VariableListTest, IdsSharingABucketBothReadBack)
{
    // Ids 64 apart share their low six bits, so while the mask is below 64 both land in the bucket
    // at kA & mask; the walk below counts that chain.
    SetReal(list, kA + 64, ARRAY_WHOLE, 1);
    SetReal(list, kA, ARRAY_WHOLE, 2);
    EXPECT_EQ(list.count, 2);
    int inBucket = 0;
    for (VariableNode* n = list.buckets[kA & list.mask]; n != nullptr; n = n->bucketNext) ++inBucket;
    EXPECT_EQ(inBucket, 2);
    EXPECT_EQ(GetReal(list, kA + 64), 1.0);
    EXPECT_EQ(GetReal(list, kA), 2.0);
    EXPECT_TRUE(list.Exists(kA + 64));
    // kA + 128 hashes to the same bucket but was never added, so Exists must compare ids along the
    // chain and not stop at a non-empty bucket.
    EXPECT_FALSE(list.Exists(kA + 128));

    // Add leaves an existing value alone; for the new kB it makes a node that reads back as real
    // 0.
    list.Add(kA);  // present: unchanged
    list.Add(kB);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(GetReal(list, kA), 2.0);
    EXPECT_EQ(GetReal(list, kB), 0.0);
}

// The ids of a dump, in its order.
std::vector<int> DumpedIds(const CVariableList& list)
{
    // Each dump entry looks like "name(id) = value"; stoi reads the digits after the first '(' and
    // stops at ')'.
    RecordingConsole console;
    list.DebugDump(&console);
    std::vector<int> ids;
    for (const std::string& entry : console.entries) ids.push_back(std::stoi(entry.substr(entry.find('(') + 1)));
    return ids;
}

// Lists of a few variables and of hundreds (their buckets grown several
// times) read every variable back, and dump, save and copy them in one
// order whatever their size: by id modulo 64, the newest first among ids of
// one group.
TEST_F(VariableListTest, GrownListsReadBackAndKeepTheirOrder)
{
    // Sizes run from one variable to hundreds, so the table has to grow while it holds nodes.
    for (int n : {1, 8, 9, 64, 300}) {
        CVariableList grown;
        std::vector<int> added;
        for (int i = 0; i < n; ++i) {
            // 37 and 1000 share no factor, so the first 1000 values of i give distinct ids and
            // count equals n. For example, i = 27 gives kA + 999 and i = 28 wraps to kA + 36.
            int id = kA + (i * 37) % 1000;  // scattered, groups shared
            SetReal(grown, id, ARRAY_WHOLE, id * 2.0);
            added.push_back(id);
        }
        ASSERT_EQ(grown.count, n);
        for (int id : added) EXPECT_EQ(GetReal(grown, id), id * 2.0) << n << " " << id;
        // Offsets stay below 1000, so kA + 1000 was never written.
        EXPECT_FALSE(grown.Exists(kA + 1000));

        // Groups are id % 64; a stable sort keeps the order each group already had.
        auto byGroup = [](int a, int b) { return a % 64 < b % 64; };
        // Reversing first puts the newest id first inside each group, which is the dump order.
        std::vector<int> expected(added.rbegin(), added.rend());
        std::stable_sort(expected.begin(), expected.end(), byGroup);
        EXPECT_EQ(DumpedIds(grown), expected) << n;
        // A copy adds them in that order: its newest are the original's oldest.
        std::vector<int> copied(added);
        // Unreversed, each group runs oldest first, because the copy re-adds nodes in the source's
        // dump order and so reverses every group.
        std::stable_sort(copied.begin(), copied.end(), byGroup);
        CVariableList copy;
        copy.CopyFrom(&grown);
        EXPECT_EQ(DumpedIds(copy), copied) << n;

        // After Clear the list must still accept and read back new writes.
        grown.Clear();
        EXPECT_EQ(grown.count, 0);
        EXPECT_FALSE(grown.Exists(added[0]));
        SetReal(grown, kB, ARRAY_WHOLE, 4);
        EXPECT_EQ(GetReal(grown, kB), 4.0);
    }
}

// Swaps between lists whose buckets are their own and lists with grown ones.
TEST_F(VariableListTest, SwapExchangesSmallAndGrownLists)
{
    // The 40 writes grow big's buckets while small keeps its first ones. The swap must move the
    // bucket storage itself, or a later write would land in the other list.
    CVariableList small, big;
    SetReal(small, kA, ARRAY_WHOLE, 1);
    for (int i = 0; i < 40; ++i) SetReal(big, kB + i, ARRAY_WHOLE, i);
    small.Swap(big);
    EXPECT_EQ(small.count, 40);
    EXPECT_EQ(big.count, 1);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(GetReal(small, kB + i), i);
    EXPECT_EQ(GetReal(big, kA), 1.0);
    EXPECT_FALSE(big.Exists(kB));
    SetReal(big, kA + 50, ARRAY_WHOLE, 3);  // each still writes into its own buckets
    EXPECT_FALSE(small.Exists(kA + 50));
    // Swapping back returns small's single variable along with kA + 50, which was written while
    // big held it.
    big.Swap(small);
    EXPECT_EQ(big.count, 40);
    EXPECT_EQ(GetReal(small, kA + 50), 3.0);
    EXPECT_EQ(GetReal(big, kB + 39), 39.0);
}

TEST_F(VariableListTest, ElementWriteMakesAnArray)
{
    // Writing element 3 of an absent variable makes an array of four whose first three elements
    // read as real 0.
    SetReal(list, kA, 3, 9);
    EXPECT_EQ(GetReal(list, kA, 3), 9.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(GetReal(list, kA, i), 0.0);

    // Index 4 is one past the end: the read gives NaN and sets ArrayIndexError, which was cleared
    // first so the flag can only come from this read.
    ArrayIndexError = {};
    EXPECT_TRUE(std::isnan(GetReal(list, kA, 4)));
    EXPECT_TRUE(ArrayIndexError.set);
    SetReal(list, kA, 0, 1);  // a write clears it
    EXPECT_FALSE(ArrayIndexError.set);
}

TEST_F(VariableListTest, ClearedNodesAreReused)
{
    // Clear must also drop head, or a later walk would follow freed nodes.
    for (int i = 0; i < 3; ++i) SetReal(list, kA + i, ARRAY_WHOLE, i);
    list.Clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_FALSE(list.Exists(kA));

    // Nodes freed by one list's Clear serve a different list, so three new variables allocate no
    // new block.
    int blocks = MemoryManager::BlockCount();
    CVariableList other;
    for (int i = 0; i < 3; ++i) SetReal(other, kB + i, ARRAY_WHOLE, i);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
    EXPECT_EQ(other.count, 3);
}

TEST_F(VariableListTest, CopyFromDuplicatesTextsAndArrays)
{
    // t is freed right after Set, so the "hello" read back later shows the list kept its own copy.
    VMValue t = TextValue("hello");
    list.Set(kA, ARRAY_WHOLE, &t);
    Value_Free(&t);
    SetReal(list, kB, 1, 5);

    CVariableList copy;
    SetReal(copy, kA + 7, ARRAY_WHOLE, 1);  // dropped by the copy
    copy.CopyFrom(&list);
    // CopyFrom replaces the target's contents instead of merging, so count is 2 and kA + 7 is
    // gone.
    EXPECT_EQ(copy.count, 2);
    EXPECT_FALSE(copy.Exists(kA + 7));

    const VMValue& from = list.Find(kA)->value;
    const VMValue& to = copy.Find(kA)->value;
    // Different pointers with equal text show the string was duplicated, not shared.
    EXPECT_NE(to.str, from.str);
    EXPECT_STREQ(to.str, "hello");

    VMValue* arr = &copy.Find(kB)->value;
    // The copy owns a separate array, so writing element 1 of the copy leaves the source's 5
    // intact.
    EXPECT_NE(arr->arr, list.Find(kB)->value.arr);
    EXPECT_TRUE(Array_IsOwner(arr->arr, arr));
    SetReal(copy, kB, 1, 6);
    EXPECT_EQ(GetReal(list, kB, 1), 5.0);
    EXPECT_EQ(GetReal(copy, kB, 1), 6.0);
}

TEST_F(VariableListTest, SaveAndLoadByName)
{
    // The save records names, so ids come from the name table and are looked up again by name when
    // loading.
    int score = Variable_AddName("score");
    int grid = Variable_AddName("grid");
    int title = Variable_AddName("title");
    SetReal(list, score, ARRAY_WHOLE, 12.5);
    // Index 32001 checks that a large element index survives the round trip.
    SetReal(list, grid, 32001, 3);
    VMValue t = TextValue("Tarn");
    list.Set(title, ARRAY_WHOLE, &t);
    Value_Free(&t);

    MemoryValueStream stream;
    ASSERT_TRUE(list.Serialise(&stream));
    CVariableList loaded;
    SetReal(loaded, score + 50, ARRAY_WHOLE, 1);  // cleared by the load
    ASSERT_TRUE(loaded.Deserialise(&stream));
    // The load must consume exactly the bytes the save wrote.
    EXPECT_EQ(stream.Remaining(), 0);
    EXPECT_EQ(loaded.count, 3);
    EXPECT_EQ(GetReal(loaded, score), 12.5);
    EXPECT_EQ(GetReal(loaded, grid, 32001), 3.0);
    EXPECT_STREQ(loaded.Find(title)->value.str, "Tarn");
    EXPECT_FALSE(loaded.Exists(score + 50));

    // A name the game no longer has is logged once and skipped.
    MemoryValueStream old;
    // A save built by hand: an S32 count, then a name and a value for each entry. The retired
    // name's value must still be read so the stream reaches "score".
    old.WriteS32(2);
    old.WriteText("retired_name");
    VMValue gone = TextValue("gone");
    Value_WriteToBuffer(&gone, &old);
    Value_Free(&gone);
    old.WriteText("score");
    VMValue seven = RealValue(7);
    Value_WriteToBuffer(&seven, &old);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(loaded.Deserialise(&old));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: Load game failed to find variable \"retired_name\"\n");
    // Count 1 shows the load first cleared the three variables from the earlier load.
    EXPECT_EQ(loaded.count, 1);
    EXPECT_EQ(GetReal(loaded, score), 7.0);

    // A save cut short fails.
    MemoryValueStream cut;
    ASSERT_TRUE(list.Serialise(&cut));
    // Dropping the last three bytes cuts the final value short, and Deserialise reports failure.
    cut.bytes.resize(cut.bytes.size() - 3);
    EXPECT_FALSE(loaded.Deserialise(&cut));
}

TEST_F(VariableListTest, DebugText)
{
    // Whole reals print without decimals and others with six; a string with no text prints as two
    // quotes.
    VMValue abc = TextValue("abc");
    VMValue nullText{};
    nullText.kind = VALUE_STRING;
    VMValue undef{};
    undef.kind = VALUE_UNDEFINED;
    VMValue i64{};
    i64.kind = VALUE_INT64;
    i64.v64 = -3;
    CVariableList arrays;
    // kA holds 40 elements, but DebugText prints only the first 30 and then "...".
    for (int i = 0; i < 40; ++i) SetReal(arrays, kA, i, i);
    SetReal(arrays, kB, 32000, 1.5);
    SetReal(arrays, kB + 1, 0, 1);
    // Element 1 of kB + 1 holds kB's array, which prints nested inside the outer braces.
    arrays.Set(kB + 1, 1, &arrays.Find(kB)->value);

    std::string first30;
    // Builds "0 ,1 ,2 ... ,29", the separator the rendering uses.
    for (int i = 0; i < 30; ++i) first30 += (i ? " ," : "") + std::to_string(i);
    struct Case {
        VMValue v;  // arrays: a view of the list's value, never released
        std::string text;
    } cases[] = {
        {RealValue(2.0), "2"},
        {RealValue(2.5), "2.500000"},
        {RealValue(-1e10), "-10000000000.000000"},
        {abc, "\"abc\""},
        {nullText, "\"\""},
        {undef, "undefined"},
        {i64, "-3"},
        {arrays.Find(kA)->value, "{ { " + first30 + " ... },   }"},
        {arrays.Find(kB)->value, "{ { },  { 1.500000},   }"},
        {arrays.Find(kB + 1)->value, "{ { 1 ,{ { },  { 1.500000},   }},   }"},
    };
    for (const Case& c : cases) {
        RecordingConsole console;
        // DebugText is static and must emit each value as a single console entry.
        CVariableList::DebugText(&console, &c.v);
        ASSERT_EQ(console.entries.size(), 1u);
        EXPECT_EQ(console.entries[0], c.text);
    }
    // Only abc owns storage here; the array cases are views of the list's values.
    Value_Free(&abc);

    int lives = Variable_AddName("lives");
    CVariableList dump;
    SetReal(dump, lives, ARRAY_WHOLE, 3);
    RecordingConsole console;
    dump.DebugDump(&console);
    ASSERT_EQ(console.entries.size(), 1u);
    // One variable dumps as one line: its name, its id in parentheses, then the value.
    EXPECT_EQ(console.entries[0], "lives(" + std::to_string(lives) + ") = 3\n");
}

// Keeps whole entries, however long.
class WholeConsole final : public tagIConsole {
public:
    std::vector<std::string> entries;

    int Query() override { return 1; }
    // The first vsnprintf only measures the text; args is used up by it, so the second call, which
    // writes the text, needs the va_copy.
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        va_list args, again;
        va_start(args, format);
        va_copy(again, args);
        int n = std::vsnprintf(nullptr, 0, format, args);
        // A negative length from a formatting error yields an empty entry.
        std::string text(n > 0 ? (size_t)n : 0, '\0');
        // The size + 1 covers the terminator std::string keeps after its data.
        std::vsnprintf(text.data(), text.size() + 1, format, again);
        va_end(again);
        va_end(args);
        entries.push_back(text);
    }
};

// Arrays holding the same array twice, forty deep, spell out 2^40 leaves:
// a dump stops at its limit (as it does for the error report's locals)
// instead of walking them all.
TEST_F(VariableListTest, DumpsOfArraysSharingArraysStopAtTheirLimit)
{
    // Level 0 is the array [7]. Each higher level is a two-element array whose elements both hold
    // the level below, so level 40 reaches 2^40 copies of 7.
    constexpr int kLevels = 40;
    CVariableList dag;
    SetReal(dag, kA, 0, 7);
    for (int level = 1; level <= kLevels; ++level) {
        const VMValue* below = &dag.Find(kA + level - 1)->value;
        dag.Set(kA + level, 0, below);
        dag.Set(kA + level, 1, &dag.Find(kA + level - 1)->value);
    }
    WholeConsole console;
    // The text must land between 64 KiB and 80 KiB: longer than a small limit, far short of the
    // full expansion, and cut off with "...".
    CVariableList::DebugText(&console, &dag.Find(kA + kLevels)->value);
    ASSERT_EQ(console.entries.size(), 1u);
    const std::string& text = console.entries[0];
    EXPECT_GT(text.size(), 64u * 1024u);
    EXPECT_LT(text.size(), 80u * 1024u);
    // The opening braces come from the outer levels; "{ { 7},   }" shows the walk reached the
    // bottom before stopping.
    EXPECT_EQ(text.compare(0, 12, "{ { { { { { "), 0);
    EXPECT_NE(text.find("{ { 7},   }"), std::string::npos);
    EXPECT_NE(text.find("..."), std::string::npos);

    WholeConsole all;
    // Dumping all 41 variables gives one entry each, every one under the same limit.
    dag.DebugDump(&all);
    EXPECT_EQ(all.entries.size(), (size_t)kLevels + 1);
    for (const std::string& entry : all.entries) EXPECT_LT(entry.size(), 80u * 1024u);
}

}  // namespace
