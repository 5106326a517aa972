// CreateDsMap and the native container entry points: the maps of
// asynchronous events, slot order, first-key-wins, and the checked entry
// points' reports.
#include "AsyncTest.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSStack.h"

namespace asynctest {
namespace {

using DSNative = AsyncTest;

TEST_F(DSNative, CreateDsMapBuildsTheEventMap)
{
    struct Case {
        std::vector<DsMapEntry> entries;
        const char* want;
    } cases[] = {
        {{{"a", 1.0, nullptr}, {"b", 0.0, "x"}}, "a=1 b='x'"},
        {{{"a", 1.0, nullptr}, {"a", 2.0, nullptr}}, "a=1"},  // the first value of a key stays
        {{{"t", 5.0, ""}}, "t=''"},                           // a text, even empty, wins over the real
        {{}, ""},
    };
    for (const Case& c : cases) {
        int h = CreateDsMap((int)c.entries.size(), c.entries.data());
        EXPECT_EQ(MapText(h), c.want);
        DSMap_Destroy(h);
    }
    // A map without a key text still takes its pair.
    int h = CreateDsMap({{nullptr, 3, nullptr}});
    EXPECT_EQ(g_DSMaps.Get(h)->Size(), 1);
}

TEST_F(DSNative, CreateDsMapTakesTheFirstFreeSlot)
{
    int a = DSMap_CreateC(), b = DSMap_CreateC(), c = DSMap_CreateC();
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{0, 1, 2}));
    DSMap_DestroyC(b);
    EXPECT_EQ(CreateDsMap({{"k", 1, nullptr}}), 1);
    EXPECT_EQ(CreateDsMap({}), 3);
}

TEST_F(DSNative, GetReadsUpToTheTableCapacity)
{
    int h = DSMap_CreateC();
    ASSERT_EQ(g_DSMaps.count, 1);
    ASSERT_GT(g_DSMaps.capacity, 1);
    EXPECT_EQ(DSMap_Get(h), g_DSMaps.Get(h));
    EXPECT_EQ(DSMap_Get(1), nullptr);  // between the count and the capacity
    EXPECT_EQ(DSMap_Get(g_DSMaps.capacity), nullptr);
    EXPECT_EQ(DSMap_Get(-1), nullptr);
}

TEST_F(DSNative, MapEntryPointsAddClearAndDestroy)
{
    int m = DSMap_CreateC();
    DSMap_AddRealC(m, "n", 7);
    DSMap_AddStringC(m, "s", "text");
    DSMap_AddRealC(m, "n", 8);  // an existing key keeps its value
    EXPECT_TRUE(DSMap_AddRealByIndex(m, "r", 0.5));
    EXPECT_FALSE(DSMap_AddStringByIndex(m, "r", "again"));
    EXPECT_EQ(MapText(m), "n=7 r=0.5 s='text'");
    EXPECT_EQ(Error_LastMessage(), "");

    // Clearing destroys what the map owns through marks.
    int inner = DSList_CreateC();
    VMValue key = S("list"), owned = R(inner);
    owned.kind |= DS_MARK_LIST;
    g_DSMaps.Get(m)->Add(&key, &owned);
    Value_Free(&key);
    DSMap_ClearC(m);
    EXPECT_EQ(MapText(m), "");
    EXPECT_EQ(g_DSLists.Get(inner), nullptr);

    DSMap_DestroyC(m);
    EXPECT_EQ(g_DSMaps.Get(m), nullptr);
    DSMap_DestroyC(m);  // a free slot inside the table is ignored
    EXPECT_EQ(Error_LastMessage(), "");
}

TEST_F(DSNative, CheckedEntryPointsReportBadHandles)
{
    int m = DSMap_CreateC();
    int l = DSList_CreateC();
    int q = DSQueue_CreateC();
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"DSMap_AddRealC", [] { DSMap_AddRealC(5, "k", 1); }},
        {"DSMap_AddStringC", [] { DSMap_AddStringC(-1, "k", "v"); }},
        {"DSMap_ClearC", [] { DSMap_ClearC(9); }},
        {"DSMap_DestroyC", [] { DSMap_DestroyC(40); }},
        {"DSList_AddRealC", [] { DSList_AddRealC(3, 1); }},
        {"DSList_AddStringC", [] { DSList_AddStringC(3, "v"); }},
        {"DSQueue_EnqueueC", [] { DSQueue_EnqueueC(4, {{1, nullptr}}); }},
        {"DSQueue_SizeC", [] { EXPECT_EQ(DSQueue_SizeC(4), 0); }},
        {"DSQueue_ClearC", [] { DSQueue_ClearC(4); }},
    };
    for (const auto& [name, call] : calls) {
        Error_Reset();
        call();
        EXPECT_EQ(Error_LastMessage(), "Data structure with index does not exist.") << name;
    }
    // Negative queue handles do nothing and report nothing.
    Error_Reset();
    DSQueue_EnqueueC(-1, {{1, nullptr}});
    VMValue out = R(9);
    DSQueue_DequeueC(-1, &out);
    DSQueue_ClearC(-1);
    EXPECT_EQ(DSQueue_SizeC(-1), 0);
    EXPECT_EQ(Error_LastMessage(), "");
    EXPECT_EQ(out.real, 9);
    // Nothing changed.
    EXPECT_EQ(MapText(m), "");
    EXPECT_EQ(g_DSLists.Get(l)->Size(), 0);
    EXPECT_EQ(DSQueue_SizeC(q), 0);
}

TEST_F(DSNative, ListAndQueueEntryPoints)
{
    int l = DSList_CreateC();
    DSList_AddRealC(l, 4);
    DSList_AddStringC(l, "four");
    CDS_List* list = g_DSLists.Get(l);
    ASSERT_EQ(list->Size(), 2);
    EXPECT_EQ(VMHarness::ValueText(*list->Get(0)), "4");
    EXPECT_EQ(VMHarness::ValueText(*list->Get(1)), "four");

    int q = DSQueue_CreateC();
    DSQueue_EnqueueC(q, {{1.5, nullptr}, {0, "two"}});
    EXPECT_EQ(DSQueue_SizeC(q), 2);
    VMValue out{};
    DSQueue_DequeueC(q, &out);
    EXPECT_EQ(VMHarness::ValueText(out), "1.50");
    DSQueue_DequeueC(q, &out);
    EXPECT_EQ(VMHarness::ValueText(out), "two");
    Value_Free(&out);
    DSQueue_EnqueueC(q, {{3, nullptr}});
    DSQueue_ClearC(q);
    EXPECT_EQ(DSQueue_SizeC(q), 0);
}

}  // namespace
}  // namespace asynctest
