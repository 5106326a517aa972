// Game start, room changes with persistent instances and rooms, restart and
// end, and the room and game commands with their errors.
#include <cstdio>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/World.h"
#include "FrameTest.h"
#include "Object/Instance_Class.h"
#include "Game/Room_Change.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Command_Room.h"
#include "Run/Run_Main.h"
#include "Run/Run_Room.h"
#include "Code/VariableList.h"

namespace gametest {
namespace {

TEST_F(FrameTest, GameStartRunsCreateGameStartRoomCodeThenRoomStart)
{
    std::string out = Start(R"({
      "objects": {"obj": {"events": {
        "create": "show_debug_message(\"create \" + string(test_x()));",
        "game_start": "show_debug_message(\"game start\");",
        "room_start": "show_debug_message(\"room start\");"}}},
      "rooms": {
        "rm_b": {},
        "rm_a": {"creation_code": "show_debug_message(\"room code\");",
                 "instances": [{"object": "obj", "x": 1, "creation_code": "show_debug_message(\"code 1\");"},
                               {"object": "obj", "x": 2}]}},
      "room_order": ["rm_a", "rm_b"]
    })");
    const std::string want = "StartGame()\ncreate 1\ncode 1\ncreate 2\ngame start\ngame start\nroom code\nroom start\n"
                             "room start\nStartGame() - DONE\nTotal memory used = ";
    EXPECT_EQ(out.substr(0, want.size()), want);
    EXPECT_EQ(g_Room.currentIndex, 1);  // the first room of the order
    EXPECT_EQ(RoomStore_Count(), 2);
}

TEST_F(FrameTest, PersistentInstancesTravelWithoutASecondCreate)
{
    Start(R"({
      "objects": {
        "obj_p": {"persistent": true, "events": {
          "create": "show_debug_message(\"p create\"); steps = 0;",
          "step": "steps += 1;",
          "room_start": "show_debug_message(\"p room start \" + string(steps));"}},
        "obj_q": {"persistent": true, "events": {"create": "show_debug_message(\"q create\");"}}},
      "rooms": {
        "rm_a": {"instances": [{"object": "obj_p", "id": 100007}, {"object": "obj_q", "id": 100008}]},
        "rm_b": {"creation_code": "show_debug_message(\"b code\");",
                 "instances": [{"object": "obj_p", "id": 100007}]}}
    })");
    Steps(2);
    Find("obj_p")->x = 33;
    Command_RoomGoto(1);
    // obj_p is placed in rm_b too: that instance takes the carried state;
    // obj_q arrives as a new instance. Neither runs Create again.
    EXPECT_EQ(Steps(), "b code\np room start 2\n");  // a pending change holds the Step event
    EXPECT_EQ(g_Room.currentIndex, 1);
    EXPECT_EQ(g_Room.current->activeCount, 2);
    EXPECT_FLOAT_EQ(Find("obj_p")->x, 33);
    EXPECT_NE(Instance_Find(100008), nullptr);
    EXPECT_EQ(Instance_Find(100007), Find("obj_p"));
    EXPECT_EQ(g_Object.idMap.Count(), 2);
}

TEST_F(FrameTest, APersistentRoomKeepsItsInstancesBetweenVisits)
{
    Start(R"({
      "objects": {
        "obj_k": {"events": {
          "create": "show_debug_message(\"k create\"); steps = 0;",
          "step": "steps += 1; if (steps == 2 && test_x() == 2) test_destroy();",
          "room_start": "show_debug_message(\"k room start \" + string(steps));"}}},
      "rooms": {
        "rm_a": {"persistent": true, "creation_code": "show_debug_message(\"a code\");",
                 "instances": [{"object": "obj_k", "x": 1}, {"object": "obj_k", "x": 2}]},
        "rm_b": {"instances": [{"object": "obj_k", "x": 9}]}}
    })");
    Steps(2);
    Command_RoomGoto(1);
    EXPECT_EQ(Steps(), "k create\nk room start 0\n");
    // Away, the kept instances are in no object list and not in the id map.
    EXPECT_EQ(g_Object.idMap.Count(), 1);
    Command_RoomGoto(0);
    EXPECT_EQ(Steps(), "k room start 2\n");  // the destroyed one stays destroyed
    EXPECT_EQ(ActiveOrder(), "1 ");
    EXPECT_EQ(g_Object.idMap.Count(), 1);
    EXPECT_EQ(RoomStore_Get(1), nullptr);  // rm_b was not kept
    EXPECT_EQ(Steps(), "");
    EXPECT_EQ(Find("obj_k")->variables->count, 1);
}

TEST_F(FrameTest, AKeptRoomsDeactivatedInstancesLeaveTheIdMapToo)
{
    // A saved game can hold instances flagged deactivated in a room's active
    // list (saved while the deactivation waited for the end of the step).
    // Away from the kept room they too must be out of the id map, or entering
    // the room again maps them twice and the room and the map both free them.
    Start(R"({
      "objects": {"obj_k": {}, "obj_p": {"persistent": true}},
      "rooms": {
        "rm_a": {"persistent": true,
                 "instances": [{"object": "obj_k", "id": 100001}, {"object": "obj_p", "id": 100002},
                               {"object": "obj_k", "id": 100003}]},
        "rm_b": {}}
    })");
    Instance_Find(100001)->deactivated = true;
    Instance_Find(100002)->deactivated = true;  // deactivated: not carried
    for (int visit = 0; visit < 2; ++visit) {
        Command_RoomGoto(1);
        Steps();
        EXPECT_EQ(g_Object.idMap.Count(), 0) << visit;
        Command_RoomGoto(0);
        Steps();
        EXPECT_EQ(g_Object.idMap.Count(), 3) << visit;
    }
    for (int id : {100001, 100002, 100003}) {
        CInstance* inst = Instance_Find(id);
        ASSERT_NE(inst, nullptr) << id;
        EXPECT_TRUE(g_Object.idMap.RemoveValue(id, inst)) << id;
        EXPECT_FALSE(g_Object.idMap.RemoveValue(id, inst)) << id << " is mapped twice";
        g_Object.idMap.Insert(id, inst);
    }
}

TEST_F(FrameTest, RoomRequestsFromTheFirstRoomsCreate)
{
    // room_goto: entered within StartGame.
    std::string out = Start(R"({
      "objects": {"obj": {"events": {"create": "room_goto(rm_b);", "room_start": "show_debug_message(\"start\");"}},
                  "obj_b": {"events": {"create": "show_debug_message(\"b create\");"}}},
      "rooms": {"rm_a": {"instances": [{"object": "obj"}]}, "rm_b": {"instances": [{"object": "obj_b"}]}}
    })");
    EXPECT_EQ(g_Room.currentIndex, 1);
    EXPECT_NE(out.find("b create\nStartGame() - DONE"), std::string::npos) << out;
    EXPECT_EQ(out.find("start\n"), std::string::npos) << out;  // Room Start held back in rm_a
}

TEST_F(FrameTest, RestartAtTheEndOfTheFrameRunsTheGameAgain)
{
    Start(R"({
      "objects": {"obj": {"persistent": true, "events": {
        "create": "show_debug_message(\"create\"); global.runs += 1;",
        "game_start": "show_debug_message(\"game start\");",
        "game_end": "show_debug_message(\"game end\");",
        "room_end": "show_debug_message(\"room end\");"}}},
      "rooms": {"rm_a": {"instances": [{"object": "obj"}]}, "rm_b": {}}
    })");
    Command_RoomGoto(1);
    Steps();
    Command_RestartGame();
    std::string out = Steps();
    EXPECT_EQ(out.substr(0, std::string("room end\ngame end\nStartGame()\ncreate\ngame start\n").size()),
              "room end\ngame end\nStartGame()\ncreate\ngame start\n");
    EXPECT_EQ(g_Room.currentIndex, 0);
    EXPECT_EQ(g_Room.current->activeCount, 1);  // the persistent instance was not carried into the new game
    EXPECT_EQ(Global("runs"), "2");
    EXPECT_TRUE(g_Run.gameRunning);
}

struct CommandCase {
    const char* name;
    void (*command)();
    int room;       // current room index
    int code;       // NewRoomCode afterwards
    const char* error;  // text of the fatal report, or null
};

class RoomCommands : public FrameTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(RoomCommands, SetThePendingCode)
{
    const CommandCase& c = GetParam();
    Start(R"({"rooms": {"r0": {}, "r1": {}, "r2": {}}, "room_order": ["r1", "r0", "r2"]})");
    g_Room.currentIndex = c.room;
    g_Run.transitionKind = 5;
    std::string out = Capture(c.command);
    EXPECT_EQ(NewRoomCode, c.code);
    if (c.error == nullptr) {
        EXPECT_EQ(out, "");
        if (c.code >= 0) {
            EXPECT_EQ(g_Run.transitionKind, 0);
        }
    } else {
        EXPECT_NE(out.find(std::string("\n") + c.error + "\n"), std::string::npos) << out;
        EXPECT_TRUE(g_Code.errorAborting);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomCommands,
    testing::Values(CommandCase{"Goto", [] { Command_RoomGoto(2); }, 1, 2, nullptr},
                    CommandCase{"GotoMissing", [] { Command_RoomGoto(7); }, 1, ROOM_CODE_ABORT, "Unexisting room number: 7"},
                    CommandCase{"Next", [] { Command_RoomNext(); }, 1, 0, nullptr},
                    CommandCase{"NextAfterLast", [] { Command_RoomNext(); }, 2, ROOM_CODE_ABORT,
                                "Moving to next room after the last room."},
                    CommandCase{"Previous", [] { Command_RoomPrevious(); }, 2, 0, nullptr},
                    CommandCase{"PreviousBeforeFirst", [] { Command_RoomPrevious(); }, 1, ROOM_CODE_ABORT,
                                "Moving to previous room before the first room."},
                    CommandCase{"Restart", [] { Command_RoomRestart(); }, 0, 0, nullptr},
                    CommandCase{"End", [] { Command_EndGame(); }, 0, ROOM_CODE_END, nullptr},
                    CommandCase{"RestartGame", [] { Command_RestartGame(); }, 0, ROOM_CODE_RESTART, nullptr}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(FrameTest, RoomBuiltinsAndTheLastRequestWins)
{
    Start(R"({
      "objects": {"obj": {"events": {"step": "show_debug_message(string(room_next(r1)) + string(room_previous(r1)) + string(room_next(r2)) + string(room_previous(r1 + 10)) + string(room_previous(r0))); room_goto(r2); game_end(); show_debug_message(string(game_save(5)) + string(game_load_buffer(\"x\")) + string(transition_exists(1)));"}}},
      "rooms": {"r0": {}, "r1": {"instances": [{"object": "obj"}]}, "r2": {}}, "room_order": ["r1", "r0", "r2"]
    })");
    EXPECT_EQ(Steps(), "0-1-1-11\n-1-1-1\n");
    EXPECT_FALSE(g_Run.gameRunning);  // room_goto then game_end: the end wins
}

}  // namespace
}  // namespace gametest
