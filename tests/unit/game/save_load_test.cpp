// Saved games: the round trip through a buffer, the room record's bytes, the
// load queue, and damaged records refused with the game left as it was.
#include <cstring>
#include <vector>

#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/ErrorReport.h"
#include "Code/World.h"
#include "FrameTest.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Game/Room_Change.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Command_Room.h"
#include "Run/Run_Global.h"
#include "Run/Run_Main.h"
#include "Run/Run_Room.h"
#include "Run/Run_SaveLoad.h"
#include "Code/VariableAccess.h"
#include "Code/VariableList.h"
#include "Code/VariableNames.h"

namespace gametest {
namespace {

const char kSavedGame[] = R"({
  "objects": {
    "obj_k": {"events": {"create": "show_debug_message(\"k create\"); v = 7;"}},
    "obj_m": {"events": {"create": "show_debug_message(\"m create\"); w = \"text\";",
                         "room_start": "show_debug_message(\"m room start\");"}}},
  "rooms": {
    "rm_a": {"persistent": true, "instances": [{"object": "obj_k", "x": 1}]},
    "rm_b": {"instances": [{"object": "obj_m", "x": 10}, {"object": "obj_m", "x": 20}, {"object": "obj_m", "x": 30}]}}
})";

class SaveLoad : public FrameTest {
protected:
    // The game in rm_b, rm_a kept, with moved instances, a tile, a
    // deactivated instance and a global.
    void Prepare()
    {
        Start(kSavedGame);
        Command_RoomGoto(1);
        Steps();
        ASSERT_EQ(g_Room.currentIndex, 1);
        CInstance* first = g_Room.current->activeHead;
        first->SetPosition(11.5f, 4);
        CInstance* third = first->next->next;
        third->deactivated = true;
        g_Object.pendingActivations.AddOnce(third);
        ApplyDeferredChanges();
        RoomTile t;
        t.depth = 100;
        g_Room.tileIdCounter = 40;
        g_Room.current->AddTile(t);  // id 41
        VMValue v{};
        Value_SetReal(&v, 3);
        Variable_SetGlobal(Variable_AddName("saved"), ARRAY_WHOLE, &v);
        g_Run.stepCount = 17;
    }

    // A new buffer holding a saved game of the running game.
    static int SaveToBuffer()
    {
        int h = Buffer_Create(1024, eBufferKind_Grow, 1);
        EXPECT_TRUE(Game_Save(h));
        return h;
    }

    // A fixed buffer holding the first size bytes of buffer h.
    static int Copy(int h, int size)
    {
        int copy = Buffer_Create(size > 0 ? size : 1, eBufferKind_Fixed, 1);
        Buffer_Get(copy)->WriteBytes(Buffer_Get(h)->Data(), size, 1);
        Buffer_Get(copy)->Seek(0, 0);
        return copy;
    }

    // What a refused load must leave untouched.
    static std::string Snapshot()
    {
        std::string s = std::to_string(g_Room.currentIndex) + " " + std::to_string(g_Object.idMap.Count()) + " " +
                        std::to_string(g_Room.tileIdCounter) + " " + Global("saved") + " " + std::to_string(g_Run.stepCount) + " |";
        for (CInstance* i = g_Room.current->activeHead; i != nullptr; i = i->next) s += " " + std::to_string(i->x);
        return s;
    }
};

TEST_F(SaveLoad, ARoundTripRestoresTheRoomsInstancesTilesAndGlobals)
{
    Prepare();
    int h = SaveToBuffer();
    int instanceIds = g_Object.instanceIdCounter;

    // Change everything, then go back to rm_a.
    g_Room.current->activeHead->SetPosition(99, 99);
    g_Room.current->DeleteTile(0);
    g_Room.tileIdCounter = 70;
    VMValue v{};
    Value_SetReal(&v, 4);
    Variable_SetGlobal(Variable_AddName("saved"), ARRAY_WHOLE, &v);
    Command_RoomGoto(0);
    Steps();
    ASSERT_EQ(g_Room.currentIndex, 0);

    Buffer_Get(h)->Seek(0, 0);
    EXPECT_TRUE(Game_QueueLoadBuffer(h));
    // No Create or Room Start: the instances resume.
    EXPECT_EQ(Steps(), "");
    EXPECT_EQ(g_Room.currentIndex, 1);
    EXPECT_EQ(g_Run.stepCount, 18);  // restored, then this step
    EXPECT_EQ(Global("saved"), "3");
    EXPECT_EQ(g_Object.instanceIdCounter, instanceIds);
    EXPECT_EQ(g_Room.tileIdCounter, 41);
    ASSERT_EQ(g_Room.current->tileCount, 1);
    EXPECT_EQ(g_Room.current->tiles[0].id, 41);
    EXPECT_EQ(g_Room.current->tiles[0].depth, 100);

    CInstance* first = g_Room.current->activeHead;
    EXPECT_FLOAT_EQ(first->x, 11.5f);
    EXPECT_FLOAT_EQ(first->y, 4);
    EXPECT_EQ(g_Room.current->activeCount, 2);
    ASSERT_EQ(g_Room.current->deactivatedCount, 1);
    CInstance* third = g_Room.current->deactivatedHead;
    EXPECT_TRUE(third->deactivated);
    EXPECT_FLOAT_EQ(third->x, 30);
    EXPECT_EQ(Instance_Find(third->id), third);
    EXPECT_EQ(Instance_Find(first->id), first);
    VMValue w{};
    first->variables->Get(Variable_AddName("w"), ARRAY_WHOLE, &w);
    EXPECT_STREQ(w.Kind() == VALUE_STRING ? w.str : "", "text");
    Value_Free(&w);
    // The live instances are in their object's list; the deactivated one not.
    EXPECT_EQ(Object_Data(Object_Find("obj_m"))->instances.count, 2);

    // The kept rm_a: its instance is outside the map and the lists until it
    // is entered again, with its variables.
    CRoom* kept = RoomStore_Get(0);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->activeCount, 1);
    EXPECT_EQ(Instance_Find(kept->activeHead->id), nullptr);
    EXPECT_EQ(Object_Data(Object_Find("obj_k"))->instances.count, 0);
    Command_RoomGoto(0);
    EXPECT_EQ(Steps(), "");
    EXPECT_EQ(g_Object.idMap.Count(), 1);
    VMValue k{};
    g_Room.current->activeHead->variables->Get(Variable_AddName("v"), ARRAY_WHOLE, &k);
    EXPECT_EQ(k.real, 7);
    // The buffer belongs to game code: kept, and no longer in use.
    ASSERT_NE(Buffer_Get(h), nullptr);
    EXPECT_EQ(Buffer_Get(h)->InUseCount(), 0);
}

TEST_F(SaveLoad, TheRoomRecordBytes)
{
    CRoom room;
    room.views[0].viewX = 10.75f;
    room.views[0].viewW = -3.5f;
    for (int id : {7, 3, 12}) {
        RoomTile t;
        t.depth = (float)id;
        room.AddTile(t);
        room.tiles[room.tileCount - 1].id = id;
    }
    int h = Buffer_Create(16, eBufferKind_Grow, 1);
    IBuffer* b = Buffer_Get(h);
    ASSERT_TRUE(room.Serialise(b));
    // caption placeholder (2), 6 values, code placeholder (2), 8 backgrounds
    // of 52, views flag, 8 views of 64, tile count, 3 tiles of 56, two counts.
    EXPECT_EQ(b->Position(), 2 + 24 + 2 + 8 * 52 + 4 + 8 * 64 + 4 + 3 * 56 + 8);
    const u8* d = b->Data();
    EXPECT_EQ(d[0], 4);
    EXPECT_EQ(d[1], 0);
    auto s32At = [d](int at) {
        s32 v;
        std::memcpy(&v, d + at, 4);
        return v;
    };
    const int views = 28 + 8 * 52 + 4;
    EXPECT_EQ(s32At(views + 4), 10);
    EXPECT_EQ(s32At(views + 12), -3);
    const int tiles = views + 8 * 64;
    EXPECT_EQ(s32At(tiles), 3);
    EXPECT_EQ(s32At(tiles + 4 + 32), 7);
    EXPECT_EQ(s32At(tiles + 4 + 56 + 32), 3);
    EXPECT_EQ(s32At(tiles + 4 + 56 + 52), 1);  // visible

    int counter = g_Room.tileIdCounter;
    b->Seek(0, 0);
    CRoom loaded;
    ASSERT_TRUE(loaded.Deserialise(b, false));
    EXPECT_EQ(loaded.caption, nullptr);
    EXPECT_EQ(loaded.views[0].viewX, 10.0f);
    EXPECT_EQ(loaded.views[0].viewW, -3.0f);
    ASSERT_EQ(loaded.tileCount, 3);
    EXPECT_EQ(loaded.tiles[0].id, 7);
    EXPECT_EQ(loaded.tiles[1].id, 3);
    EXPECT_EQ(loaded.tiles[2].id, 12);
    EXPECT_EQ(g_Room.tileIdCounter, counter);
}

TEST_F(SaveLoad, DamagedRecordsLeaveTheGameAsItWas)
{
    for (char** caption : {&g_Run.captionScore, &g_Run.captionLives, &g_Run.captionHealth})
        Game_SetCaption(caption, "");
    Prepare();
    int h = SaveToBuffer();
    int size = Buffer_Get(h)->Position();
    std::string before = Snapshot();

    std::vector<int> cuts;
    for (int cut = 0; cut < size; cut += 61) cuts.push_back(cut);
    for (int cut = size - 80; cut < size; ++cut) cuts.push_back(cut);
    for (int cut : cuts) {
        int copy = Copy(h, cut);
        ASSERT_TRUE(Game_QueueLoadBuffer(copy));
        std::string out = Capture([] { EXPECT_FALSE(Game_ProcessQueuedLoad()); });
        ASSERT_EQ(Snapshot(), before) << "cut at " << cut;
        if (cut >= 4) {
            EXPECT_EQ(out, "WARNING: Load game failed, the saved game is damaged\n") << "cut at " << cut;
        }
        Buffer_Free(copy);
    }

    // A current room beyond the store, a pending room-change code the frame
    // does not know, and a store size no record could hold (field 20 follows
    // the globals, which follow 67 bytes of fields 1-18 with their empty
    // captions).
    int copy = Copy(h, size);
    IBuffer* c = Buffer_Get(copy);
    c->Seek(0, 67);
    SavedGlobals globals;
    ASSERT_TRUE(Globals_Read(c, &globals));
    Globals_FreeSaved(&globals);
    const int storeSize = c->Position();
    // Counters the run increments, at the end of their range or negative:
    // the step count (the 17 Prepare set), the instance and tile ids.
    int stepAt = 4;
    while (stepAt < 67 && std::memcmp(c->Data() + stepAt, "\x11\0\0\0", 4) != 0) ++stepAt;
    ASSERT_LT(stepAt, 67);
    for (auto [at, value] : {std::pair{8, 5}, std::pair{12, -5}, std::pair{storeSize, 0x7FFFFFFF},
                             std::pair{stepAt, 0x7FFFFFFF}, std::pair{storeSize + 4, 0x7FFFFFFF},
                             std::pair{storeSize + 8, 0x7FFFFFFF}, std::pair{storeSize + 8, -1}}) {
        int bad = Copy(h, size);
        std::memcpy(Buffer_Get(bad)->Data() + at, &value, 4);
        Game_QueueLoadBuffer(bad);
        EXPECT_EQ(Capture([] { EXPECT_FALSE(Game_ProcessQueuedLoad()); }),
                  "WARNING: Load game failed, the saved game is damaged\n");
        EXPECT_EQ(Snapshot(), before);
    }
    // The intact record still loads.
    c->Seek(0, 0);
    Game_QueueLoadBuffer(copy);
    EXPECT_TRUE(Game_ProcessQueuedLoad());
}

TEST_F(SaveLoad, TheLoadQueueHoldsOneLoad)
{
    Prepare();
    int h = SaveToBuffer();
    Buffer_Get(h)->Seek(0, 0);
    int other = SaveToBuffer();
    EXPECT_TRUE(Game_QueueLoadBuffer(h));
    std::string out = Capture([&] {
        EXPECT_FALSE(Game_QueueLoadBuffer(other));
        Game_LoadFromFile("missing.sav");
        Game_LoadFromFile(nullptr);
        EXPECT_FALSE(Game_QueueLoadBuffer(77));
    });
    EXPECT_EQ(out,
              "WARNING: Load game being ignored due to load game already queued\n"
              "WARNING: Game load failed, missing.sav not found\n"
              "WARNING: Game load failed, null filename passed\n"
              "WARNING: Load game being ignored due to load game already queued\n");
    // Deleting the queued buffer waits for the load.
    EXPECT_FALSE(Buffer_Free(h));
    EXPECT_TRUE(Game_ProcessQueuedLoad());
    EXPECT_FALSE(Game_ProcessQueuedLoad());
    EXPECT_TRUE(Buffer_Free(h));
    EXPECT_EQ(Buffer_Get(h), nullptr);
}

TEST_F(SaveLoad, APendingRoomChangeComesBackWithTheLoad)
{
    Prepare();
    NewRoomCode = 0;
    int h = SaveToBuffer();
    NewRoomCode = ROOM_CODE_NONE;
    Buffer_Get(h)->Seek(0, 0);
    Game_QueueLoadBuffer(h);
    Steps();
    EXPECT_EQ(g_Room.currentIndex, 0);
    EXPECT_EQ(NewRoomCode, ROOM_CODE_NONE);
}

TEST_F(SaveLoad, ARoomUsingPhysicsAbortsTheGameButIsWritten)
{
    Prepare();
    g_Room.current->usesPhysics = true;
    int h = -1;
    std::string out = Capture([&] { h = SaveToBuffer(); });
    EXPECT_NE(out.find("ERROR!!! :: ERROR: game_save unavailable for rooms using physics\n"), std::string::npos)
        << out;
    EXPECT_EQ(NewRoomCode, ROOM_CODE_ABORT);
    EXPECT_GT(Buffer_Get(h)->Position(), 1000);
}

TEST_F(SaveLoad, AnotherVersionChangesNothing)
{
    Prepare();
    int h = SaveToBuffer();
    Buffer_Get(h)->Data()[0] = 0x54;  // 852
    Buffer_Get(h)->Seek(0, 0);
    std::string before = Snapshot();
    Game_QueueLoadBuffer(h);
    EXPECT_EQ(Capture([] { EXPECT_FALSE(Game_ProcessQueuedLoad()); }), "");
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace gametest
