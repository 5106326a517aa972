// Handle tables, ds_exists and the grid's cell operation.
#include <string>

#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSPriority.h"
#include "Support/Support_DSStack.h"
#include "unit/ds/DSTest.h"

namespace {

using HandleTest = DSTest;

// Each kind has its own handle table, so 0 can name a map and a list at once. Capacity starts at
// 16 and doubles: two live maps plus fifteen more make 17, so it reaches 32.
TEST_F(HandleTest, FreedSlotsAreReusedAndKindsAreSeparate)
{
    EXPECT_FALSE(DS_Exists(0, DS_TYPE_MAP));
    int m = g_DSMaps.Add(new CDS_Map());
    EXPECT_EQ(m, 0);
    EXPECT_TRUE(DS_Exists(0, DS_TYPE_MAP));
    EXPECT_FALSE(DS_Exists(0, DS_TYPE_LIST));
    EXPECT_EQ(g_DSLists.Add(new CDS_List()), 0);  // same number, other table
    EXPECT_EQ(g_DSMaps.Add(new CDS_Map()), 1);
    EXPECT_TRUE(DSMap_Destroy(0));
    EXPECT_FALSE(DS_Exists(0, DS_TYPE_MAP));
    // Destroying a handle that is already free reports false.
    EXPECT_FALSE(DSMap_Destroy(0));
    EXPECT_EQ(g_DSMaps.Add(new CDS_Map()), 0);
    EXPECT_EQ(g_DSMaps.count, 2);
    EXPECT_EQ(g_DSMaps.capacity, 16);
    for (int i = 0; i < 15; ++i) g_DSMaps.Add(new CDS_Map());
    EXPECT_EQ(g_DSMaps.capacity, 32);
}

// New handles take the lowest freed slot first, however the slots were
// freed, and a table that fills up keeps its handles.
TEST_F(HandleTest, TheLowestFreedSlotComesFirst)
{
    const int n = 5000;
    for (int i = 0; i < n; ++i) ASSERT_EQ(g_DSLists.Add(new CDS_List()), i);
    for (int h : {4000, 7, 4999, 7, 1234, 0}) delete g_DSLists.Take(h);  // 7 twice: freed once
    // Freed slots come back in ascending order, 0, 7, 1234, 4000, 4999, whatever order they were
    // freed in. Only then does Add append, at 5000 and 5001.
    for (int expect : {0, 7, 1234, 4000, 4999, n, n + 1}) EXPECT_EQ(g_DSLists.Add(new CDS_List()), expect);
    EXPECT_TRUE(DSList_Destroy(3));
    EXPECT_EQ(g_DSLists.Add(new CDS_List()), 3);
    // count covers the slots up to the highest one in use: 5000 plus the two appended give 5002.
    EXPECT_EQ(g_DSLists.count, n + 2);
    DS_Reset();
    EXPECT_EQ(g_DSLists.Add(new CDS_List()), 0);
}

TEST_F(HandleTest, ExistsAcrossKinds)
{
    g_DSStacks.Add(new CDS_Stack());
    g_DSQueues.Add(new CDS_Queue());
    g_DSPriorities.Add(new CDS_Priority());
    EXPECT_TRUE(DS_Exists(0, DS_TYPE_STACK));
    EXPECT_TRUE(DS_Exists(0, DS_TYPE_QUEUE));
    EXPECT_TRUE(DS_Exists(0, DS_TYPE_PRIORITY));
    EXPECT_FALSE(DS_Exists(0, DS_TYPE_GRID));
    // A kind outside the known ones and a negative handle both report false.
    EXPECT_FALSE(DS_Exists(0, 7));
    EXPECT_FALSE(DS_Exists(-1, DS_TYPE_STACK));
    delete g_DSQueues.Take(0);
    EXPECT_FALSE(DS_Exists(0, DS_TYPE_QUEUE));
    int count = 0;
    // The pool is the stack table's item array, so its element 0 is the pointer Get(0) returns,
    // and count gives its length.
    EXPECT_EQ(DSStack_GetPool(&count)[0], g_DSStacks.Get(0));
    EXPECT_EQ(count, 1);
}

TEST_F(HandleTest, CellOperation)
{
    Val cell(2), five(5), ab("ab"), cd("cd");
    // Operation 2 adds reals, 2 + 5 = 7, and operation 3 multiplies, 7 * 5 = 35. Operation 1, at
    // the end, sets the cell.
    DSValue_Op(2, cell.p(), five.p());
    EXPECT_EQ(cell->real, 7);
    DSValue_Op(3, cell.p(), five.p());
    EXPECT_EQ(cell->real, 35);
    DSValue_Op(2, cell.p(), ab.p());  // mismatched kinds: set
    EXPECT_EQ(TextOf(cell.p()), "ab");
    Val text("cd");
    DSValue_Op(2, text.p(), ab.p());
    EXPECT_EQ(TextOf(text.p()), "cdab");
    DSValue_Op(3, text.p(), five.p());
    EXPECT_EQ(TextOf(text.p()), "cdab");
    std::string longText(1000, 'x');
    Val big(longText.c_str());
    // Appending the 1000-character text to itself stops at 1023 characters rather than 2000.
    DSValue_Op(2, big.p(), big.p());
    EXPECT_EQ(TextOf(big.p()).size(), 1023u);
    DSValue_Op(1, big.p(), five.p());
    EXPECT_EQ(big->real, 5);
}

}  // namespace
