// CRoom on its own: the depth order of the active list, deferred depth and
// activation changes, removal of marked instances, copies, tiles and tile
// layers, the room table and the stored descriptions of templates.
#include <cstring>
#include <string>

#include "GameTest.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"

namespace gametest {
namespace {

class RoomTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        g_Object.instanceIdCounter = 100000;
        g_Room.tileIdCounter = 1000;
        for (int i = 0; i < 3; ++i) Object_Insert(new CObject(i));
        room = new CRoom;
        g_Room.current = room;
    }

    // An instance of object 0 at x = tag, with the depth given.
    CInstance* Add(float depth, int tag)
    {
        CInstance* inst = room->AddInstance(0, (float)tag, 0);
        inst->depth = depth;
        room->UnlinkActive(inst);
        room->InsertActive(inst);
        return inst;
    }

    std::string Order() const
    {
        std::string s;
        for (CInstance* i = room->activeHead; i != nullptr; i = i->next) s += std::to_string((int)i->x) + " ";
        return s;
    }

    // The deferred depth pass: each queued active instance in queue order.
    void ApplyDepthChanges()
    {
        for (int k = 0; k < g_Object.pendingDepthChanges.count; ++k) {
            CInstance* inst = g_Object.pendingDepthChanges.items[k];
            if (inst->deactivated) continue;
            room->UnlinkActive(inst);
            room->InsertActive(inst);
        }
        g_Object.pendingDepthChanges.Clear();
    }

    CRoom* room = nullptr;
};

TEST_F(RoomTest, DepthInsertionKeepsEqualDepthsInInsertionOrder)
{
    Add(0, 1);
    Add(0, 2);
    Add(0, 3);
    EXPECT_EQ(Order(), "1 2 3 ");
    EXPECT_EQ(room->activeTail->x, 3.0f);  // drawn first

    TearDown();
    SetUp();
    Add(-5, 1);
    Add(10, 2);
    Add(20, 3);
    Add(10, 4);
    EXPECT_EQ(Order(), "1 2 4 3 ");
    EXPECT_EQ(room->activeCount, 4);

    // Two depth changes in one step are re-inserted in the order they were
    // set; a change back to the same depth queues nothing.
    CInstance* first = room->activeHead;
    CInstance* third = room->activeTail;
    third->SetDepth(-10);
    first->SetDepth(-10);
    room->activeHead->next->SetDepth(10);
    EXPECT_EQ(g_Object.pendingDepthChanges.count, 2);
    ApplyDepthChanges();
    EXPECT_EQ(Order(), "3 1 2 4 ");
}

TEST_F(RoomTest, RemoveMarkedFreesDeletedInstancesEverywhere)
{
    CInstance* a = Add(0, 1);
    CInstance* b = Add(0, 2);
    Add(0, 3);
    int bId = b->id;
    b->SetDepth(5);
    g_Object.pendingObjectChanges.AddOnce(b);
    b->deleted = true;
    a->deleted = true;
    EXPECT_EQ(Object_Data(0)->instances.count, 3);
    room->RemoveMarked();
    EXPECT_EQ(Order(), "3 ");
    EXPECT_EQ(Instance_Find(bId), nullptr);
    EXPECT_EQ(g_Object.idMap.Count(), 1);
    EXPECT_EQ(g_Object.pendingDepthChanges.count, 0);
    EXPECT_EQ(g_Object.pendingObjectChanges.count, 0);
    EXPECT_EQ(Object_Data(0)->instances.count, 1);
    EXPECT_EQ(Object_Data(0)->descendants.count, 1);
}

TEST_F(RoomTest, ActivationMovesInstancesBetweenTheLists)
{
    CInstance* a = Add(0, 1);
    Add(5, 2);
    CInstance* c = Add(10, 3);
    a->deactivated = true;
    c->deactivated = true;
    room->UpdateActivation();
    EXPECT_EQ(Order(), "2 ");
    EXPECT_EQ(room->deactivatedCount, 2);
    EXPECT_EQ(room->deactivatedHead, a);
    EXPECT_EQ(Object_Data(0)->instances.count, 1);
    EXPECT_EQ(Instance_Find(a->id), a);  // still in the id map
    a->deactivated = false;
    room->UpdateActivation();
    EXPECT_EQ(Order(), "1 2 ");
    EXPECT_EQ(room->deactivatedCount, 1);
    EXPECT_EQ(Object_Data(0)->instances.count, 2);
}

TEST_F(RoomTest, CopiesFromTemplates)
{
    // A null source leaves every default.
    CRoom copy;
    copy.caption = (char*)MEM_STRDUP("x");
    copy.CopyFrom(nullptr, true);
    EXPECT_EQ(copy.caption, nullptr);
    EXPECT_EQ(copy.width, 640);
    EXPECT_EQ(copy.height, 480);
    EXPECT_EQ(copy.speed, 30);
    EXPECT_EQ(copy.colour, 0xC0C0C0u);
    EXPECT_TRUE(copy.showColour);
    EXPECT_TRUE(copy.backgrounds[0].tileH);
    EXPECT_EQ(copy.views[7].portW, 640);
    EXPECT_EQ(copy.views[7].surface, -1);

    // A template made at run time with stored records: one instance record
    // without an object makes nothing.
    int index = Room_Add();
    CRoom* t = Room_Data(index);
    t->width = 100;
    int id1 = RoomData_AddInstance(t, 1, 10.9f, -3.7f);
    RoomData_AddInstance(t, -1, 0, 0);
    int id3 = RoomData_AddInstance(t, 2, 5, 5);
    int tile = RoomData_AddTile(t, 0, 1, 2, 3, 4, 50, 60, -7, 0x7FFFFFFF, 2, 3);
    EXPECT_EQ(id3, id1 + 2);
    EXPECT_EQ(tile, 1001);

    CRoom run;
    run.CopyFrom(t, true);
    EXPECT_EQ(run.width, 100);
    ASSERT_EQ(run.createdCount, 2);
    EXPECT_EQ(run.createdIds[0], id1);
    EXPECT_EQ(run.createdIds[1], id3);
    CInstance* i1 = Instance_Find(id1);
    ASSERT_NE(i1, nullptr);
    EXPECT_EQ(i1->x, 10.0f);
    EXPECT_EQ(i1->y, -3.0f);
    EXPECT_EQ(i1->imageBlend, 0xFFFFFFu);
    EXPECT_EQ(i1->imageAlpha, 1.0f);
    EXPECT_EQ(i1->objectIndex, 1);
    EXPECT_EQ(Object_Data(1)->instances.count, 1);
    ASSERT_EQ(run.tileCount, 1);
    EXPECT_EQ(run.tiles[0].id, 1001);
    EXPECT_EQ(run.tiles[0].x, 50.0f);
    EXPECT_EQ(run.tiles[0].depth, -7.0f);
    EXPECT_EQ(run.tiles[0].xscale, 2.0f);
    EXPECT_EQ(run.tiles[0].blend, 0xFFFFFFu);
    EXPECT_FLOAT_EQ(run.tiles[0].alpha, 127.0f / 255.0f);
    EXPECT_EQ(run.stored, t->stored);
    EXPECT_EQ(run.storedInstances, nullptr);  // not owned

    // Without instance creation a room that does not own its stored data
    // copies the run-time tiles and the live instances, ids included.
    run.tiles[0].x = 77;
    CRoom again;
    again.CopyFrom(&run, false);
    ASSERT_EQ(again.tileCount, 1);
    EXPECT_EQ(again.tiles[0].x, 77.0f);
    EXPECT_EQ(again.activeCount, 2);
    EXPECT_EQ(again.activeHead->id, run.activeHead->id);
    EXPECT_EQ(again.createdCount, 0);

    // room_instance_clear changes nothing; room_tile_clear empties the list.
    RoomData_ClearInstances(t);
    EXPECT_EQ(t->storedInstances->count, 3);
    RoomData_ClearTiles(t);
    EXPECT_EQ(t->storedTiles->count, 0);
}

TEST_F(RoomTest, AssignCopiesTheSourceWithoutLiveInstances)
{
    int a = Room_Add(), b = Room_Add();
    RoomData_AddInstance(Room_Data(a), 0, 1, 2);
    Room_Data(a)->width = 321;
    EXPECT_TRUE(Room_Assign(b, a));
    EXPECT_FALSE(Room_Assign(b, 9));
    EXPECT_FALSE(Room_Assign(9, a));
    CRoom* target = Room_Data(b);
    EXPECT_EQ(target->width, 321);
    EXPECT_EQ(target->activeCount, 0);
    EXPECT_EQ(Object_Data(0)->instances.count, 0);
    EXPECT_STREQ(Room_Name(b), "__newroom1");
    CRoom run;
    run.CopyFrom(target, true);
    EXPECT_EQ(run.activeCount, 1);
    EXPECT_EQ(run.activeHead->x, 1.0f);
    EXPECT_TRUE(Room_Assign(a, a));
    EXPECT_EQ(Room_Data(a)->width, 321);
}

TEST_F(RoomTest, RoomTableAndOrder)
{
    EXPECT_STREQ(Room_Name(-1), "<undefined>");
    EXPECT_EQ(Room_Data(0), nullptr);
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
    RoomTable_SetLength(3);
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_STREQ(Room_Name(1), "<undefined>");
    EXPECT_EQ(Room_Add(), 3);
    EXPECT_STREQ(Room_Name(3), "__newroom3");

    const int order[] = {2, 0, 1};
    Room_SetOrder(order, 3);
    EXPECT_EQ(Room_First(), 2);
    EXPECT_EQ(Room_Last(), 1);
    struct Case {
        int room, next, previous;
    } cases[] = {{2, 0, -1}, {0, 1, 2}, {1, -1, 0}, {3, -1, -1}, {-5, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
        EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
    }
    Room_SetOrder(order, 1);
    EXPECT_EQ(Room_Next(2), -1);
    EXPECT_EQ(Room_Previous(2), -1);
}

TEST_F(RoomTest, StoredRecordsMadeAtRunTime)
{
    int index = Room_Add();
    CRoom* t = Room_Data(index);
    EXPECT_EQ(t->storedInstances, nullptr);
    ASSERT_NE(t->storedTiles, nullptr);
    EXPECT_EQ(t->storedTiles->count, 0);
    s32 speed;
    std::memcpy(&speed, t->stored + 16, 4);
    EXPECT_EQ(speed, 30);

    int id = RoomData_AddInstance(t, 2, 10.9f, -3.7f);
    EXPECT_EQ(id, 100001);
    EXPECT_EQ(g_Object.instanceIdCounter, 100001);
    const u8* r = t->storedInstances->Records()[0];
    s32 fields[5];
    std::memcpy(fields, r, sizeof fields);
    EXPECT_EQ(fields[0], 10);
    EXPECT_EQ(fields[1], -3);
    EXPECT_EQ(fields[2], 2);
    EXPECT_EQ(fields[3], id);
    EXPECT_EQ(fields[4], -1);  // no creation code
    u32 colour;
    std::memcpy(&colour, r + 28, 4);
    EXPECT_EQ(colour, 0xFFFFFFFFu);

    // The duplicate gets its own copies of the records.
    int copy = Room_Duplicate(index);
    RoomData_AddInstance(t, 2, 0, 0);
    EXPECT_EQ(Room_Data(copy)->storedInstances->count, 1);
    EXPECT_EQ(t->storedInstances->count, 2);
    EXPECT_EQ(Room_Duplicate(99), -1);
}

// ---- Tiles -----------------------------------------------------------------------------

class TileTest : public RoomTest {
protected:
    int AddTile(float x, float y, float depth, int w = 16, int h = 16)
    {
        RoomTile t;
        t.x = x;
        t.y = y;
        t.depth = depth;
        t.width = w;
        t.height = h;
        return room->AddTile(t);
    }
    std::string Ids() const
    {
        std::string s;
        for (int i = 0; i < room->tileCount; ++i) s += std::to_string(room->tiles[i].id - 1000) + " ";
        return s;
    }
};

TEST_F(TileTest, ArrayGrowthIdsAndTheLookupCache)
{
    for (int i = 0; i < 10; ++i) AddTile(0, 0, 0);
    EXPECT_EQ(room->tileCapacity, 10);
    EXPECT_EQ(AddTile(0, 0, 0), 10);
    EXPECT_EQ(room->tileCapacity, 20);
    EXPECT_EQ(room->tiles[10].id, 1011);
    EXPECT_EQ(room->tileCache, 10);

    EXPECT_EQ(room->FindTile(1005), 4);
    room->DeleteTile(4);
    EXPECT_EQ(room->FindTile(1005), -1);  // the cache still names index 4
    EXPECT_EQ(room->FindTile(1006), 4);
    room->DeleteTile(-1);
    room->DeleteTile(10);
    EXPECT_EQ(room->tileCount, 10);

    TearDown();
    SetUp();
    AddTile(0, 0, 0);
    room->DeleteTile(0);
    EXPECT_EQ(room->tiles, nullptr);
    EXPECT_EQ(room->tileCapacity, 0);
    AddTile(0, 0, 0);
    EXPECT_EQ(room->tileCapacity, 10);
}

TEST_F(TileTest, LayersFindShiftHideAndDelete)
{
    AddTile(0, 0, 5);    // 1: centre (8, 8)
    AddTile(4, 0, 5);    // 2: centre (12, 8)
    AddTile(-6, 0, 5);   // 3: centre (2, 8)
    AddTile(0, 0, 9);    // 4
    // (10, 8) lies as near to both centres: the earlier tile wins.
    EXPECT_EQ(room->FindTileInLayer(5, 10, 8), 0);
    // Left and top edges are covered, right and bottom edges are not.
    EXPECT_EQ(room->FindTileInLayer(9, 0, 0), 3);
    EXPECT_EQ(room->FindTileInLayer(9, 16, 8), -1);
    EXPECT_EQ(room->FindTileInLayer(9, 8, 16), -1);
    EXPECT_EQ(room->FindTileInLayer(7, 1, 1), -1);
    room->tiles[3].xscale = -1;  // a negative scale covers nothing
    EXPECT_EQ(room->FindTileInLayer(9, 0, 0), -1);

    room->HideTileLayer(5);
    EXPECT_FALSE(room->tiles[0].visible);
    EXPECT_TRUE(room->tiles[3].visible);
    EXPECT_EQ(room->FindTileInLayer(5, 1, 1), 2);  // hidden tiles are found
    room->ShowTileLayer(5);
    EXPECT_TRUE(room->tiles[2].visible);

    room->ShiftTileLayer(5, 100, 1);
    EXPECT_EQ(room->tiles[1].x, 104.0f);
    EXPECT_EQ(room->tiles[3].x, 0.0f);
    room->ChangeTileLayerDepth(9, 5);
    EXPECT_EQ(room->tiles[3].depth, 5.0f);

    room->HideTileLayer(5);
    room->DeleteTileAt(5, 101, 2);  // tiles 1 and 3, shifted, cover it
    EXPECT_EQ(Ids(), "2 4 ");
    room->DeleteTileLayer(5);
    EXPECT_EQ(room->tileCount, 0);
    EXPECT_EQ(room->tiles, nullptr);
}

TEST_F(TileTest, SortingIsStableByDepthGreatestFirst)
{
    AddTile(0, 0, 5);
    AddTile(0, 0, 10);
    AddTile(0, 0, 5);
    AddTile(0, 0, 10);
    room->SortTiles();
    EXPECT_EQ(Ids(), "2 4 1 3 ");
    room->SortTiles();
    EXPECT_EQ(Ids(), "2 4 1 3 ");
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

TEST_F(RoomTest, BackBufferFollowsTheRoomOrItsViews)
{
    // The sizes are the graphics device's, which the game's resets keep:
    // put them back for the tests after this one.
    struct Restore {
        int windowW = GR_Window_GetWidth(), windowH = GR_Window_GetHeight();
        int bufferW = 0, bufferH = 0;
        Restore() { GR_GetBackbufferSize(&bufferW, &bufferH); }
        ~Restore()
        {
            GR_SetWindowSize(windowW, windowH);
            GR_SetBackbufferSize(bufferW, bufferH);
        }
    } restore;
    GR_SetWindowSize(800, 600);
    room->width = 1000;
    room->height = 300;
    Room_UpdateBackbufferSize();
    int w, h;
    GR_GetBackbufferSize(&w, &h);
    EXPECT_EQ(w, 800);  // limited to the display
    EXPECT_EQ(h, 300);
    room->viewsEnabled = true;
    room->views[2].visible = true;
    room->views[2].portX = 100;
    room->views[2].portW = 200;
    room->views[2].portH = 4;
    room->views[3].portW = 700;  // not visible
    Room_UpdateBackbufferSize();
    GR_GetBackbufferSize(&w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 8);
    // Ports far out (a saved game's) reach the display's size, no further.
    room->views[2].portX = room->views[2].portW = 1077952576;
    room->views[2].portY = room->views[2].portH = 2147483647;
    Room_UpdateBackbufferSize();
    GR_GetBackbufferSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
}

}  // namespace
}  // namespace gametest
