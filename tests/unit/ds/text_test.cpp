// Container texts of the older form (every value a kind word, a real and a
// string): what reads writes the current form, and that text reads back the
// same with the legacy flag and without it; the older form itself reads as
// it always did.
#include <functional>
#include <string>
#include <vector>

#include "Support/Support_DSGrid.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSPriority.h"
#include "Support/Support_DSStack.h"
#include "unit/ds/DSTest.h"

namespace {

using ContainerTextTest = DSTest;

// One container of a kind behind one face: read a text, write its text.
struct Container {
    std::function<bool(const char*, bool)> read;
    std::function<std::string()> write;
};

// A new container in its kind's handle table (emptied after each test).
template <class T>
Container Of(DSHandleTable<T>* table, T* ds)
{
    table->Add(ds);
    return {[ds](const char* text, bool legacy) { return ds->ReadFromString(text, legacy); },
            [ds] {
                char* text = nullptr;
                ds->WriteToString(&text);
                return Take(text);
            }};
}

// A value of the older form.
HexText& Legacy(HexText& h, s32 kind, double real, const char* text)
{
    return h.Int(kind).RawReal(real).RawStr(text);
}

TEST_F(ContainerTextTest, OlderTextsWriteTextsThatReadBackWithTheFlagOrWithout)
{
    struct Case {
        const char* name;
        std::function<Container()> make;
        std::function<std::string()> text;
        const char* written;  // what the container writes once read (a prefix)
    };
    auto stack = [] { return Of(&g_DSStacks, new CDS_Stack); };
    auto list = [] { return Of(&g_DSLists, new CDS_List); };
    const std::vector<Case> cases = {
        {"a stack of reals", stack,
         [] {
             HexText h;
             h.Int(101).Int(2);
             Legacy(h, VALUE_REAL, 1.5, nullptr);
             Legacy(h, VALUE_REAL, -3, "ignored");
             return h.Text();
         },
         "65000000020000000000000000000000"},
        {"a stack of texts, one empty", stack,
         [] {
             HexText h;
             h.Int(101).Int(3);
             Legacy(h, VALUE_STRING, 0, "ab");
             Legacy(h, VALUE_STRING, 7, nullptr);
             Legacy(h, VALUE_STRING, 0, "a longer text of words");
             return h.Text();
         },
         "650000000300000001000000020000006162"},
        {"a stack of other kind words, read as reals", stack,
         [] {
             HexText h;
             h.Int(101).Int(3);
             Legacy(h, VALUE_INT64, 6, nullptr);
             Legacy(h, VALUE_ARRAY, 2, "x");
             Legacy(h, (s32)(VALUE_REAL | DS_MARK_MAP), 4, nullptr);
             return h.Text();
         },
         "6500000003000000000000000000000000001840000000000000000000000040"},
        {"a list of texts and reals", list,
         [] {
             HexText h;
             h.Int(301).Int(2);
             Legacy(h, VALUE_STRING, 0, "word");
             Legacy(h, VALUE_REAL, 0.25, "");
             return h.Text();
         },
         "2D010000020000000100000004000000776F7264"},
        {"a queue with a value dequeued", [] { return Of(&g_DSQueues, new CDS_Queue); },
         [] {
             HexText h;
             h.Int(201).Int(3).Int(1).Int(4);
             for (int i = 0; i < 4; ++i) Legacy(h, i % 2 ? VALUE_STRING : VALUE_REAL, i, "q");
             return h.Text();
         },
         "C9000000030000000100000004000000"},
        {"a priority queue", [] { return Of(&g_DSPriorities, new CDS_Priority); },
         [] {
             HexText h;
             h.Int(501).Int(2);
             Legacy(h, VALUE_REAL, 5, nullptr);
             Legacy(h, VALUE_REAL, 1, nullptr);
             Legacy(h, VALUE_STRING, 0, "five");
             Legacy(h, VALUE_STRING, 0, "one");
             return h.Text();
         },
         "F50100000200000000000000000000000000144000000000000000000000F03F"},
        {"a grid", [] { return Of(&g_DSGrids, new CDS_Grid(1, 1)); },
         [] {
             HexText h;
             h.Int(601).Int(2).Int(1);
             Legacy(h, VALUE_REAL, 7, "");
             Legacy(h, VALUE_STRING, 0, "w");
             return h.Text();
         },
         "590200000200000001000000000000000000000000001C40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string older = c.text();
        Container first = c.make();
        ASSERT_TRUE(first.read(older.c_str(), true));
        std::string written = first.write();
        EXPECT_EQ(written.substr(0, std::string(c.written).size()), c.written);
        for (bool legacy : {true, false}) {
            Container back = c.make();
            ASSERT_TRUE(back.read(written.c_str(), legacy)) << "legacy " << legacy;
            EXPECT_EQ(back.write(), written) << "legacy " << legacy;
        }
        // Bytes after the older text's values: still read as the older form.
        Container trailing = c.make();
        ASSERT_TRUE(trailing.read((older + "00000000").c_str(), true));
        EXPECT_EQ(trailing.write(), written);
    }
}

}  // namespace
