// The built-in variables: their ids in registration order, the getters and
// setters of an instance and of the game, and what game code sees of them.
#include <string>
#include <vector>

#include "Code/ErrorReport.h"
#include "Code/Code_State.h"
#include "Code/VM.h"
#include "Code/World.h"
#include "GameTest.h"
#include "IO/IO_Main.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Event.h"
#include "Game/Room_Change.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Global.h"
#include "Code/VariableAccess.h"
#include "Code/VariableNames.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/HarnessTest.h"
#include "support/VMHarness.h"

namespace gametest {
namespace {

// Fixture for the built-in variable table. It loads a game whose obj_a prints when lives or health
// run out and on user event 3, gives it three argument scripts, and adds a second, empty room so
// room_last has something to count. It then starts the first room.
class BuiltinVariables : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        std::string log;
        // The other:6 and other:9 handlers print the value that triggered them, so
        // GameGlobalsAndTheirEvents can count how often each fires. scr_outer calls scr_inner to
        // test argument slots across a nested call.
        ASSERT_TRUE(Load(R"({
          "objects": {
            "obj_a": {"events": {
              "other:6": "show_debug_message(\"no more lives \" + string(lives));",
              "other:9": "show_debug_message(\"no more health \" + string(health));",
              "user3": "show_debug_message(\"user 3\");"}},
            "obj_b": {}
          },
          "scripts": {"scr_args": "show_debug_message(string(argument_count) + \" \" + string(argument0) + \" \" + string(argument[1])); argument1 = 7; return argument[1];",
                      "scr_inner": "var seen; seen = string(argument6) + string(argument2); argument[3] = \"inner\"; argument9 = 9; return seen;",
                      "scr_outer": "argument[6] = \"keep\"; argument2 = 2; argument0 = scr_inner(1); return string(argument0) + \" \" + argument6 + string(argument2) + string(argument3) + string(argument9);"},
          "rooms": {"rm": {"instances": [{"object": "obj_a", "x": 5, "y": 6}, {"object": "obj_b"}]}, "rm_two": {}}
        })",
                         twpack::CodeMode::Source, &log))
            << log;
        StartFirstRoom();
        // The tests take this to be the obj_a instance at (5, 6): object_index reads 0 and
        // bbox_left reads 5 with no sprite.
        inst = g_Room.current->activeHead;
    }

    static int Id(const char* name)
    {
        // A name that isn't registered fails the expectation, but its negative id is still
        // returned, so Get and Set go on with it.
        int id = Variable_FindBuiltin(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }

    // The variable's value on inst as text; "<failed>" when the read fails.
    std::string Get(const char* name, int index = ARRAY_WHOLE)
    {
        // v starts zeroed and is freed on both paths, so a string that a getter hands back is not
        // kept past the call.
        VMValue v{};
        bool ok = Variable_GetValue(inst, Id(name), index, &v);
        std::string text = ok ? VMHarness::ValueText(v) : "<failed>";
        Value_Free(&v);
        return text;
    }

    bool Set(const char* name, double value, int index = ARRAY_WHOLE)
    {
        VMValue v{};
        // Only real is filled in; kind keeps its zero-initialized value.
        v.real = value;
        return Variable_SetValue(inst, Id(name), index, &v);
    }

    bool SetText(const char* name, const char* text)
    {
        VMValue v{};
        v.kind = VALUE_STRING;
        // The const is cast away and v is not freed here, so the setter works on the caller's
        // literal.
        v.str = (char*)text;
        return Variable_SetValue(inst, Id(name), ARRAY_WHOLE, &v);
    }

    // Runs statements on inst with the console captured.
    std::string Run(const std::string& text)
    {
        return VMHarness::RunCaptured(text, inst);
    }

    CInstance* inst = nullptr;
};

TEST_F(BuiltinVariables, IdsFollowTheRegistrationOrder)
{
    // Each id is the position of its name in this list, so a row added or moved in the
    // registration shifts every later id and must be mirrored here.
    const std::vector<std::string> expected = {
        // The variables of an instance.
        "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed",
        "friction", "gravity", "gravity_direction", "object_index", "id", "alarm", "solid", "visible",
        "persistent", "depth", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index",
        "image_index", "image_single", "image_number", "sprite_width", "sprite_height", "sprite_xoffset",
        "sprite_yoffset", "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_blend",
        "image_speed", "mask_index", "path_index", "path_position", "path_positionprevious", "path_speed",
        "path_scale", "path_orientation", "path_endaction", "timeline_index", "timeline_position",
        "timeline_speed", "timeline_running", "timeline_loop", "async_load", "iap_data", "phy_rotation",
        "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
        "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping",
        "phy_bullet", "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y",
        "phy_speed", "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious",
        "phy_position_yprevious", "phy_collision_points", "phy_collision_x", "phy_collision_y",
        "phy_col_normal_x", "phy_col_normal_y", "display_aa", "delta_time", "webgl_enabled",
        // Script arguments and constants.
        "argument_relative", "argument", "argument0", "argument1", "argument2", "argument3", "argument4",
        "argument5", "argument6", "argument7", "argument8", "argument9", "argument10", "argument11",
        "argument12", "argument13", "argument14", "argument15", "argument_count", "debug_mode",
        "pointer_invalid", "pointer_null", "undefined",
        // Room and game.
        "room", "room_first", "room_last", "transition_kind", "transition_steps", "score", "lives", "health",
        "game_id", "game_guid", "game_display_name", "game_project_name", "game_save_id", "working_directory",
        "temp_directory", "program_directory", "instance_count", "instance_id", "room_width", "room_height",
        "room_caption", "room_speed", "room_persistent", "background_color", "background_showcolor",
        "background_colour", "background_showcolour",
        // Backgrounds and views.
        "background_visible", "background_foreground", "background_index", "background_x", "background_y",
        "background_width", "background_height", "background_htiled", "background_vtiled",
        "background_xscale", "background_yscale", "background_hspeed", "background_vspeed", "background_blend",
        "background_alpha", "view_enabled", "view_current", "view_visible", "view_xview", "view_yview",
        "view_wview", "view_hview", "view_xport", "view_yport", "view_wport", "view_hport", "view_angle",
        "view_hborder", "view_vborder", "view_hspeed", "view_vspeed", "view_object", "view_surface_id",
        // Input, captions, time, events and errors.
        "mouse_x", "mouse_y", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
        "keyboard_lastchar", "keyboard_string", "cursor_sprite", "show_score", "show_lives", "show_health",
        "caption_score", "caption_lives", "caption_health", "fps", "fps_real", "current_time", "current_year",
        "current_month", "current_day", "current_weekday", "current_hour", "current_minute", "current_second",
        "event_type", "event_number", "event_object", "event_action", "secure_mode", "error_occurred",
        "error_last", "application_surface",
        // The platform's.
        "os_type", "os_device", "os_version", "os_browser", "browser_width", "browser_height",
    };
    // The count is checked first and fatally, so the loop below never asks for a name past the
    // table.
    ASSERT_EQ(Variable_BuiltinCount(), (int)expected.size());
    for (int id = 0; id < (int)expected.size(); ++id) EXPECT_EQ(Variable_BuiltinName(id), expected[id]) << id;
    // Read-only rows have no setter; the British spellings share the American rows'.
    EXPECT_FALSE(Variable_BuiltinEntry(Id("id"))->canSet);
    EXPECT_TRUE(Variable_BuiltinEntry(Id("x"))->canSet);
    // Both spellings resolve to the same getter function, so either name reads the same field.
    EXPECT_EQ(Variable_BuiltinEntry(Id("background_colour"))->getter,
              Variable_BuiltinEntry(Id("background_color"))->getter);
}

TEST_F(BuiltinVariables, MotionIsKeptConsistent)
{
    // hspeed 3 and vspeed -4 give speed sqrt(9 + 16) = 5. Because a negative vspeed points up,
    // direction is atan2(4, 3), about 53.13 degrees.
    EXPECT_TRUE(Set("hspeed", 3));
    EXPECT_TRUE(Set("vspeed", -4));
    EXPECT_EQ(Get("speed"), "5");
    EXPECT_EQ(Get("direction").substr(0, 5), "53.13");
    const struct {
        double in;
        const char* out;
    } directions[] = {{-90, "270"}, {720, "0"}, {360, "0"}, {450.5, "90.50"}};
    for (const auto& d : directions) {
        Set("direction", d.in);
        EXPECT_EQ(Get("direction"), d.out) << d.in;
    }
    Set("direction", 90);
    // With direction 90, speed 2 gives hspeed 2 * cos(90°), a tiny non-zero that is snapped to 0,
    // and vspeed -2.
    Set("speed", 2);
    EXPECT_EQ(Get("hspeed"), "0");  // snapped
    EXPECT_EQ(Get("vspeed"), "-2");

    Set("x", 12.25);
    EXPECT_EQ(Get("x"), "12.25");
    // Writing x marks the box for recomputing rather than updating it at once.
    EXPECT_TRUE(inst->bboxDirty);
    Set("depth", 7);
    Set("depth", 8);
    // Two depth writes from the same instance leave a single pending change, not one per write.
    EXPECT_EQ(g_Object.pendingDepthChanges.count, 1);
}

TEST_F(BuiltinVariables, InstanceFlagsImagePathAndAlarms)
{
    // Each case writes one variable and reads back another, or the same one. The flags don't share
    // one conversion: visible reads -1 as true while timeline_running reads it as false.
    // path_position and path_positionprevious are clamped to 0..1, and image_single drives
    // image_speed.
    const struct {
        const char* name;
        double in;
        const char* read;
        const char* out;
    } cases[] = {
        {"visible", -1, "visible", "1"},
        {"visible", 0.5, "visible", "0"},  // ties to even
        {"solid", 1.5, "solid", "1"},
        {"timeline_running", -1, "timeline_running", "0"},
        {"timeline_loop", 1.5, "timeline_loop", "1"},
        {"path_position", 1.7, "path_position", "1"},
        {"path_positionprevious", -3, "path_positionprevious", "0"},
        {"image_single", 2, "image_speed", "0"},
        {"image_single", -1, "image_speed", "1"},
        {"image_blend", 16777215.4, "image_blend", "16777215"},
        {"mask_index", 2.5, "mask_index", "2"},
        {"image_xscale", 2, "image_xscale", "2"},
    };
    for (const auto& c : cases) {
        // Every case's setter must succeed before its read-back is checked.
        EXPECT_TRUE(Set(c.name, c.in)) << c.name;
        EXPECT_EQ(Get(c.read), c.out) << c.name << " = " << c.in;
    }
    // image_index is still 2 from the image_single = 2 case; the later -1 changed only
    // image_speed.
    EXPECT_EQ(Get("image_index"), "2");  // kept when image_single went negative
    EXPECT_EQ(Get("image_single"), "-1");

    // Index 12 writes alarm 0; index -1 then reads alarm 0 as well, giving 5.
    Set("alarm", 5, 12);  // an index past 11 acts on alarm 0
    EXPECT_EQ(Get("alarm", 0), "5");
    Set("alarm", 4, 3);
    EXPECT_EQ(Get("alarm", 3), "4");
    EXPECT_EQ(Get("alarm", -1), "5");

    // A read-only row's setter reports failure rather than ignoring the write.
    EXPECT_FALSE(Set("id", 1));  // read-only
    EXPECT_EQ(Get("object_index"), "0");
    EXPECT_EQ(Get("image_number"), "0");  // no sprite
    EXPECT_EQ(Get("sprite_width"), "0");
    // With no sprite the box edge is the position, so bbox_left equals x = 5.
    EXPECT_EQ(Get("bbox_left"), "5");

    // The physics rows fail without a body.
    EXPECT_EQ(Get("phy_mass"), "<failed>");
    // Physics setters fail as well as getters when the instance has no body.
    EXPECT_FALSE(Set("phy_rotation", 1));
    EXPECT_EQ(Get("phy_collision_points"), "<failed>");  // no world either
    // webgl_enabled reads 1 in this setup.
    EXPECT_EQ(Get("webgl_enabled"), "1");
}

TEST_F(BuiltinVariables, RoomBackgroundsAndViewsByIndex)
{
    // Without an index the setter acts on view 0; an index outside 0..7, such as 9, also lands on
    // view 0, and 7 reaches the last view.
    Set("view_xview", 11);
    EXPECT_EQ(Get("view_xview", 0), "11");
    Set("view_xview", 12, 9);  // outside 0..7: view 0
    EXPECT_EQ(Get("view_xview"), "12");
    Set("view_xview", 13, 7);
    EXPECT_EQ(g_Room.current->views[7].viewX, 13.0f);
    // Index -1 acts on background 0, as the alarm row does for alarm 0.
    Set("background_visible", 1, -1);
    EXPECT_TRUE(g_Room.current->backgrounds[0].visible);
    // Reading the width of background 3, which names no asset, gives 0 rather than failing.
    EXPECT_EQ(Get("background_width", 3), "0");  // no such background asset

    // room_persistent rounds ties to even: 0.5 gives 0 and 1.5 gives 1.
    Set("room_persistent", 0.5);
    EXPECT_EQ(Get("room_persistent"), "0");
    Set("room_persistent", 1.5);
    EXPECT_EQ(Get("room_persistent"), "1");
    // A write through the British spelling is seen through the American one.
    Set("background_colour", 255);
    EXPECT_EQ(Get("background_color"), "255");
    SetText("room_caption", "Hello");
    EXPECT_EQ(Get("room_caption"), "Hello");

    // The count covers both placed instances, obj_a and obj_b. instance_id 0 is inst itself, and
    // index 2, one past the last, reads -4.
    EXPECT_EQ(Get("instance_count"), "2");
    EXPECT_EQ(Get("instance_id", 0), std::to_string(inst->id));
    EXPECT_EQ(Get("instance_id", 2), "-4");
    // The two rooms rm and rm_two give first 0 and last 1.
    EXPECT_EQ(Get("room_first"), "0");
    EXPECT_EQ(Get("room_last"), "1");

    // A speed below 1 is refused with its message and the set fails.
    std::string out = Capture([&] { EXPECT_FALSE(Set("room_speed", 0.4)); });
    // The refused write prints its message and leaves the starting speed of 30 in place.
    EXPECT_NE(out.find("Trying to set the room speed to a value <= 0."), std::string::npos) << out;
    EXPECT_EQ(Get("room_speed"), "30");

    Set("room", 1);
    // Writing room only records the target in NewRoomCode. It is reset here so the pending change
    // does not stay for the rest of the test.
    EXPECT_EQ(NewRoomCode, 1);
    NewRoomCode = ROOM_CODE_NONE;
}

TEST_F(BuiltinVariables, GameGlobalsAndTheirEvents)
{
    // The starting values of the game globals.
    EXPECT_EQ(Get("lives"), "-1");
    EXPECT_EQ(Get("health"), "100");
    EXPECT_EQ(Get("caption_score"), "Score: ");
    std::string out = Run("lives = 1; lives = 0; lives = -1; health = 0.5; health = 0; health = -2;");
    // Each event fires once, on the write that takes the value from above 0 down to 0. Lives 1 → 0
    // fires with 0, and health 0.5 → 0 does the same; the later writes to -1 and -2 fire nothing.
    EXPECT_EQ(out, "no more lives 0\nno more health 0\n");

    // A transition kind other than 0 prints this message and is stored as 0.
    out = Capture([&] { Set("transition_kind", 3); });
    EXPECT_EQ(out, "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                   "SV_TransitionKind() .\n");
    EXPECT_EQ(Get("transition_kind"), "0");
    // The steps write is accepted, but the value reads back as 0.
    EXPECT_TRUE(Set("transition_steps", 4));
    EXPECT_EQ(Get("transition_steps"), "0");

    Set("show_score", 0);
    // Writing any show flag marks the caption as set.
    EXPECT_TRUE(g_Run.captionSet);
    SetText("caption_lives", "L: ");
    EXPECT_EQ(Get("caption_lives"), "L: ");
    // error_occurred is stored rounded, so 0.4 reads 0.
    Set("error_occurred", 0.4);
    EXPECT_EQ(Get("error_occurred"), "0");
    SetText("error_last", "bad");
    EXPECT_EQ(Get("error_last"), "bad");
    EXPECT_EQ(Get("game_display_name"), "game");  // the header names one
    // pointer_null reads the same text as a pointer value holding nullptr.
    EXPECT_EQ(Get("pointer_null"), VMHarness::ValueText(VMValue{{.ptr = nullptr}, 0, VALUE_PTR}));
    EXPECT_EQ(Get("undefined"), "undefined");
    // The surface id is compared as that constant converted to int.
    EXPECT_EQ(Get("application_surface"), std::to_string((int)0xFEEEDEADu));
}

TEST_F(BuiltinVariables, InputVariables)
{
    // An empty string stores last char 0 and reads back as an empty string.
    SetText("keyboard_lastchar", "");
    EXPECT_EQ(IO_GetLastChar(), 0);
    EXPECT_EQ(Get("keyboard_lastchar"), "");
    SetText("keyboard_lastchar", "\xC3\xA9");  // the first byte, sign-extended
    // Only the first byte, 0xC3, is kept; sign-extended it is stored as 0xFFC3.
    EXPECT_EQ(IO_GetLastChar(), 0xFFC3);
    SetText("keyboard_lastchar", "z");
    EXPECT_EQ(Get("keyboard_lastchar"), "z");
    SetText("keyboard_string", "typed");
    EXPECT_EQ(Get("keyboard_string"), "typed");
    // The write succeeds or fails silently; the key is not read back here.
    Set("keyboard_key", 300);  // ignored
    Set("keyboard_lastkey", 65);
    EXPECT_EQ(Get("keyboard_lastkey"), "65");
    Set("mouse_button", 4);  // ignored
    // The mouse_button write is ignored, so it still reads 0, while mouse_lastbutton accepts 2.
    EXPECT_EQ(Get("mouse_button"), "0");
    Set("mouse_lastbutton", 2);
    EXPECT_EQ(Get("mouse_lastbutton"), "2");

    g_IO.deviceX[0] = 100;
    g_IO.deviceY[0] = 50;
    // The position is read from input device 0 and comes back unchanged in this room.
    EXPECT_EQ(Get("mouse_x"), "100");
    EXPECT_EQ(Get("mouse_y"), "50");
}

TEST_F(BuiltinVariables, ArgumentsOfAScript)
{
    std::string out = Run("show_debug_message(scr_args(\"a\", 5, 6));");
    // scr_args prints count 3, argument0 "a" and argument[1] 5. It then writes argument1 = 7 and
    // returns argument[1] as 7, so the two names reach the same slot.
    EXPECT_EQ(out, "3 a 5\n7\n");

    // An argument that was not passed: the fatal report (only the flag in
    // silent-error mode).
    g_Code.silentErrors = true;
    // Under silentErrors, reading index 3 with only 2 arguments sets errorFlag and yields 0
    // instead of a fatal report. Both settings are restored afterwards.
    g_Code.errorFlag = false;
    g_Code.argumentCount = 2;
    EXPECT_EQ(Get("argument", 3), "0");
    EXPECT_TRUE(g_Code.errorFlag);
    g_Code.silentErrors = false;
    g_Code.argumentCount = 0;
}

TEST_F(BuiltinVariables, SlotsWrittenPastTheCountAreTheScriptsOwn)
{
    // The callee sees none of the caller's slots and leaves none behind;
    // the caller gets its own back, texts included.
    EXPECT_EQ(Run("show_debug_message(scr_outer(0));"), "00 keep200\n");
    // scr_inner called again at the top level sees none of scr_outer's slots, which appends "00".
    EXPECT_EQ(Run("show_debug_message(scr_outer(0) + scr_inner(0));"), "00 keep20000\n");
    // After both calls the active slots are the top-level ones again, and every top-level slot
    // still reads 0.
    EXPECT_EQ(g_Code.argumentSlots, g_Code.topSlots);
    for (const VMValue& v : g_Code.topSlots) EXPECT_EQ(VMHarness::ValueText(v), "0");
}

TEST_F(BuiltinVariables, EventContextVariables)
{
    std::string out = Run("event_user(3); show_debug_message(event_type);");
    // event_user runs obj_a's user 3 handler; once it returns, event_type reads 0 at the top
    // level.
    EXPECT_EQ(out, "user 3\n0\n");
    g_Code.eventContext = EventContext{0, 7, 13, 2};
    // The braces put the object first: the values 0, 7, 13 and 2 come back as event_object 0,
    // event_type 7, event_number 13 and event_action 2. The context is cleared afterwards.
    EXPECT_EQ(Get("event_type") + Get("event_number") + Get("event_object") + Get("event_action"), "71302");
    g_Code.eventContext = EventContext{};
}

}  // namespace
}  // namespace gametest
