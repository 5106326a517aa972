// The keyboard, mouse and highscore built-ins, and the event, external,
// debug-output and variable-by-name built-ins, as game code calls them.
#include <string>

#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "GameTest.h"
#include "IO/IO_Main.h"
#include "Object/Instance_Class.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Global.h"
#include "Run/Run_Score.h"
#include "Runner/Runner_Options.h"
#include "Code/VariableList.h"
#include "host/HostPaths.h"
#include "support/TempFolder.h"
#include "support/HarnessTest.h"
#include "support/VMHarness.h"

namespace gametest {
namespace {

// Each test gets a fresh temp folder as the save root, input set up again, and a loaded one-room
// game holding an obj_child (whose parent is obj_parent) and then an obj_alone; inst is the room's
// active head, which the event tests rely on being the obj_child.
class GameBuiltins : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        std::string folder = TempFolder_Make("builtins");
        // An empty path means no folder was made; highscore files are written under this root, so
        // the test cannot go on without it.
        ASSERT_NE(folder, "");
        save = folder + "/";
        ASSERT_TRUE(HostPaths_SetSaveRoot(save.c_str()));
        IO_Reset();
        IO_Init();
        std::string log;
        // obj_alone has no parent, so its user0 calls event_inherited with nothing to inherit;
        // EventsFromGameCode checks this case.
        ASSERT_TRUE(Load(R"({
          "objects": {
            "obj_parent": {"events": {"user1": "show_debug_message(\"parent user1\");",
                                      "create": "show_debug_message(\"parent create\");"}},
            "obj_child": {"parent": "obj_parent", "events": {
              "user1": "show_debug_message(\"child user1\"); event_inherited();",
              "user3": "show_debug_message(\"child user3\");"}},
            "obj_alone": {"events": {"user0": "event_inherited(); show_debug_message(\"alone\");"}}
          },
          "rooms": {"rm": {"instances": [{"object": "obj_child", "x": 4}, {"object": "obj_alone"}]}}
        })",
                         twpack::CodeMode::Source, &log))
            << log;
        // Output printed while the first room starts goes into this capture, so it never shows up
        // in a test's Run output.
        Capture([&] { StartFirstRoom(); });
        inst = g_Room.current->activeHead;
    }
    void TearDown() override
    {
        // Cleared here as well as in VariablesByName, so a test that stops early does not leave
        // strict variables on for the tests after it.
        g_Code.strictVariables = false;
        TempFolder_Remove(save);
        GameTest::TearDown();
    }

    // Runs statements on inst with the console captured.
    std::string Run(const std::string& text, CInstance* self = nullptr)
    {
        // A null self means the fixture's inst.
        return VMHarness::RunCaptured(text, self != nullptr ? self : inst);
    }

    // Each expression's value, one line each.
    std::string Values(const std::vector<std::string>& expressions)
    {
        std::string code;
        // One show_debug_message per expression gives one output line per value, in the same order
        // as the list.
        for (const std::string& e : expressions) code += "show_debug_message(" + e + ");\n";
        return Run(code);
    }

    // The first line of the error message an error report printed.
    static std::string ErrorOf(const std::string& out)
    {
        // The message is taken as the text after the first run of three newlines, up to the next
        // newline; with no such run the result is "", which the cases below expect when no error
        // is reported.
        size_t at = out.find("\n\n\n");
        return at == std::string::npos ? "" : out.substr(at + 3, out.find('\n', at + 3) - at - 3);
    }

    std::string save;
    CInstance* inst = nullptr;
};

TEST_F(GameBuiltins, KeyboardAndMouseChecks)
{
    // 'B' goes down and up before the update, so keyboard_check(66) is 0 while
    // keyboard_check_pressed(66) is 1; key 0 stays held. Key codes 256 and -5 and the fraction 2.5
    // all read as 0. The button mask 2 makes mb_right and button_pressed(2) true.
    IO_HostKey(0, true);
    IO_HostKey('B', true);
    IO_HostKey('B', false);
    g_IO.deviceButtons[0] = 2;
    IO_Update();
    EXPECT_EQ(Values({"keyboard_check(1)", "keyboard_check(0)", "keyboard_check(66)", "keyboard_check_pressed(66)",
                      "keyboard_check_released(vk_anykey)", "keyboard_check(256)", "keyboard_check(-5)",
                      "keyboard_check_pressed(2.5)", "mouse_check_button(mb_any)", "mouse_check_button(mb_none)",
                      "mouse_check_button(mb_right)", "mouse_check_button(4)", "mouse_check_button_pressed(2)",
                      "mouse_check_button_released(1)"}),
              "1\n0\n0\n1\n1\n0\n0\n0\n1\n0\n1\n0\n1\n0\n");

    // Once no key is held, keyboard_check(vk_nokey) is 1.
    IO_HostKey(0, false);
    IO_Update();
    EXPECT_EQ(Values({"keyboard_check(vk_nokey)"}), "1\n");

    // All three buttons are down before the clears.
    g_IO.deviceButtons[0] = 7;
    IO_Update();
    Run("mouse_clear(2.6);");  // rounds: button 3
    EXPECT_TRUE(IO_Button_Down(2, 0));
    EXPECT_FALSE(IO_Button_Down(3, 0));
    Run("mouse_clear(-1.5);");  // truncates: every button
    EXPECT_EQ(Values({"mouse_check_button(mb_any)"}), "0\n");

    // After keyboard_unset_map, key 65 maps to itself again; the printed value is not checked.
    Run("keyboard_set_map(65, 66); show_debug_message(keyboard_get_map(65)); keyboard_unset_map();");
    EXPECT_EQ(IO_GetKeyMap(65), 65);
    // A string argument is ignored, and the real 0.5 turns double-tap off.
    Run("device_mouse_dbclick_enable(\"0\");");  // not a real: no change
    EXPECT_TRUE(IO_DoubleTapEnabled());
    Run("device_mouse_dbclick_enable(0.5);");
    EXPECT_FALSE(IO_DoubleTapEnabled());

    IO_SetKeyboardString("abc");
    Run("io_clear();");
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    // The test host reports no wheel movement and no joystick.
    EXPECT_EQ(Values({"mouse_wheel_up()", "joystick_exists(1)"}), "0\n0\n");
}

TEST_F(GameBuiltins, HighscoresAreKeptInTheirFile)
{
    // B's 100.4 is stored as 100 and sorts after A's equal score. The current score of 75 is added
    // under the name DEFAULT, and an empty slot is named <nobody>. The values add as numbers: 100
    // + 75 = 175.
    g_Run.score = 75;
    EXPECT_EQ(Run("highscore_add(\"A\", 100); highscore_add(\"B\", 100.4); highscore_add_current();"
                  "show_debug_message(highscore_name(1) + highscore_name(2) + highscore_name(3) + highscore_name(4));"
                  "show_debug_message(highscore_value(2) + highscore_value(3));"),
              "ABDEFAULT<nobody>\n175\n");
    // The table is on disk: a new run reads it back.
    Highscore_Init();
    // Init and then Load reads the table back from the save folder, which shows that the adds
    // above were written to disk.
    Highscore_Load();
    EXPECT_STREQ(Highscore_Name(3), "DEFAULT");
    EXPECT_EQ(Highscore_Value(1), 100);

    // After highscore_clear the first name is empty. Only one no-implementation message is printed
    // for the two highscore_set_font calls, and the second call's size of 9 is kept.
    EXPECT_EQ(Run("highscore_set_strings(\"\", \"\", \"\"); highscore_clear(); show_debug_message(\"[\" + "
                  "highscore_name(1) + \"]\"); highscore_set_font(\"\", 3, 0); highscore_set_font(\"Arial\", 9, 0);"),
              "[]\nFunction F_HighscoreSetFont has no implementation.\n\n");
    EXPECT_EQ(g_Run.highscore.display.fontSize, 9);
}

TEST_F(GameBuiltins, EventsFromGameCode)
{
    // inst is the obj_child: its user1 prints first, and its event_inherited then runs
    // obj_parent's user1.
    EXPECT_EQ(Run("event_user(1);"), "child user1\nparent user1\n");
    EXPECT_EQ(Run("event_perform(ev_other, ev_user3);"), "child user3\n");
    EXPECT_EQ(Run("event_perform_object(obj_parent, ev_create, 0);"), "parent create\n");
    // The room's second instance, the obj_alone.
    CInstance* alone = inst->next;
    EXPECT_EQ(Run("event_user(0);", alone), "alone\n");  // no parent: event_inherited does nothing
    // Numbers at the int range's ends neither wrap round to an event nor
    // overflow: the top names no event, the bottom is an invalid argument.
    EXPECT_EQ(Run("event_user(2147483647); event_user(power(10, 300));"), "");
    EXPECT_NE(Run("event_user(-power(10, 300));").find("Invalid event argument"), std::string::npos);
}

TEST_F(GameBuiltins, ExternalLibrariesDefineNothingAndCheckCounts)
{
    // Each expected error is the report's first message line; "" means no report was printed.
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"external_define(\"lib\", \"f\", 0, 0);", "Wrong number of arguments to external_define()"},
        {"external_define(\"lib\", \"f\", 0, 0, 2, 0);", "Wrong number of arguments to external_define()"},
        {"external_define(\"lib\", \"f\", 0, 0, 6, 0, 0, 1, 0, 0, 0);",
         "DLL functions with more than 4 arguments cannot have string arguments"},
        {"external_define(\"lib\", \"f\", 0, 1, 2, 1, 0);", "Error defining an external function."},
        {"external_define0(\"lib\", \"f\", 0);", "Error defining an external function."},
        {"external_define6(\"lib\", \"f\", 0);", "Error defining an external function."},
        {"external_call(1, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15);", ""},
        {"external_call3(1, 1, 2, 3); external_free(\"lib\");", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(Run(c.code)), c.error) << c.code;

    // Calls longer than source text allows come from compiled code.
    auto call = [&](const char* name, int argc) {
        // The built-in is called directly with more arguments than source text can pass. args[4]
        // is the declared argument count, argc - 5, so it matches the type arguments that follow:
        // 22 arguments declare 17, one more than the 16 allowed.
        int id;
        EXPECT_TRUE(Builtin_Find(name, &id));
        // 24 slots are enough for the longest call below.
        VMValue args[24] = {};
        args[0].kind = args[1].kind = VALUE_STRING;
        args[0].str = (char*)"lib";
        args[1].str = (char*)"f";
        args[4].real = argc - 5;
        VMValue result{};
        std::string out = Capture([&] { g_Builtins[id].function(&result, inst, inst, argc, args); });
        return ErrorOf(out);
    };
    EXPECT_EQ(call("external_define", 22), "DLL functions can have at most 16 arguments");
    // external_call accepts up to 18 arguments and refuses 19.
    EXPECT_EQ(call("external_call", 19), "external_call: Illegal argument count");
    EXPECT_EQ(call("external_call", 18), "");
}

TEST_F(GameBuiltins, DebugMessagesAndTheOverlaySwitch)
{
    // Whole reals print with no decimals and others with two; an array prints as nested braces,
    // with the unset slot 0 shown as 0.
    EXPECT_EQ(Run("show_debug_message(\"text\"); show_debug_message(2.5); show_debug_message(3);"
                  "var a; a[1] = \"x\"; show_debug_message(a);"),
              "text\n2.50\n3\n{ { 0,x },  }\n");
    // show_debug_overlay(1) sets flag 2. A string argument changes nothing, and 0.5 clears the
    // flag.
    GR_Debug_SetFlags(0);
    Run("show_debug_overlay(1);");
    EXPECT_EQ(GR_Debug_GetFlags(), 2u);
    Run("show_debug_overlay(\"0\");");  // not a real: no change
    EXPECT_EQ(GR_Debug_GetFlags(), 2u);
    Run("show_debug_overlay(0.5);");
    EXPECT_EQ(GR_Debug_GetFlags(), 0u);
}

TEST_F(GameBuiltins, VariablesByName)
{
    // A two-dimensional index is stored as row * 32000 + column, so grid2[1, 2] is read back as
    // grid2[32002]. With strict variables off, a global that was never set is reported as
    // existing.
    EXPECT_EQ(Run("variable_global_set(\"level\", 3);"
                  "variable_global_array_set(\"grid\", 2, \"two\");"
                  "variable_global_array2_set(\"grid2\", 1, 2, 12);"
                  "show_debug_message(global.level);"
                  "show_debug_message(variable_global_get(\"level\"));"
                  "show_debug_message(variable_global_array_get(\"grid\", 2));"
                  "show_debug_message(global.grid2[32002]);"
                  "show_debug_message(variable_global_array2_get(\"grid2\", 1, 2));"
                  "show_debug_message(variable_global_exists(\"never_set\"));"),
              "3\n3\ntwo\n12\n12\n1\n");
    // 32000 is out of range in either index.
    EXPECT_EQ(ErrorOf(Run("variable_global_array_get(\"grid\", 32000);")), "Array index >= 32000");
    EXPECT_EQ(ErrorOf(Run("variable_global_array2_get(\"grid2\", 1, 32000);")), "Array index >= 32000");

    // With strict variables on, the missing global is reported as not existing, and reading it
    // gives the value 12345678.90.
    g_Code.strictVariables = true;
    EXPECT_EQ(Values({"variable_global_exists(\"still_never\")", "variable_global_get(\"still_never\")"}),
              "0\n12345678.90\n");
    g_Code.strictVariables = false;

    // The local forms reach the instance's own and built-in variables.
    EXPECT_EQ(Run("variable_local_set(\"hp\", 9); variable_local_set(\"x\", 40);"
                  "variable_local_array_set(\"list\", 1, 5);"
                  "show_debug_message(hp); show_debug_message(x);"
                  "show_debug_message(variable_local_get(\"y\"));"
                  "show_debug_message(variable_local_array_get(\"list\", 1));"
                  "show_debug_message(variable_local_exists(\"phy_mass\"));"),
              "9\n40\n0\n5\n0\n");
    EXPECT_EQ(inst->x, 40.0f);
}

}  // namespace
}  // namespace gametest
