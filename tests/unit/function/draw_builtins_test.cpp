// The graphics group's drawing, display and window families and the
// platform group's display, GUI and application-surface built-ins: colour
// arithmetic, argument conversions, the switches' own checks, misuse
// messages, and that no built-in reads past the arguments a call carries.
#include <memory>

#include "Code/Builtin.h"
#include "Code/Code_State.h"
#include "Code/RuntimeError.h"
#include "Code/World.h"
#include "Function/Function_Graphics.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "IO/IO_Main.h"
#include "Game/Room_Change.h"
#include "Run/Run_State.h"
#include "support/BuiltinCall.h"
#include "support/TestValues.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

// Touch positions that SetUp installs as the window's touch source, so a test can write
// s_touchX[0] and s_touchY[0] and the device_mouse_*_to_gui built-ins read those values back.
// TearDown points the window back at g_IO's arrays.
s32 s_touchX[kWindowTouchDevices];
s32 s_touchY[kWindowTouchDevices];
// Holds the last value the release-mode switch hook received. It is -1 until a built-in calls the
// hook, so a test can tell "never called" from a recorded 0 or 1.
int s_releaseChecked = -1;

class DrawBuiltinsTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        // The two families are registered only when a lookup fails, so repeated SetUp calls across
        // tests do not register the same built-ins again.
        if (!Builtin_Find("draw_rectangle", &id)) InitGraphicFunctions();
        if (!Builtin_Find("display_get_dpi_x", &id)) InitVexaFunctions();
        // The hook only records its argument, so twl_release_mode can be checked without touching
        // anything else.
        Vexa_SetReleaseModeSwitch([](int checked) { s_releaseChecked = checked; });
        // The device state is copied here and restored in TearDown, because these tests change
        // colour, alpha and window settings through the built-ins.
        saved = g_GraphicsDevice;
        // A 64 by 48 window and game give the fixed answers used below: display and window sizes
        // of 64 and 48, application_get_position of 0 0 64 48, and a GUI scale of 2 for a 128 by
        // 96 GUI.
        GR_SetWindowSize(64, 48);
        GR_SetGameSize(64, 48);
        GR_Window_Reset();
        GR_Window_SetTouchSource(s_touchX, s_touchY);
        GR_Shapes_Reset();
        // Both are put back to known values because tests change them: one test expects
        // drawEnabled to end false, and display_reset is expected to move the counter from 0 to 1.
        g_Run.drawEnabled = true;
        g_Run.displayResetCounter = 0;
    }

    void TearDown() override
    {
        g_GraphicsDevice = saved;
        GR_Window_Reset();
        // Back to the input state's positions, as the runner has them.
        GR_Window_SetTouchSource(g_IO.deviceX, g_IO.deviceY);
        GR_SetDrawColour(0);
        GR_SetDrawAlpha(1.0f);
        g_Run.drawEnabled = true;
        Vexa_SetReleaseModeSwitch(nullptr);
        FunctionTest::TearDown();
    }

    GraphicsDeviceState saved;
};

TEST_F(DrawBuiltinsTest, ColourArithmetic)
{
    // Worked values: make_color(0, 0, 255) puts blue in the high byte, so 255 * 65536 = 16711680;
    // make_colour_hsv(0, 0, 128) gives grey 0x808080 = 8421504; merge_colour of black and red at
    // 0.5 gives half of 255, which is 128.
    Check({
        {"make_colour_rgb(255, 0, 0)", "real 255"},
        {"make_color(0, 0, 255)", "real 16711680"},
        // Channels are not clamped: 256 red spills into green.
        {"make_colour(256, 0, 0)", "real 256"},
        {"make_colour_rgb(255.9, 0, 0)", "real 255"},
        {"colour_get_green($00FF00)", "real 255"},
        {"colour_get_red(-1)", "real -1"},
        {"color_get_blue($123456)", "real 18"},
        {"colour_get_hue(c_blue)", "real 170"},
        {"colour_get_saturation(c_blue)", "real 255"},
        {"colour_get_value(c_blue)", "real 255"},
        {"make_colour_hsv(0, 0, 128)", "real 8421504"},
        {"make_color_hsv(0, 255, 255)", "real 255"},
        {"merge_colour(c_black, c_red, 0.5)", "real 128"},
        {"merge_color(c_red, c_blue, 0)", "real 255"},
    });
}

TEST_F(DrawBuiltinsTest, DrawColourAndAlpha)
{
    Check({{"draw_set_colour($123456)", "real 0"}, {"draw_get_colour()", "real 1193046"}});
    // The alpha keeps the colour; the colour keeps the alpha.
    Check({{"draw_set_alpha(0.5)", "real 0"}, {"draw_get_color()", "real 1193046"}});
    // Alpha 0.5 is stored as 0x7F in the top byte and 0x123456 in the low three bytes, so
    // draw_get_alpha reads 127/255 rather than 0.5.
    EXPECT_EQ(GR_GetDrawColour(), 0x7F123456u);
    EXPECT_DOUBLE_EQ(Real("draw_get_alpha()"), (double)(127.0f / 255.0f));
    Check({{"draw_set_color(c_red)", "real 0"}});
    // Setting c_red (255) replaces only the low three bytes, so the 0x7F alpha survives.
    EXPECT_EQ(GR_GetDrawColour(), 0x7F0000FFu);
    Check({{"draw_set_circle_precision(30)", "real 0"}});
    // The stored precision is not the value passed: 30 becomes 28.
    EXPECT_EQ(g_Shapes.circlePrecision, 28);
}

TEST_F(DrawBuiltinsTest, DisplayAndWindowAnswers)
{
    // The dpi of 163, depth of 32 and frequency of 60 are fixed answers; the sizes come from
    // SetUp.
    Check({
        {"display_get_width()", "real 64"},
        {"display_get_height()", "real 48"},
        {"window_get_width()", "real 64"},
        {"display_get_colordepth()", "real 32"},
        {"display_get_frequency()", "real 60"},
        {"display_test_all(1, 2, 3, 4)", "real 1"},
        {"display_mouse_get_x()", "real 0"},
        {"window_get_visible()", "real 1"},
        {"window_get_showborder()", "real 0"},
        {"window_get_fullscreen()", "real 1"},
        {"window_get_x()", "real 0"},
        {"display_get_dpi_x()", "real 163"},
        {"display_get_dpi_y()", "real 163"},
    });
    // A cursor set to 3 still reads back as 0.
    Check({{"window_set_cursor(3)", "real 0"}, {"window_get_cursor()", "real 0"}});
    Check({{"window_set_colour($123456)", "real 0"}, {"window_get_color()", "real 1193046"}});
    Check({{"window_get_caption()", "string "}, {"window_set_caption(\"A\")", "real 0"},
           {"window_get_caption()", "string A"}});
    // A non-string caption reports the type error and leaves the earlier caption "A" in place.
    Check({{"window_set_caption(5)", "real 0", "Illegal argument type, expected a string"},
           {"window_get_caption()", "string A"}});
    // One empty row: no visible rectangles.
    Check({{"array_height_2d(window_get_visible_rects(0, 0, 1, 1))", "real 1"},
           {"array_length_2d(window_get_visible_rects(0, 0, 1, 1), 0)", "real 0"}});
    // display_reset resets the display at the next frame.
    Check({{"display_reset(2)", "real 0"}});
    EXPECT_EQ(g_Run.displayResetCounter, 1);
}

TEST_F(DrawBuiltinsTest, TheFourSwitchesCheckTheirArguments)
{
    // The stored values show how arguments are read. 0.4 turns the draw event off, and 0.5 turns
    // swf antialiasing on. An aa level of 2 reads back as 1, and -0.5 reads back as 0.
    Check({
        {"draw_enable_drawevent(0.4)", "real 0"},
        {"draw_set_swf_aa_level(2)", "real 0"},
        {"draw_get_swf_aa_level()", "real 1"},
        {"draw_set_swf_aa_level(-0.5)", "real 0"},
        {"draw_get_swf_aa_level()", "real 0"},
        {"draw_enable_swf_aa(0.5)", "real 0"},
    });
    EXPECT_FALSE(g_Run.drawEnabled);
    EXPECT_TRUE(g_Window.vectorAA);
    // String arguments report the type error and change nothing: drawEnabled stays false, and the
    // aa level stays 0.
    Check({
        {"draw_enable_drawevent(\"x\")", "real 0", "Illegal argument type"},
        {"draw_set_swf_aa_level(\"1\")", "real 0", "Illegal argument type"},
        {"draw_get_swf_aa_level()", "real 0"},
    });
    EXPECT_FALSE(g_Run.drawEnabled);
    // Direct calls with the wrong argument count report "Illegal argument count", and the getter
    // then answers 0.
    Builtin_Call("draw_enable_drawevent", {});
    EXPECT_EQ(TakeError(), "Illegal argument count");
    VMValue level = Builtin_Call("draw_get_swf_aa_level", {RealValue(1)});
    EXPECT_EQ(TakeError(), "Illegal argument count");
    EXPECT_EQ(level.real, 0.0);
}

TEST_F(DrawBuiltinsTest, MisuseReportsAndGoesOn)
{
    // Each misuse reports its message and still returns 0, so the script goes on.
    Check({
        {"draw_path(3, 0, 0, false)", "real 0", "Trying to drawn non-existing path."},
        {"screen_save(\"\")", "real 0", "Trying to save screen to empty image file name."},
        {"screen_save_part(\"\", 0, 0, 1, 1)", "real 0", "Trying to save screen to empty image file name."},
    });
    // A texture that is neither a texture nor a page entry aborts the game;
    // the primitive is begun without a texture.
    g_Shapes.primitive.count = 5;
    // The count is preset to 5 so the checks below show that begin resets it to 0 even when the
    // texture is rejected.
    Check({{"draw_primitive_begin_texture(pr_linelist, 123456)", "real 0", "Illegal texture supplied."}});
    EXPECT_EQ(NewRoomCode, ROOM_CODE_ABORT);
    // The abort request is cleared so it does not carry into later tests.
    NewRoomCode = ROOM_CODE_NONE;
    EXPECT_EQ(g_Shapes.primitive.kind, PT_LineList);
    EXPECT_EQ(g_Shapes.primitive.count, 0);
    EXPECT_EQ(g_Shapes.primitive.texture, nullptr);
    // -1 is accepted as "no texture" without any error.
    Check({{"draw_primitive_begin_texture(pr_trianglelist, -1)", "real 0"}});
}

// A part of the screen at int's bounds (or past them, as an infinity reads)
// is clipped to the game area without overflowing: nothing is left of it,
// and nothing is saved.
TEST_F(DrawBuiltinsTest, ScreenPartsAtIntsBoundsSaveNothing)
{
    // With x and width both at -2147483648, their sum would wrap a 32-bit int; the clip must
    // handle such cases without that happening.
    Check({
        {"screen_save_part(\"p.png\", -2147483648, 0, -2147483648, 1)", "real 0"},
        {"screen_save_part(\"p.png\", 0, -2147483648, 1, -2147483648)", "real 0"},
        {"screen_save_part(\"p.png\", -2147483648, -2147483648, 2147483647, 2147483647)", "real 0"},
        {"screen_save_part(\"p.png\", 2147483647, 2147483647, 2147483647, 2147483647)", "real 0"},
    });
}

TEST_F(DrawBuiltinsTest, GUISizeAndConversions)
{
    // 480.9 is truncated to 480. With no arguments, maximise takes the window width of 64. With
    // (2, 3, 4), xScale is 2 and xOffset is 4, while yOffset stays kGUIOffsetUnset.
    Check({
        {"display_set_gui_size(480.9, 320)", "real 0"},
        {"display_get_gui_width()", "real 480"},
        {"display_get_gui_height()", "real 320"},
        {"display_set_gui_maximise()", "real 0"},
        {"display_get_gui_width()", "real 64"},
        {"display_set_gui_maximise(2, 3, 4)", "real 0"},
    });
    EXPECT_EQ(g_Window.gui.xScale, 2.0f);
    EXPECT_EQ(g_Window.gui.xOffset, 4.0f);
    EXPECT_EQ(g_Window.gui.yOffset, kGUIOffsetUnset);

    s_touchX[0] = 20;
    s_touchY[0] = 10;
    // A GUI of 128 by 96 over the 64 by 48 window scales by 2, so the touch at 20, 10 maps to 40,
    // 20. Device 10 maps to 0.
    Check({{"display_set_gui_size(128, 96)", "real 0"},
           {"device_mouse_x_to_gui(0)", "real 40"},
           {"device_mouse_y_to_gui(0)", "real 20"},
           {"device_mouse_x_to_gui(10)", "real 0"}});
    // Not exactly one real: the error shows; a string counts as device 0,
    // no argument gives 0.
    Check({{"device_mouse_x_to_gui(\"a\")", "real 40", "Too few arguments to device_mouse_x_to_gui()"},
           {"device_mouse_y_to_gui(0, 1)", "real 20", "Too few arguments to device_mouse_y_to_gui()"}});
    // A call with no arguments answers 0 and reports the same message.
    VMValue none = Builtin_Call("device_mouse_x_to_gui", {});
    EXPECT_EQ(none.real, 0.0);
    EXPECT_EQ(TakeError(), "Too few arguments to device_mouse_x_to_gui()");
}

TEST_F(DrawBuiltinsTest, ApplicationSurfaceAndReleaseMode)
{
    Check({{"var p; p = application_get_position(); return string(p[0]) + \" \" + string(p[1]) + \" \" + "
            "string(p[2]) + \" \" + string(p[3]);",
            "string 0 0 64 48"}});
    // application_surface_enable(0.5) disables the surface, so 0.5 reads as false here.
    Check({{"application_surface_is_enabled()", "real 1"},
           {"application_surface_enable(0.5)", "real 0"},
           {"application_surface_is_enabled()", "real 0"},
           {"application_surface_draw_enable(0)", "real 0"}});
    EXPECT_FALSE(g_Window.appSurface.draw);
    Check({{"application_surface_draw_enable(1)", "real 0"}});
    EXPECT_TRUE(g_Window.appSurface.draw);
    // A string argument reports the error, and the draw flag ends false.
    Check({{"application_surface_draw_enable(\"1\")", "real 0",
            "Too few arguments to application_surface_draw_enable()"}});
    EXPECT_FALSE(g_Window.appSurface.draw);

    Check({{"twl_release_mode(1)", "real 0"}});
    // twl_release_mode(1) passes 0 to the hook; the string "1" below reports an error and passes
    // 1.
    EXPECT_EQ(s_releaseChecked, 0);
    Check({{"twl_release_mode(\"1\")", "real 0", "Too few arguments to twl_release_mode()"}});
    EXPECT_EQ(s_releaseChecked, 1);
}

// Calls from byte code carry the count the code gave: every built-in of the
// two families takes a call without arguments and reads none.
TEST_F(DrawBuiltinsTest, NoBuiltinReadsPastItsArguments)
{
    // Every built-in registered from display_get_width through draw_vertex_texture_color is taken
    // as one block of ids, and the listed platform built-ins are added by name.
    int first = -1, last = -1;
    ASSERT_TRUE(Builtin_Find("display_get_width", &first));
    ASSERT_TRUE(Builtin_Find("draw_vertex_texture_color", &last));
    const char* vexa[] = {"display_get_dpi_x",          "display_set_gui_size",       "display_set_gui_maximise",
                          "display_get_gui_width",      "device_mouse_y_to_gui",      "application_get_position",
                          "application_surface_enable", "application_surface_is_enabled"};
    std::vector<int> ids;
    for (int id = first; id <= last; ++id) ids.push_back(id);
    for (const char* name : vexa) {
        int id;
        ASSERT_TRUE(Builtin_Find(name, &id)) << name;
        ids.push_back(id);
    }
    for (int id : ids) {
        // A block of no values: any read of an argument is caught.
        std::unique_ptr<VMValue[]> args(new VMValue[0]);
        VMValue result{};
        // The built-in runs as a byte-code call would, with currentBuiltin pointing at it, and is
        // cleared afterwards.
        g_Code.currentBuiltin = &g_Builtins[id];
        g_Builtins[id].function(&result, nullptr, nullptr, 0, args.get());
        g_Code.currentBuiltin = nullptr;
        // Frees whatever value the built-in left in result, whatever its kind.
        Value_Free(&result);
        // Discards any error, so each call starts with none pending.
        TakeError();
    }
}

}  // namespace
}  // namespace fntest
