// The action built-ins whose effects are easiest to read inside: the mouse
// question, the instance fields the timeline, sprite and motion actions set,
// the caption settings and the wrap modes.
#include <string>

#include "Code/Code_State.h"
#include "GameTest.h"
#include "IO/IO_Main.h"
#include "Object/Instance_Class.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Global.h"
#include "support/VMHarness.h"

namespace gametest {
namespace {

class Actions : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        IO_Reset();
        IO_Init();
        std::string log;
        ASSERT_TRUE(Load(R"({
          "objects": {"obj_a": {}},
          "rooms": {"rm": {"width": 200, "height": 100, "instances": [{"object": "obj_a", "x": 50, "y": 40}]}}
        })",
                         twpack::CodeMode::Source, &log))
            << log;
        Capture([&] { StartFirstRoom(); });
        inst = g_Room.current->activeHead;
        ASSERT_NE(inst, nullptr);
    }

    std::string Run(const std::string& text) { return VMHarness::RunCaptured(text, inst); }

    CInstance* inst = nullptr;
};

TEST_F(Actions, MouseQuestionSeesHeldAndReleasedButtons)
{
    // Button 2 (bit 1) held.
    g_IO.deviceButtons[0] = 2;
    IO_Update();
    EXPECT_EQ(Run("show_debug_message(string(action_if_mouse(2)) + string(action_if_mouse(1)) + "
                  "string(action_if_mouse(0)) + string(action_if_mouse(7)));"),
              "1000\n");
    // Released in this frame: still yes for that button; now none is held.
    g_IO.deviceButtons[0] = 0;
    IO_Update();
    EXPECT_EQ(Run("show_debug_message(string(action_if_mouse(2)) + string(action_if_mouse(1)) + "
                  "string(action_if_mouse(-1)));"),
              "101\n");
    IO_Update();
    EXPECT_EQ(Run("show_debug_message(action_if_mouse(2));"), "0\n");
}

TEST_F(Actions, TimelineSpriteAndMotionFields)
{
    Run("action_set_timeline(3, 7);");
    EXPECT_EQ(inst->timelineIndex, 3);
    EXPECT_EQ(inst->timelinePosition, 7.0f);
    EXPECT_TRUE(inst->timelineRunning);
    Run("action_timeline_set(4, 2, 1, 1);");  // start 1: not running; loop 1
    EXPECT_EQ(inst->timelineIndex, 4);
    EXPECT_FALSE(inst->timelineRunning);
    EXPECT_TRUE(inst->timelineLoop);
    Run("action_timeline_start(); action_set_relative(1); action_set_timeline_position(3); "
        "action_set_timeline_speed(1);");
    EXPECT_TRUE(inst->timelineRunning);
    EXPECT_EQ(inst->timelinePosition, 5.0f);
    EXPECT_EQ(inst->timelineSpeed, 2.0f);
    Run("action_timeline_stop();");
    EXPECT_FALSE(inst->timelineRunning);
    EXPECT_EQ(inst->timelinePosition, 0.0f);

    // Mirror 3 negates both scales.
    Run("action_sprite_transform(2, 3, 45, 3); action_sprite_colour(255.4, 0.5);");
    EXPECT_EQ(inst->imageXScale, -2.0f);
    EXPECT_EQ(inst->imageYScale, -3.0f);
    EXPECT_EQ(inst->imageAngle, 45.0f);
    EXPECT_EQ(inst->imageBlend, 255u);
    EXPECT_EQ(inst->imageAlpha, 0.5f);
    Run("action_sprite_transform(1, 1, 0, 2);");
    EXPECT_EQ(inst->imageXScale, 1.0f);
    EXPECT_EQ(inst->imageYScale, -1.0f);

    // Relative gravity adds both values; the path position stays in 0..1.
    inst->gravityDirection = 270;
    inst->gravity = 1;
    Run("action_set_relative(1); action_set_gravity(-90, 0.5); action_path_position(0.75); action_path_position(0.75);");
    EXPECT_EQ(inst->gravityDirection, 180.0f);
    EXPECT_EQ(inst->gravity, 1.5f);
    EXPECT_EQ(inst->pathPosition, 1.0f);
}

TEST_F(Actions, CaptionSettings)
{
    g_Run.captionSet = false;
    Run("action_set_caption(1, \"S:\", 0.4, \"L:\", 1.2, 5);");
    EXPECT_TRUE(g_Run.showScore);
    EXPECT_FALSE(g_Run.showLives);
    EXPECT_TRUE(g_Run.showHealth);
    EXPECT_STREQ(g_Run.captionScore, "S:");
    EXPECT_STREQ(g_Run.captionLives, "L:");
    EXPECT_STREQ(g_Run.captionHealth, "");  // not a text
    EXPECT_TRUE(g_Run.captionSet);
    // Show flags are set only by values rounding to 1.
    Run("action_set_caption(2, 0, 1, 0, 0, 0);");
    EXPECT_FALSE(g_Run.showScore);
    EXPECT_TRUE(g_Run.showLives);
    EXPECT_STREQ(g_Run.captionScore, "");
}

TEST_F(Actions, WrapModesChooseTheAxes)
{
    // Moving left and up past the room's corner (no sprite: w = h = 0).
    struct Case {
        const char* mode;
        float x, y;
    };
    const Case cases[] = {{"0", 195, -5}, {"1", -5, 95}, {"2", 195, 95}, {"5", -5, -5}};
    for (const Case& c : cases) {
        inst->SetPosition(-5, -5);
        inst->SetHspeed(-1);
        inst->SetVspeed(-1);
        Run(std::string("action_wrap(") + c.mode + ");");
        EXPECT_EQ(inst->x, c.x) << "mode " << c.mode;
        EXPECT_EQ(inst->y, c.y) << "mode " << c.mode;
    }
}

}  // namespace
}  // namespace gametest
