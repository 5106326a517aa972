// Packed games, in source text and compiled code: Create and Step events in
// their order, inherited handlers and the event context, dispatch from game
// code, the nesting limit, compile errors, scripts and timelines.
#include "GameTest.h"

#include "Base/Console.h"
#include "Code/Code_State.h"
#include "Code/World.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Game/Room_Change.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"

namespace gametest {
namespace {

// Each TEST_P on this fixture runs twice, once with the game code packed as source text and once
// compiled, and both runs must give the same output.
class PackedGame : public GameTest, public testing::WithParamInterface<twpack::CodeMode> {
protected:
    // Only loads the game in the parameter's code mode; it does not start a room, so each test
    // calls StartFirstRoom itself.
    void LoadAndStart(const std::string& json)
    {
        std::string log;
        // The load log is printed only when loading fails.
        ASSERT_TRUE(Load(json, GetParam(), &log)) << log;
    }
};

// The name generator turns the mode into a readable suffix, so results show up as
// Modes/PackedGame.X/Source and Modes/PackedGame.X/Compiled.
INSTANTIATE_TEST_SUITE_P(Modes, PackedGame, testing::Values(twpack::CodeMode::Source, twpack::CodeMode::Compiled),
                         [](const testing::TestParamInfo<twpack::CodeMode>& info) {
                             return info.param == twpack::CodeMode::Source ? "Source" : "Compiled";
                         });

// The number each handler prints is the instance's x. Create runs in placement order (c 1, a 2, b
// 3, a 4). Step runs grouped by object, so both obj_a instances (2, 4) come before obj_b (3).
// obj_c has no Step and prints nothing there.
TEST_P(PackedGame, CreateEventsInPlacementOrderStepEventsByObject)
{
    LoadAndStart(R"({
      "objects": {
        "obj_a": {"events": {"create": "show_debug_message(\"create a \" + string(test_x()));",
                             "step": "show_debug_message(\"step a \" + string(test_x()));"}},
        "obj_b": {"events": {"create": "show_debug_message(\"create b \" + string(test_x()));",
                             "begin_step": "show_debug_message(\"begin b\");",
                             "step": "show_debug_message(\"step b \" + string(test_x()));"}},
        "obj_c": {"events": {"create": "show_debug_message(\"create c \" + string(test_x()));"}}
      },
      "rooms": {"rm": {"instances": [
        {"object": "obj_c", "x": 1}, {"object": "obj_a", "x": 2}, {"object": "obj_b", "x": 3},
        {"object": "obj_a", "x": 4}]}}
    })");
    std::string out = Capture([&] {
        StartFirstRoom();
        // The begin step pass runs before the normal one, so "begin b" comes ahead of every Step
        // line.
        Pass(EVENT_STEP, STEP_BEGIN);
        Pass(EVENT_STEP, STEP_NORMAL);
    });
    EXPECT_EQ(out, "create c 1\ncreate a 2\ncreate b 3\ncreate a 4\n"
                   "begin b\n"
                   "step a 2\nstep a 4\nstep b 3\n");
}

// obj_child has no handlers, so the parent's Create runs for it and reports event object 0, the
// object owning the handler. obj_own's Create prints its own object 2, then runs the inherited
// Create, then user2 with type 7 and number 12, and finally the parent's Create once more through
// the object dispatch.
TEST_P(PackedGame, InheritedHandlersAndDispatchFromCode)
{
    LoadAndStart(R"({
      "objects": {
        "obj_parent": {"events": {
          "create": "show_debug_message(\"parent create for \" + string(test_x()) + \" object \" + string(test_event_object()));",
          "user2": "show_debug_message(\"parent user2 \" + string(test_event_type()) + \" \" + string(test_event_number()));"}},
        "obj_child": {"parent": "obj_parent"},
        "obj_own": {"parent": "obj_parent", "events": {
          "create": "show_debug_message(\"own create object \" + string(test_event_object())); test_inherited(); test_perform(7, 12); test_perform_object(0, 0, 0);"}}
      },
      "rooms": {"rm": {"instances": [{"object": "obj_child", "x": 1}, {"object": "obj_own", "x": 2}]}}
    })");
    std::string out = Capture([&] { StartFirstRoom(); });
    EXPECT_EQ(out,
              "parent create for 1 object 0\n"
              "own create object 2\n"
              "parent create for 2 object 0\n"
              "parent user2 7 12\n"
              "parent create for 2 object 0\n");
    EXPECT_EQ(g_Code.eventContext.objectIndex, -1);  // every dispatch puts the context back
    // The nesting counter also unwinds to zero after the nested dispatches from obj_own's Create.
    EXPECT_EQ(g_Object.eventNesting, 0);
}

// Each user0 handler adds one to global.nesting and dispatches user0 again. The counter stops at
// 32, so the dispatch that would start the 33rd nested run is refused with a fatal report.
TEST_P(PackedGame, ThirtyThirdNestedDispatchFails)
{
    LoadAndStart(R"({
      "objects": {"obj_deep": {"events": {"user0": "global.nesting += 1; test_perform(7, 10);"}}},
      "rooms": {"rm": {"instances": [{"object": "obj_deep"}]}}
    })");
    StartFirstRoom();
    CInstance* inst = g_Room.current->activeHead;
    // The instance is both self and other for the first dispatch, which happens outside any event.
    std::string out = Capture([&] { PerformEventOnInstance(inst, inst, EVENT_OTHER, OTHER_USER0); });
    EXPECT_EQ(Global("nesting"), "32");
    EXPECT_NE(out.find("ERROR!!! :: "), std::string::npos) << out;
    EXPECT_NE(out.find("FATAL ERROR in\naction number 1\nof Other Event: User Defined 0\nfor object obj_deep:\n\n\n"
                       "PerformEvent recursion depth failure - check for infinite loops, check objects for "
                       "parenting\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(g_Object.eventNesting, 0);
    EXPECT_EQ(NewRoomCode, ROOM_CODE_ABORT);  // the fatal report aborts the game
}

// scr_twice(4, "x") calls scr_add(4, 40). The missing third argument adds nothing, giving 44.
// After the nested call, argc is still 2 and argument 0 is still 4, so the caller's arguments come
// back.
TEST_P(PackedGame, ScriptsCallScriptsWithArguments)
{
    LoadAndStart(R"({
      "scripts": {
        "scr_add": "return test_arg(0) + test_arg(1) + test_arg(2);",
        "scr_twice": "var r; r = scr_add(test_arg(0), test_arg(0) * 10); return string(r) + \" argc \" + string(test_argc()) + \" then \" + string(test_arg(0));"
      },
      "objects": {"obj": {"events": {"create": "show_debug_message(scr_twice(4, \"x\"));"}}},
      "rooms": {"rm": {"instances": [{"object": "obj"}]}}
    })");
    EXPECT_EQ(Capture([&] { StartFirstRoom(); }), "44 argc 2 then 4\n");
}

// tl_a runs at speed 1 from position 0, and a fourth moment at 3 is added at run time as a script.
// Each Timelines call runs the moment at the current position, if there is one, before the next
// step line.
TEST_P(PackedGame, TimelineMomentsRunAtTheirSteps)
{
    LoadAndStart(R"({
      "scripts": {"scr_moment": "show_debug_message(\"script moment \" + string(test_event_number()));"},
      "objects": {"obj": {"events": {"create": "test_timeline(tl_a, 1, 0); timeline_moment_add_script(tl_a, 3, scr_moment);"}},
                  "obj_fast": {"events": {"create": "test_timeline(tl_b, 2, 0);"}}},
      "timelines": {
        "tl_a": {"5": "show_debug_message(\"moment 5 \" + string(test_event_type()));",
                 "0": "show_debug_message(\"moment 0\");", "2": "show_debug_message(\"moment 2\");"},
        "tl_b": {"0": "show_debug_message(\"b0\");", "1": "show_debug_message(\"b1\");",
                 "2": "show_debug_message(\"b2\");", "3": "show_debug_message(\"b3\");"}
      },
      "rooms": {"rm": {"instances": [{"object": "obj"}]}}
    })");
    std::string out = Capture([&] {
        StartFirstRoom();
        // Seven calls cover positions 0 through 6, which takes in tl_a's last moment at 5.
        for (int step = 0; step < 7; ++step) {
            DebugConsole->Output("step %d\n", step);
            Timelines();
        }
    });
    EXPECT_EQ(out, "step 0\nmoment 0\nstep 1\nstep 2\nmoment 2\nstep 3\nscript moment 3\nstep 4\nstep 5\n"
                   "moment 5 100000\nstep 6\n");

    // At speed 2 two moments run per step.
    CInstance* fast = g_Room.current->AddInstance(Object_Find("obj_fast"), 0, 0);
    // Create is dispatched by hand so that obj_fast's handler starts tl_b at speed 2.
    PerformEventOnInstance(fast, fast, EVENT_CREATE, EVENT_SUB_NONE);
    // The list's head is the room's obj instance. Stopping its timeline leaves only tl_b's moments
    // in the capture below.
    g_Room.current->activeHead->timelineRunning = false;
    EXPECT_EQ(Capture([&] {
                  Timelines();
                  DebugConsole->Output("|\n");
                  Timelines();
              }),
              "b0\nb1\n|\nb2\nb3\n");
}

// Plain fixture for loads that are expected to fail, so they run without the mode parameter.
class EventCompile : public GameTest {};

TEST_F(EventCompile, ACompileErrorInAnEventStopsThePreparation)
{
    std::string log;
    EXPECT_FALSE(Load(R"({
      "objects": {"obj_ok": {}, "obj_bad": {"events": {"step": "x = 1;\ny = ;"}}},
      "rooms": {"rm": {}}
    })",
                      twpack::CodeMode::Source, &log, false));
    EXPECT_NE(log.find("Preparing 2 objects:\n\tObjects 0: obj_ok\n\tObjects 1: obj_bad\n"), std::string::npos) << log;
    EXPECT_NE(log.find("FATAL ERROR in\naction number 1\nof  Step Event0\nfor object obj_bad:\n\n\n"
                       "COMPILATION ERROR in code action\nError in code at line 2:\n"),
              std::string::npos)
        << log;
    // A compile error aborts the game just as a runtime fatal report does.
    EXPECT_EQ(NewRoomCode, ROOM_CODE_ABORT);
}

}  // namespace
}  // namespace gametest
