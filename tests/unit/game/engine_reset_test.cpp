// The engine's reset: after a game has run, Engine_ResetAll puts the areas
// back as at process start, keeps the seams, and the same game then runs as
// it did the first time.
#include "Buffer/Buffer_Table.h"
#include "Code/Code_State.h"
#include "Code/World.h"
#include "Game/GameFile.h"
#include "GameTest.h"
#include "Object/Events.h"
#include "Object/Object_State.h"
#include "Room/Room_Main.h"
#include "Run/Run_Room.h"
#include "Run/Run_State.h"
#include "Run/Run_World.h"
#include "Runner/Engine_Reset.h"
#include "Script/Script_Main.h"
#include "Support/Support_DS.h"

namespace gametest {
namespace {

constexpr const char* kGame = R"({
  "scripts": {"scr_note": "show_debug_message(argument0);"},
  "objects": {"obj": {"events": {
    "create": "score = 7; global.list = ds_list_create(); global.buf = buffer_create(8, buffer_fixed, 1); scr_note(\"create \" + string(global.list) + \" \" + string(global.buf));",
    "step": "scr_note(\"step \" + string(score));"}}},
  "rooms": {"rm": {"instances": [{"object": "obj"}, {"object": "obj"}]}}
})";

TEST_F(GameTest, AGameRunsAgainAsItDidAfterTheEnginesReset)
{
    auto run = [this] {
        std::string log;
        EXPECT_TRUE(Load(kGame, twpack::CodeMode::Source, &log)) << log;
        return Capture([this] {
            StartFirstRoom();
            Pass(EVENT_STEP, STEP_NORMAL);
        });
    };
    std::string first = run();
    EXPECT_EQ(first, "create 0 0\ncreate 1 1\nstep 7\nstep 7\n");
    ASSERT_NE(g_Room.current, nullptr);

    if (g_Room.current != RoomStore_Get(g_Room.currentIndex)) delete g_Room.current;
    Engine_ResetAll();
    EXPECT_EQ(g_Room.current, nullptr);
    EXPECT_EQ(g_Run.score, 0);
    EXPECT_EQ(g_Object.instanceIdCounter, 0);
    EXPECT_EQ(Script_Count(), 0);
    EXPECT_EQ(g_GameFile.data, nullptr);
    EXPECT_FALSE(DS_Exists(0, DS_TYPE_LIST));
    EXPECT_EQ(Buffer_SlotCount(), 0);
    // The seams stay: the game model's world answers the interpreter.
    EXPECT_EQ(World_Get(), GameWorld());

    g_Code.headless = true;
    EXPECT_EQ(run(), first);
}

}  // namespace
}  // namespace gametest
