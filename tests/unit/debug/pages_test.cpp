// Replies that read and change the game's data: pages of data structures,
// buffers and arrays, entry changes, instances, and requests that run past
// their length.
#include "DebugTest.h"

#include <algorithm>

#include "Buffer/Buffer_State.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/VariableList.h"
#include "Code/VariableNames.h"
#include "Debug/Debug_GameData.h"
#include "Debug/Debug_Handles.h"
#include "Object/Instance_Class.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSGrid.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSPriority.h"
#include "Support/Support_DSStack.h"
#include "support/FakeWorld.h"
#include "support/TestValues.h"

using namespace debugtest;

namespace {

// Each test starts and ends with the data-structure and buffer pools reset, so lists, grids and
// buffers made by one test do not carry over into the next.
class PagesTest : public DebugTest {
protected:
    void SetUp() override
    {
        DebugTest::SetUp();
        DS_Reset();
        Buffer_Reset();
    }
    void TearDown() override
    {
        DS_Reset();
        Buffer_Reset();
        DebugTest::TearDown();
    }

    // A list of n reals 0 .. n-1; its handle.
    static int ListOf(int n)
    {
        // The list is allocated here and handed to g_DSLists, whose returned handle is the only
        // name the tests use for it.
        auto* list = new CDS_List;
        for (int i = 0; i < n; ++i) {
            VMValue v = R(i);
            list->Add(&v);
        }
        return g_DSLists.Add(list);
    }

    // One page of command 12: "size n: entries" or "missing".
    std::string Page(u32 kind, int id, int first)
    {
        // The request holds one item: kind, id and first entry; the reply echoes the item count,
        // kind and id before the page itself.
        Reply r = Ask(eDbg_DSPages, Params().U32(1).U32(kind).U32((u32)id).S32(first));
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), kind);
        EXPECT_EQ(r.U32(), (u32)id);
        // A negative first entry is echoed as 0, so Page(…, -1) expects 0 in this word.
        EXPECT_EQ(r.U32(), (u32)(first < 0 ? 0 : first));
        std::string text;
        // Grid replies carry width, height and column count but no entry count, so cells are read
        // until the reply runs out; a width equal to kDebugMissing means no such grid.
        if (kind == eDS_Grid) {
            u32 w = r.U32();
            if (w == kDebugMissing) return "missing";
            u32 h = r.U32(), columns = r.U32();
            text = std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(columns) + ":";
            while (!r.Done()) text += " " + r.Value();
            return text;
        }
        // Non-grid replies give the total size, or kDebugMissing, and then the number of entries
        // on this page.
        u32 size = r.U32();
        if (size == kDebugMissing) return "missing";
        u32 n = r.U32();
        text = std::to_string(size) + " " + std::to_string(n) + ":";
        for (u32 i = 0; i < n; ++i) {
            text += " " + r.Value();
            // A map entry is a key followed by its value, shown here as key=value.
            if (kind == eDS_Map) text += "=" + r.Value();
            if (kind == eDS_Priority) text += "@" + Reply::Num([&] {
                        // A priority arrives as the raw 64 bits of a double; memcpy turns those
                        // bits back into a double without breaking aliasing rules.
                        u64 bits = r.U64();
                        double d;
                        std::memcpy(&d, &bits, 8);
                        return d;
                    }());
        }
        // Nothing may follow the last entry.
        EXPECT_TRUE(r.Done());
        return text;
    }
};

// Shortens a long page to its header, its first entry, " .." and its last entry, so that 120
// entries give "120 20: 0:100 .. 0:119"; a page with fewer than two entries after the colon, such
// as "120 0:", is returned unchanged.
std::string FirstAndLast(const std::string& page)
{
    size_t colon = page.find(':');
    size_t first = page.find(' ', colon + 1);
    size_t second = page.find(' ', first + 1);
    size_t last = page.rfind(' ');
    if (first == std::string::npos || second == std::string::npos) return page;
    return page.substr(0, second) + " .." + page.substr(last);
}

TEST_F(PagesTest, SequencePagesOfFiftyFromTheFirstEntry)
{
    int list = ListOf(120);
    // Entry 100 of 120 leaves 20 entries, fewer than the 50 a full page holds.
    EXPECT_EQ(FirstAndLast(Page(eDS_List, list, 100)), "120 20: 0:100 .. 0:119");
    // A first entry past the end still reports the size of 120 but sends no entries.
    EXPECT_EQ(Page(eDS_List, list, 130), "120 0:");
    // Pages hold at most 50 entries: 0 to 49.
    EXPECT_EQ(FirstAndLast(Page(eDS_List, list, 0)), "120 50: 0:0 .. 0:49");
    EXPECT_EQ(Page(eDS_List, list, -1), "120 0:");   // a negative first: the whole list only when small
    EXPECT_EQ(Page(eDS_List, ListOf(3), -5), "3 3: 0:0 0:1 0:2");
    // An unknown id and a negative id both come back as missing, not as an empty page.
    EXPECT_EQ(Page(eDS_List, 77, 0), "missing");
    EXPECT_EQ(Page(eDS_List, -1, 0), "missing");

    auto* stack = new CDS_Stack;
    auto* queue = new CDS_Queue;
    auto* priority = new CDS_Priority;
    auto* map = new CDS_Map;
    for (int i = 0; i < 4; ++i) {
        // Entry i holds the real i; priorities come out as 0.5, 10.5, 20.5 and 30.5, and map keys
        // as 100 to 103.
        VMValue v = R(i), p = R(10 * i + 0.5), k = R(100 + i);
        stack->Push(&v);
        queue->Enqueue(&v);
        priority->Add(&v, &p);
        map->Add(&k, &v);
    }
    queue->Dequeue();  // the head moves on
    // The stack from its top, the queue from its head.
    EXPECT_EQ(Page(eDS_Stack, g_DSStacks.Add(stack), 1), "4 3: 0:2 0:1 0:0");
    EXPECT_EQ(Page(eDS_Queue, g_DSQueues.Add(queue), 0), "3 3: 0:1 0:2 0:3");
    // First entry 2 gives the last two entries, each with the priority it was added with.
    EXPECT_EQ(Page(eDS_Priority, g_DSPriorities.Add(priority), 2), "4 2: 0:2@20.5 0:3@30.5");
    std::string pairs = Page(eDS_Map, g_DSMaps.Add(map), 0);
    // The order of map pairs is not checked; the test only requires that each key=value pair
    // appears once the header has been read.
    EXPECT_EQ(pairs.substr(0, 5), "4 4: ");
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(pairs.find("0:" + std::to_string(100 + i) + "=0:" + std::to_string(i)), std::string::npos);

    // An unknown kind writes its item header and nothing more.
    Reply r = Ask(eDbg_DSPages, Params().U32(1).U32(9).U32(0).S32(0));
    // The 16 bytes are the four 32-bit header words: count, kind, id and first.
    EXPECT_EQ(r.Bytes().size(), 16u);
}

TEST_F(PagesTest, GridPagesAreColumns)
{
    int grid = DSGrid_Create(30, 20);
    VMValue corner = S("corner");
    DSGrid_SetCell(grid, 3, 19, &corner);
    // The page below still reads "corner" after this free, so the grid holds its own copy of the
    // string.
    Value_Free(&corner);
    EXPECT_EQ(Page(eDS_Grid, grid, -1), "30x20 0:");  // 600 cells: more than a whole page
    // A non-negative first picks one column: column 3 has 20 cells, so the page holds 20
    // separating spaces plus the space after "30x20", 21 in all, and its last cell is row 19.
    std::string column = Page(eDS_Grid, grid, 3);
    EXPECT_EQ(column.substr(0, 8), "30x20 1:");
    EXPECT_EQ(column.substr(column.rfind(' ') + 1), "1:corner");
    EXPECT_EQ(std::count(column.begin(), column.end(), ' '), 21);
    // Column 30 lies outside a grid 30 wide, yet the header still reports one column.
    EXPECT_EQ(Page(eDS_Grid, grid, 30), "30x20 1:");  // a column outside: no cells
    int small = DSGrid_Create(4, 3);
    // The 4x3 grid fits on one page, so a negative first returns all 4 columns: 12 cells, each
    // with a space before it, plus the header space, 13 spaces in all.
    std::string whole = Page(eDS_Grid, small, -2);
    EXPECT_EQ(whole.substr(0, 8), "4x3 4: 0");
    EXPECT_EQ(std::count(whole.begin(), whole.end(), ' '), 1 + 12);
    EXPECT_EQ(Page(eDS_Grid, 55, 0), "missing");
}

TEST_F(PagesTest, BufferPagesOfAKilobyte)
{
    int buffer = Buffer_Create(3000, 0, 1);
    // Byte 2048 is marked so that a page starting at 2048 can be recognised by its first byte.
    Buffer_Get(buffer)->Data()[2048] = 77;
    Buffer_Get(buffer)->Seek(0, 100);
    struct Case {
        u32 page;
        u32 start, n;
    } cases[] = {{5, 2048, 952}, {0, 0, 1024}, {1, 1024, 1024}, {2, 2048, 952}, {0xFFFFFFFF, 2048, 952}};
    for (const Case& c : cases) {
        Reply r = Ask(eDbg_BufferPages, Params().S32(1).S32(buffer).U32(c.page));
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), (u32)buffer);
        EXPECT_EQ(r.U32(), 3000u);
        r.U32();                    // kind
        EXPECT_EQ(r.U32(), 1u);     // alignment
        EXPECT_EQ(r.U32(), 100u);   // position
        EXPECT_EQ(r.U32(), c.start) << c.page;
        EXPECT_EQ(r.U32(), c.n) << c.page;
        // The rest of the reply is exactly the page bytes.
        EXPECT_EQ(r.Left(), c.n);
        if (c.start == 2048) {
            // Bytes().size() - Left() is the read offset, so this reads the first byte of the
            // page.
            EXPECT_EQ(r.Bytes()[r.Bytes().size() - r.Left()], 77);
        }
    }
    // Two items, buffer 99 and buffer -1: each comes back as its id, with -1 sent as 0xFFFFFFFF,
    // followed by kDebugMissing and nothing else.
    Reply r = Ask(eDbg_BufferPages, Params().S32(2).S32(99).U32(0).S32(-1).U32(0));
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 99u);
    EXPECT_EQ(r.U32(), kDebugMissing);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(r.U32(), kDebugMissing);
    EXPECT_TRUE(r.Done());
}

TEST_F(PagesTest, ArrayPagesFollowOnlyLiveHandles)
{
    VMValue array{};
    for (int row = 0; row < 25; ++row) {
        VMValue v = R(row);
        // Only element 1 of each row is set; element 0 still reads as the real 0 on the pages
        // below.
        Array_SetElement(&array, &v, row * ARRAY_ROW_STRIDE + 1);
    }
    DebugHandle_Start();
    DebugWriter w;
    DebugDump_WriteRValue(w, array);
    u64 handle;
    // The value record starts with one 4-byte word, and the array handle follows it at offset 4.
    std::memcpy(&handle, w.Data() + 4, 8);
    EXPECT_NE(handle, (u64)(uintptr_t)array.arr) << "a handle, not the address";

    // After the echoed count and handle, the reply gives the total rows, the first row sent and
    // the number of rows sent; each row then gives its length followed by that many values.
    auto page = [&](u64 h, s32 first) {
        Reply r = Ask(eDbg_ArrayPages, Params().U32(1).U64(h).S32(first));
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U64(), h);
        u32 rows = r.U32(), from = r.U32(), n = r.U32();
        std::string text = std::to_string(rows) + " rows, from " + std::to_string(from);
        text += ", " + std::to_string(n) + ":";
        for (u32 i = 0; i < n; ++i) {
            u32 length = r.U32();
            std::string row;
            for (u32 k = 0; k < length; ++k) row += (k ? "," : "") + r.Value();
            text += " [" + row + "]";
        }
        EXPECT_TRUE(r.Done());
        return text;
    };
    // Row 20 of 25 leaves five rows, each holding 0 and its row number.
    EXPECT_EQ(page(handle, 20), "25 rows, from 20, 5: [0:0,0:20] [0:0,0:21] [0:0,0:22] [0:0,0:23] [0:0,0:24]");
    // For arrays a negative first sends no rows and is echoed as 0.
    EXPECT_EQ(page(handle, -1), "25 rows, from 0, 0:");
    EXPECT_EQ(page(handle, 40), "25 rows, from 40, 0:");
    // An unknown handle reports zero rows instead of a missing marker.
    EXPECT_EQ(page(handle + 1000, 0), "0 rows, from 0, 0:");
    Value_Free(&array);
    EXPECT_EQ(page(handle, 0), "0 rows, from 0, 0:");  // freed: the handle names nothing
}

TEST_F(PagesTest, EntryChanges)
{
    int list = ListOf(3);
    auto* stack = new CDS_Stack;
    auto* queue = new CDS_Queue;
    auto* priority = new CDS_Priority;
    auto* map = new CDS_Map;
    for (int i = 0; i < 3; ++i) {
        VMValue v = R(i);
        stack->Push(&v);
        queue->Enqueue(&v);
        priority->Add(&v, &v);
        map->Add(&v, &v);
    }
    int s = g_DSStacks.Add(stack), q = g_DSQueues.Add(queue), p = g_DSPriorities.Add(priority),
        m = g_DSMaps.Add(map), g = DSGrid_Create(4, 3);
    // After kind, id and the two indices comes either kDebugChangeString and a string, or a zero
    // word and a 64-bit real; the reply is a single word, 1 when the entry changed and 0
    // otherwise.
    auto change = [&](u32 kind, int id, u32 index, u32 index2, const char* text, double real) {
        Params params;
        params.U32(kind).U32((u32)id).U32(index).U32(index2);
        if (text != nullptr) params.U32(kDebugChangeString).String(text);
        else params.U32(0).F64(real);
        Reply r = Ask(eDbg_ChangeEntry, params);
        u32 answer = r.U32();
        EXPECT_TRUE(r.Done());
        return answer;
    };
    EXPECT_EQ(change(eDS_List, list, 1, 0, "one", 0), 1u);
    EXPECT_STREQ(g_DSLists.Get(list)->Get(1)->str, "one");
    // Stack index 0 counts from the top, which is storage slot 2 of three entries.
    EXPECT_EQ(change(eDS_Stack, s, 0, 0, nullptr, 9), 1u);  // from the top
    EXPECT_EQ(stack->At(2)->real, 9);
    EXPECT_EQ(change(eDS_Queue, q, 1, 0, nullptr, 8), 1u);
    EXPECT_EQ(queue->At(1)->real, 8);
    EXPECT_EQ(change(eDS_Priority, p, 2, 0, nullptr, 7), 1u);
    EXPECT_EQ(priority->ValueAt(2)->real, 7);
    EXPECT_EQ(priority->PriorityAt(2)->real, 2);  // the priority stays
    EXPECT_EQ(change(eDS_Map, m, 0, 0, nullptr, 6), 1u);
    EXPECT_EQ(map->PairAt(0)->value.real, 6);
    // For grids, index is the column and index2 is the row: column 3, row 2 of a 4x3 grid.
    EXPECT_EQ(change(eDS_Grid, g, 3, 2, "cell", 0), 1u);
    EXPECT_STREQ(g_DSGrids.Get(g)->Cell(3, 2)->str, "cell");

    // Nothing that does not exist changes.
    EXPECT_EQ(change(eDS_List, list, 3, 0, nullptr, 1), 0u);
    EXPECT_EQ(change(eDS_Stack, s, 3, 0, nullptr, 1), 0u);
    EXPECT_EQ(change(eDS_Map, m, 5, 0, nullptr, 1), 0u);
    EXPECT_EQ(change(eDS_Grid, g, 4, 0, nullptr, 1), 0u);
    EXPECT_EQ(change(eDS_Grid, g, 0, 3, nullptr, 1), 0u);
    EXPECT_EQ(change(eDS_List, 40, 0, 0, nullptr, 1), 0u);
    EXPECT_EQ(change(6, list, 0, 0, nullptr, 1), 0u);
    // A string without text.
    Reply r = Ask(eDbg_ChangeEntry, Params().U32(eDS_List).U32((u32)list).U32(0).U32(0).U32(kDebugChangeString).U32(0));
    // A zero-length string is refused, and entry 0 keeps its real 0.
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(g_DSLists.Get(list)->Get(0)->real, 0);
}

// Every read command cut short: no reply, a line, and the connection served
// on.
TEST_F(PagesTest, RequestsThatRunPastTheirLengthAreIgnored)
{
    int list = ListOf(2);
    struct Case {
        u32 command;
        Params params;
    } cases[] = {
        {eDbg_State, Params().U32(1)},
        {eDbg_Instances, Params().U32(2).U32(100001)},
        {eDbg_Instances, Params().U32(0x40000000)},
        {eDbg_Watches, Params().U32(1).U32(1).String("x").U32(8).U32(0)},
        {eDbg_VMState, Params()},
        {eDbg_ArrayPages, Params().U32(1).U64(1)},
        {eDbg_DSPages, Params().U32(2).U32(0).U32(0).S32(0)},
        {eDbg_BufferPages, Params().S32(-1)},
        {eDbg_ChangeEntry, Params().U32(eDS_List).U32((u32)list).U32(0).U32(0).U32(kDebugChangeString).U32(50).U32(0)},
        {eDbg_ChangeEntry, Params().U32(eDS_List).U32((u32)list).U32(0).U32(0).U32(0).U32(0)},
        {eDbg_Images, Params().S32(3).U32(0).U32(0)},
        {eDbg_Batch, Params().S32(2).S32(eDbg_Instances).U32(0)},
        {eDbg_Batch, Params().S32(1).S32(eDbg_ChangeEntry).U32(eDS_List).U32((u32)list).U32(0).U32(0).U32(0).U32(0)},
        {eDbg_Step, Params()},
        {eDbg_Breakpoints, Params().U32(1).U64(1)},
    };
    for (const Case& c : cases) {
        // Exchange gives no reply for a cut request, and the console shows exactly one line naming
        // the command.
        std::string log =
            VMHarness::CaptureConsole([&] { EXPECT_EQ(Exchange(Request(c.command, c.params)).first, 0u); });
        EXPECT_EQ(log, "Debugger: ignored a malformed request (command " + std::to_string(c.command) + ")\n")
            << c.command;
    }
    // The changes of the cut batch and entry never happened.
    EXPECT_EQ(g_DSLists.Get(list)->Get(0)->real, 0);
    // A ping answered after all the cut requests shows the connection is still served.
    EXPECT_EQ(Ask(eDbg_Ping).U32(), kDebugPingBody);
}

// Before the graphics layer starts nothing can be read.
TEST_F(PagesTest, ImagesNeedTheGraphicsLayer)
{
    Reply r = Ask(eDbg_Images, Params().S32(2).U32(0).U32(1).U32(0).U32(0));
    EXPECT_EQ(r.U32(), 2u);
    // Each of the two items comes back as -1 and nothing more.
    EXPECT_EQ(r.S32(), -1);
    EXPECT_EQ(r.S32(), -1);
    EXPECT_TRUE(r.Done());
}

TEST_F(PagesTest, InstancesByIdAndTheBatch)
{
    FakeWorld world;
    world.AddObject(3, "obj");
    CInstance* inst = world.AddInstance(3);
    inst->x = 12;
    inst->y = 34;
    int hp = Variable_FindOrAddId("hp");
    VMValue seven = R(7);
    inst->variables->Set(hp, ARRAY_WHOLE, &seven);

    // Three ids are asked for: the instance, 4 and 0xFFFFFFFF. Each comes back as its id and a
    // found count of 1 or 0, and only a found instance is followed by its record.
    Reply r = Ask(eDbg_Instances, Params().U32(3).U32((u32)inst->id).U32(4).U32(0xFFFFFFFF));
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U32(), (u32)inst->id);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), (u32)inst->id);
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.F32(), 12.0f);
    EXPECT_EQ(r.F32(), 34.0f);
    // The fixed part of the record is 79 words; id, object, x and y have been read, so 75 words
    // remain.
    r.Skip((79 - 4) * 4);  // the rest of the fixed fields
    EXPECT_EQ(r.U32(), 1u);  // one variable
    EXPECT_EQ(r.U32(), (u32)hp);
    EXPECT_EQ(r.Value(), "0:7");
    // Ids 4 and 0xFFFFFFFF are not found, so each carries a count of 0 and no record.
    EXPECT_EQ(r.U32(), 4u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_TRUE(r.Done());

    // {1, 7, 10} in one reply, each body after its command; 3 adds its word.
    r = Ask(eDbg_Batch, Params().S32(4).S32(eDbg_State).U32(5).S32(0).S32(eDbg_Instances).U32(0)
                            .S32(eDbg_VMState).S32(eVMState_RoomInstances).S32(eDbg_Pause));
    EXPECT_EQ(r.U32(), 4u);
    EXPECT_EQ(r.U32(), (u32)eDbg_State);
    EXPECT_EQ(r.U32(), 0u);  // running
    EXPECT_EQ(r.U32(), 5u);  // the echo
    r.Skip(4 + 4 + 8);
    EXPECT_EQ(r.String(), "");
    EXPECT_EQ(r.S32(), 0);  // no profiler
    EXPECT_EQ(r.U32(), (u32)eDbg_Instances);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), (u32)eDbg_VMState);
    EXPECT_EQ(r.U32(), 0u);  // running
    EXPECT_EQ(r.U32(), 0u);  // globals without entries
    r.Skip(6 * 4);
    EXPECT_EQ(r.U32(), 1u);  // room instances
    EXPECT_EQ(r.U32(), (u32)inst->id);
    EXPECT_EQ(r.U32(), 3u);
    // Pause is echoed inside the batch with no body.
    EXPECT_EQ(r.U32(), (u32)eDbg_Pause);
    EXPECT_TRUE(r.Done());
    EXPECT_FALSE(Debugger_IsPaused()) << "a pause inside a batch does nothing";
}

}  // namespace
