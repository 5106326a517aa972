// The game step: the stages in their order, what happens after each stage
// (deferred changes, the pending room change), alarms, animation, motion,
// boundaries, collisions and timelines.
#include "FrameTest.h"
#include "Code/World.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Seams.h"
#include "Game/Room_Change.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"
#include "Run/Run_Room.h"
#include "Support/Support_Async.h"
#include "Support/Support_DSNative.h"
#include "support/TestAssets.h"

namespace gametest {
namespace {

// Prints the name of the event it runs in.
std::string Say(const char* text)
{
    // The quotes are escaped twice over: the returned text goes inside a JSON string, whose parser
    // turns \" back into a plain quote for the script.
    return std::string("show_debug_message(\\\"") + text + "\\\");";
}

TEST_F(FrameTest, StagesRunInTheirOrderWithinOneStep)
{
    // A 16 x 16 box, so that obj_a at x -4 overlaps obj_b at x 0 and reaches past the room's left
    // edge.
    SpriteGeometry box;
    box.right = box.bottom = 15;
    box.width = box.height = 16;
    TestSprite_Set(0, &box);
    Start(R"({
      "objects": {
        "obj_a": {"sprite": 0, "events": {
          "begin_step": ")" + Say("begin step") + R"(",
          "alarm0": ")" + Say("alarm 0") + R"(",
          "keyboard:nokey": ")" + Say("keyboard none") + R"(",
          "keypress:nokey": ")" + Say("key press none") + R"(",
          "keyrelease:nokey": ")" + Say("key release none") + R"(",
          "step": ")" + Say("step") + R"(",
          "intersect_boundary": ")" + Say("intersect boundary") + R"(",
          "async_save_load": ")" + Say("async") + R"(",
          "collision:obj_b": ")" + Say("collision") + R"(",
          "end_step": ")" + Say("end step") + R"(",
          "draw": ")" + Say("draw") + R"("}},
        "obj_b": {"sprite": 0}
      },
      "timelines": {"tl": {"0": ")" + Say("timeline") + R"("}},
      "rooms": {"rm": {"instances": [{"object": "obj_a", "x": -4}, {"object": "obj_b", "x": 0}]}}
    })");
    CInstance* a = Find("obj_a");
    ASSERT_NE(a, nullptr);
    // An alarm at 1 counts down to 0 and fires in this step.
    a->alarms[0] = 1;
    // Timeline 0 runs from position 0, so its moment 0 runs in this step.
    a->timelineIndex = 0;
    a->timelineRunning = true;
    // Queues one async event carrying a one-entry map, so that the async stage has an event to run
    // on obj_a.
    CreateAsyncEventWithDSMap(CreateDsMap({{"id", 1, nullptr}}), 72);
    // One event from each stage, printed in the order the stages ran within the single step.
    EXPECT_EQ(Steps(), "begin step\ntimeline\nalarm 0\nkeyboard none\nkey press none\nkey release none\nstep\n"
                       "intersect boundary\nasync\ncollision\nend step\ndraw\n");
    EXPECT_EQ(g_Run.stepCount, 1);
}

TEST_F(FrameTest, ARoomChangeEndsTheStepAfterItsStage)
{
    Start(R"({
      "objects": {"obj": {"events": {
        "begin_step": "show_debug_message(\"begin step\"); room_goto(rm_b);",
        "step": "show_debug_message(\"step\");",
        "end_step": "show_debug_message(\"end step\");",
        "draw": "show_debug_message(\"draw\");",
        "room_end": "show_debug_message(\"room end\");"}},
        "obj_b": {"events": {"room_start": "show_debug_message(\"b room start\");"}}},
      "rooms": {"rm_a": {"instances": [{"object": "obj"}]}, "rm_b": {"instances": [{"object": "obj_b"}]}}
    })");
    g_Room.current->backgrounds[0].hspeed = 2;
    // The room change from begin step ends the step: the step, end step and draw stages of rm_a
    // never run, and the room end of rm_a comes before the room start of rm_b.
    EXPECT_EQ(Steps(), "begin step\nroom end\nb room start\n");
    EXPECT_EQ(g_Room.currentIndex, 1);
    EXPECT_EQ(g_Run.stepCount, 0);  // no completed step
    // The pending change is used up once the room has changed.
    EXPECT_EQ(NewRoomCode, ROOM_CODE_NONE);
}

TEST_F(FrameTest, AlarmsCountDownAndFireAtZero)
{
    Start(R"({
      "objects": {"obj": {"events": {
        "alarm0": "show_debug_message(\"alarm 0\");",
        "alarm1": "show_debug_message(\"alarm 1\");",
        "alarm2": "show_debug_message(\"alarm 2\");"}},
        "obj_none": {}},
      "rooms": {"rm": {"instances": [{"object": "obj"}, {"object": "obj_none"}]}}
    })");
    CInstance* inst = Find("obj");
    // Counts 3, 2, 1 over the first two steps and fires on the third, when it reaches 0.
    inst->alarms[0] = 3;
    inst->alarms[1] = 0;  // becomes -1 without firing
    inst->alarms[2] = -1;
    Find("obj_none")->alarms[0] = 2;  // no handler: never counts down
    EXPECT_EQ(Steps(2), "");
    EXPECT_EQ(inst->alarms[0], 1);
    EXPECT_EQ(inst->alarms[1], -1);
    EXPECT_EQ(Steps(), "alarm 0\n");
    EXPECT_EQ(inst->alarms[0], 0);
    // After firing, an alarm at 0 drops to -1 and then stays there.
    EXPECT_EQ(Steps(3), "");
    EXPECT_EQ(inst->alarms[0], -1);
    EXPECT_EQ(inst->alarms[2], -1);
    // The count is untouched because obj_none has no alarm handler.
    EXPECT_EQ(Find("obj_none")->alarms[0], 2);
}

TEST_F(FrameTest, AnimationWrapsAndRaisesAnimationEnd)
{
    SpriteGeometry four;
    four.frames = 4;
    TestSprite_Set(0, &four);
    Start(R"({
      "objects": {
        "obj_four": {"sprite": 0, "events": {"animation_end": "show_debug_message(\"four\");"}},
        "obj_none": {"events": {"animation_end": "show_debug_message(\"none\");"}}},
      "rooms": {"rm": {"instances": [{"object": "obj_four"}, {"object": "obj_none"}]}}
    })");
    CInstance* four4 = Find("obj_four");
    // Running backwards from frame 0 passes the start: the index wraps to 3 of the 4 frames, and
    // animation end is raised.
    four4->imageSpeed = -1;
    // Without a sprite (0 frames) every step ends the animation.
    EXPECT_EQ(Steps(), "four\nnone\n");
    EXPECT_EQ(four4->imageIndex, 3.0f);
    EXPECT_EQ(Steps(), "none\n");
    EXPECT_EQ(four4->imageIndex, 2.0f);
    // 3 + 2.5 = 5.5 passes frame 4, wraps to 1.5 and raises animation end again.
    four4->imageIndex = 3;
    four4->imageSpeed = 2.5f;
    EXPECT_EQ(Steps(), "four\nnone\n");
    EXPECT_EQ(four4->imageIndex, 1.5f);
}

TEST_F(FrameTest, DeferredChangesKeepTheActiveListInDepthOrder)
{
    Start(R"({
      "objects": {"obj": {"events": {"step": "if (test_x() == 1) test_depth(5);"}}},
      "rooms": {"rm": {"instances": [{"object": "obj", "x": 1}, {"object": "obj", "x": 2}, {"object": "obj", "x": 3}]}}
    })");
    // The instances at x 2 and x 3 get depth 5 before any step; applying the deferred changes
    // leaves the order 1 2 3.
    Find("obj")->next->SetDepth(5);
    Find("obj")->next->next->SetDepth(5);
    ApplyDeferredChanges();
    EXPECT_EQ(ActiveOrder(), "1 2 3 ");
    // A depth shared with others goes after them.
    Steps();
    // In the step, the instance at x 1 moves to depth 5 and lands after the two already there.
    EXPECT_EQ(ActiveOrder(), "2 3 1 ");
    // The deferred depth changes are consumed within the step.
    EXPECT_EQ(g_Object.pendingDepthChanges.count, 0);
}

TEST_F(FrameTest, MotionMovesByTheSpeedsAfterFrictionAndGravity)
{
    Start(R"({"objects": {"obj": {}}, "rooms": {"rm": {"instances": [{"object": "obj", "x": 10, "y": 20}]}}})");
    CInstance* inst = Find("obj");
    // Horizontal speed 3 and a gravity of 1 give a move of (3, 1) in one step: x goes from 10 to
    // 13, y from 20 to 21, and the previous coordinates keep the start.
    inst->SetHspeed(3);
    inst->gravity = 1;  // downwards
    Steps();
    EXPECT_FLOAT_EQ(inst->x, 13);
    EXPECT_FLOAT_EQ(inst->y, 21);
    EXPECT_FLOAT_EQ(inst->xprevious, 10);
    EXPECT_FLOAT_EQ(inst->yprevious, 20);
}

TEST_F(FrameTest, OutsideRoomOncePerExitAndViewEvents)
{
    Start(R"({
      "objects": {"obj": {"events": {
        "outside_room": "show_debug_message(\"outside\");",
        "outside_view0": "show_debug_message(\"outside view\");",
        "boundary_view0": "show_debug_message(\"boundary view\");"}}},
      "rooms": {"rm": {"width": 100, "height": 100, "views_enabled": true,
                       "views": [{"visible": true, "x": 0, "y": 0, "width": 50, "height": 50}],
                       "instances": [{"object": "obj", "x": 100, "y": 10}]}}
    })");
    // At x 100 in a 100-wide room the instance is outside the 50-wide view but not outside the
    // room.
    CInstance* inst = Find("obj");
    // On the room's right edge: inside the room, outside the view.
    EXPECT_EQ(Steps(), "outside view\nboundary view\n");
    inst->SetHspeed(1);
    // The first step past the edge raises outside the room once; the second step raises only the
    // view events again.
    EXPECT_EQ(Steps(2), "outside\noutside view\nboundary view\noutside view\nboundary view\n");
    inst->SetHspeed(-60);
    EXPECT_EQ(Steps(), "");  // at 41: back inside both
    inst->SetHspeed(70);
    // Leaving the room again after coming back inside raises outside the room a second time.
    EXPECT_EQ(Steps(), "outside\noutside view\nboundary view\n");
}

TEST_F(FrameTest, SolidCollisionsMoveBothBackAroundTheEvents)
{
    SpriteGeometry box;
    // 10 x 10 boxes: the mover at x 0 spans 0 to 9, and the wall spans 20 to 29.
    box.right = box.bottom = 9;
    box.width = box.height = 10;
    TestSprite_Set(0, &box);
    Start(R"({
      "objects": {
        "obj_mover": {"sprite": 0, "events": {"collision:obj_wall": "show_debug_message(\"hit \" + string(test_x()));"}},
        "obj_wall": {"sprite": 0, "solid": true, "events": {"collision:obj_mover": "show_debug_message(\"wall hit\");"}}},
      "rooms": {"rm": {"instances": [{"object": "obj_mover", "x": 0}, {"object": "obj_wall", "x": 20}]}}
    })");
    CInstance* mover = Find("obj_mover");
    mover->SetHspeed(8);
    // The first move takes the mover to 8, so it spans 8 to 17 and stays clear of the wall at 20.
    EXPECT_EQ(Steps(), "");
    EXPECT_FLOAT_EQ(mover->x, 8);
    // Overlapping after its move: back to 8 for the events, forward again,
    // still overlapping, back to 8.
    EXPECT_EQ(Steps(), "hit 8\nwall hit\n");
    EXPECT_FLOAT_EQ(mover->x, 8);
    // The solid wall is not moved by the collision.
    EXPECT_FLOAT_EQ(Find("obj_wall")->x, 20);
}

TEST_F(FrameTest, TimelinesRunThePassedMoments)
{
    Start(R"({
      "objects": {"obj": {}},
      "timelines": {"tl": {"0": "show_debug_message(\"m0\");", "1": "show_debug_message(\"m1\");",
                           "2": "show_debug_message(\"m2\");", "3": "show_debug_message(\"m3\");"}},
      "rooms": {"rm": {"instances": [{"object": "obj"}]}}
    })");
    CInstance* inst = Find("obj");
    inst->timelineIndex = 0;
    // A speed of 2 passes two moments per step: 0 to 2 runs m0 and m1, 2 to 4 runs m2 and m3, and
    // then no moments are left.
    inst->timelineSpeed = 2;
    inst->timelineRunning = true;
    EXPECT_EQ(Steps(), "m0\nm1\n");
    EXPECT_EQ(Steps(), "m2\nm3\n");
    EXPECT_EQ(Steps(), "");
    // Backwards with looping: below 0 the position wraps to the last moment,
    // which runs next, then down from there.
    inst->timelineSpeed = -1;
    inst->timelineLoop = true;
    inst->timelinePosition = 0;
    // The step that wraps the position runs no moment.
    EXPECT_EQ(Steps(), "");
    EXPECT_FLOAT_EQ(inst->timelinePosition, 3);
    EXPECT_EQ(Steps(2), "m3\nm2\n");
}

TEST_F(FrameTest, NoStepWithoutARoomOrAfterTheGameEnded)
{
    Start(R"({"objects": {"obj": {"events": {"step": "show_debug_message(\"step\"); game_end();",
                                              "begin_step": "show_debug_message(\"begin\");"}}},
              "rooms": {"rm": {"instances": [{"object": "obj"}]}}})");
    // game_end stops the game during its step and leaves the end code pending.
    EXPECT_EQ(Steps(), "begin\nstep\n");
    EXPECT_FALSE(g_Run.gameRunning);
    EXPECT_EQ(NewRoomCode, ROOM_CODE_END);
    // Later frames run no event code; nothing is torn down.
    EXPECT_EQ(Steps(), "");
    EXPECT_NE(g_Room.current, nullptr);
    // After the game is freed, a step is still run; the test only requires that it returns.
    Run_FreeGame();
    DoAStep();
}

}  // namespace
}  // namespace gametest
