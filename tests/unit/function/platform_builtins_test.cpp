// The platform group's own families: virtual keys, pointers and tilt, the
// pause event, hashing, other platforms' built-ins and the player; the
// platform constants.
#include <cmath>
#include <limits>
#include <string>

#include "Code/Builtin.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "IO/IO_Main.h"
#include "Platform/iPad/Platform_Service.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Game/Runner_State.h"
#include "Base/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/TempFolder.h"
#include "support/TestValues.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

// Virtual keys, the platform service's state and the tilt reading are cleared both before and
// after each test, so nothing carries over between tests. The platform functions are registered
// once, when "virtual_key_add" is not yet found.
class PlatformBuiltinsTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        if (!Builtin_Find("virtual_key_add", &id)) InitVexaFunctions();
        IO_Reset();
        PlatformService_Reset();
        DeviceTilt = {};
    }
    void TearDown() override
    {
        IO_Reset();
        PlatformService_Reset();
        DeviceTilt = {};
        FunctionTest::TearDown();
    }

    // The console lines a run of code prints.
    std::string Printed(const std::string& code)
    {
        // Only what the code prints to stdout matters here, so the result value is freed straight
        // away.
        testing::internal::CaptureStdout();
        VMValue v = Eval(code);
        Value_Free(&v);
        return testing::internal::GetCapturedStdout();
    }
};

// ---- Registration ---------------------------------------------------------------------

TEST_F(PlatformBuiltinsTest, FamiliesRegisterInOrderWithTheirCountsAndFlags)
{
    // A missing name records a failure and gives -1, which the ASSERT_GE below stops on.
    auto id = [](const char* name) {
        int i = -1;
        EXPECT_TRUE(Builtin_Find(name, &i)) << name;
        return i;
    };
    // Older names before the current ones; families in the group's order.
    EXPECT_LT(id("Vexa_AddVirtualKey"), id("virtual_key_add"));
    EXPECT_LT(id("virtual_key_hide"), id("Vexa_LoginAchievements"));
    EXPECT_LT(id("Vexa_PostScore"), id("achievement_login"));
    EXPECT_LT(id("achievement_show_challenge_notifications"), id("cloud_file_save"));
    EXPECT_LT(id("cloud_synchronise"), id("url_open"));
    EXPECT_LT(id("virtual_key_hide"), id("get_timer"));
    EXPECT_LT(id("device_ios_get_image"), id("Vexa_OF_IsOnline"));
    EXPECT_LT(id("Vexa_OF_SendChallengeResult"), id("openfeint_start"));
    EXPECT_LT(id("openfeint_send_result"), id("achievement_map_achievement"));
    EXPECT_LT(id("achievement_login_status"), id("Vexa_MouseCheckButton"));
    EXPECT_LT(id("get_timer"), id("Vexa_MouseCheckButton"));
    EXPECT_LT(id("Vexa_IsKeypadOpen"), id("device_mouse_check_button"));
    EXPECT_LT(id("device_is_keypad_open"), id("Vexa_OSPauseEvent"));
    EXPECT_LT(id("window_has_focus"), id("base64_encode"));
    EXPECT_LT(id("sha1_file"), id("winphone_tile_title"));
    EXPECT_LT(id("immersion_stop"), id("vxg_player_run"));
    EXPECT_LT(id("extension_stubfunc_string"), id("ps4_share_screenshot_enable"));
    // The flag is compared only as zero or nonzero.
    const struct {
        const char* name;
        int count;
        bool flag;
    } rows[] = {
        {"virtual_key_add", -1, false},   {"device_mouse_check_button", 2, false}, {"device_mouse_raw_x", 1, false},
        {"device_get_tilt_z", -1, false}, {"os_is_paused", -1, false},             {"window_has_focus", 0, false},
        {"md5_file", 1, false},           {"winphone_tile_cycle_images", -1, false}, {"vxg_player_run", -1, false},
        {"xboxone_get_user_count", 0, true}, {"xboxone_fire_event", -1, true},     {"xboxone_chat_set_muted", 1, true},
        {"ps4_share_video_enable", 1, true},
        {"achievement_login", -1, false}, {"achievement_load_leaderboard", 4, false}, {"cloud_synchronise", 0, true},
        {"cloud_string_save", -1, true},  {"achievement_map_leaderboard", -1, false},
    };
    for (const auto& r : rows) {
        int i = id(r.name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(g_Builtins[i].argCount, r.count) << r.name;
        EXPECT_EQ(g_Builtins[i].flag != 0, r.flag) << r.name;
    }
    // The save-and-login stubs of the other platform have no names.
    int none;
    // A lookup that fails leaves the name without an id.
    EXPECT_FALSE(Builtin_Find("vxg_login", &none));
}

TEST_F(PlatformBuiltinsTest, ConstantsOfEveryFamily)
{
    Check({
        {"os_win8native", "real 9"},
        {"os_llvm_winphone", "real 65543"},
        {"os_unknown", "real -1"},
        {"device_emulator", "real 256"},
        {"device_tablet", "real 2"},
        {"browser_ie_mobile", "real 10"},
        {"of_challenge_tie", "real 2"},
        {"leaderboard_type_time_mins_secs", "real 1"},
        {"achievement_challenge_launched", "real 1011"},
        {"achievement_filter_favorites_only", "real 2"},
        {"asset_timeline", "real 8"},
        {"ds_type_priority", "real 6"},
        {"fb_login_forcing_safari", "real 5"},
    });
}

// ---- Virtual keys ------------------------------------------------------------------------

TEST_F(PlatformBuiltinsTest, VirtualKeysFillTheTableInOrderAndReuseDeletedEntries)
{
    // Handles are entry indexes plus one, given out in table order. Once all kIOVirtualKeys
    // entries are in use, add returns 0.
    for (int i = 1; i <= kIOVirtualKeys; ++i) ASSERT_EQ(Real("virtual_key_add(10, 20, 30, 40, 65)"), i);
    EXPECT_EQ(Real("virtual_key_add(10, 20, 30, 40, 65)"), 0);
    const IOVirtualButton* key = IO_VirtualButton_Get(0);
    // Handle 1 is entry 0. A new key is in use but not shown.
    EXPECT_EQ(key->flags, kVirtualKeyActive);  // in use, not visible
    EXPECT_EQ(key->left, 10);
    EXPECT_EQ(key->top, 20);
    // The third and fourth arguments are width and height: right is 10 + 30 = 40 and bottom is 20
    // + 40 = 60.
    EXPECT_EQ(key->right, 40);
    EXPECT_EQ(key->bottom, 60);
    EXPECT_EQ(key->key, 65);
    // Deleting handle 3 frees entry 2, so the next add fills that entry and returns 3 instead of
    // the full-table 0.
    Check({{"virtual_key_delete(3)", "real 0"}, {"virtual_key_add(1, 1, 1, 1, 66)", "real 3"}});
    // The older name sets the visible bit, and hide clears only that bit, leaving the key in use.
    Check({{"Vexa_ShowVirtualKey(2)", "real 0"}});
    EXPECT_EQ(IO_VirtualButton_Get(1)->flags, kVirtualKeyActive | kVirtualKeyVisible);
    Check({{"virtual_key_hide(2)", "real 0"}});
    EXPECT_EQ(IO_VirtualButton_Get(1)->flags, kVirtualKeyActive);
}

TEST_F(PlatformBuiltinsTest, OptionFileKeysKeepTheirEntries)
{
    // These entries are filled as if set up before any game code runs. Add skips them and returns
    // handle 2 and then handle 4.
    IO_VirtualButton_Get(0)->flags = kVirtualKeyActive;
    IO_VirtualButton_Get(2)->flags = kVirtualKeyActive | kVirtualKeyVisible;
    Check({{"virtual_key_add(0, 0, 1, 1, 65)", "real 2"}, {"virtual_key_add(0, 0, 1, 1, 65)", "real 4"}});
}

TEST_F(PlatformBuiltinsTest, VirtualKeyCallsThatAreWrongChangeNothing)
{
    Check({{"virtual_key_add(0, 0, 1, 1, 65)", "real 1"}});
    // Each call has a wrong argument kind, count or handle, so it reports an error and changes
    // nothing. Handles 0 and 129 name no entry.
    Check({
        {"virtual_key_add(0, 0, \"w\", 1, 65)", "real 0", "Illegal argument type"},
        {"virtual_key_add(0, 0, 1, 1)", "real 0", "Illegal argument count"},
        {"virtual_key_show(0)", "real 0", "Illegal virtual key handle"},
        {"virtual_key_show(129)", "real 0", "Illegal virtual key handle"},
        {"virtual_key_delete(\"1\")", "real 0", "Illegal argument"},
        {"virtual_key_hide(1, 2)", "real 0", "Illegal argument count"},
    });
    // Only the first good add is in use afterwards, and entry 1 is still empty.
    EXPECT_EQ(IO_VirtualButton_Get(0)->flags, kVirtualKeyActive);
    EXPECT_EQ(IO_VirtualButton_Get(1)->flags, 0);
}

// Reals outside 32 bits saturate, NaN reads 0, and the right and bottom
// edges never wrap around.
TEST_F(PlatformBuiltinsTest, VirtualKeyCoordinatesSaturate)
{
    // The arguments are left, top, width, height and key. -1e300 clamps to INT32_MIN. Adding 5000
    // to 2147483000 would pass INT32_MAX, so right stops there, and INT32_MIN - 5000 stops at
    // INT32_MIN rather than wrapping. A NaN key reads as 0.
    VMValue r = Builtin_Call("virtual_key_add", {R(2147483000.0), R(-1e300), R(5000), R(-5000), R(std::nan(""))});
    EXPECT_EQ(r.real, 1);
    const IOVirtualButton* key = IO_VirtualButton_Get(0);
    EXPECT_EQ(key->left, 2147483000);
    EXPECT_EQ(key->right, INT32_MAX);
    EXPECT_EQ(key->top, INT32_MIN);
    EXPECT_EQ(key->bottom, INT32_MIN);
    EXPECT_EQ(key->key, 0);
    // A handle of 1e20 is rejected rather than cut down into range.
    r = Builtin_Call("virtual_key_show", {R(1e20)});
    EXPECT_EQ(TakeError(), "Illegal virtual key handle");
}

// ---- Pointers and tilt ---------------------------------------------------------------------

TEST_F(PlatformBuiltinsTest, PointerQueriesReadOnlyDevicesZeroToNine)
{
    // Only device 9 is set. The checks show that 10 and -1 read 0, the raw queries cut 9.9 to 9,
    // and device_mouse_x rounds 8.6 to 9.
    g_IO.deviceX[9] = 120;
    g_IO.deviceY[9] = 45;
    g_IO.step.buttonDown[9][0] = 1;
    g_IO.step.buttonPressed[9][0] = 1;
    // mb_any is true when any button is down and mb_none is false here. A string device number
    // gives 0.
    Check({
        {"device_mouse_raw_x(9)", "real 120"},
        {"device_mouse_raw_y(9.9)", "real 45"},  // toward zero
        {"device_mouse_raw_x(10)", "real 0"},
        {"device_mouse_raw_y(-1)", "real 0"},
        {"device_mouse_x(-1)", "real 0"},
        {"device_mouse_y(10)", "real 0"},
        {"device_mouse_x(8.6)", "real 120"},  // rounded
        {"Vexa_MouseYRaw(9)", "real 45"},
        {"device_mouse_check_button(9, mb_left)", "real 1"},
        {"device_mouse_check_button(9, mb_any)", "real 1"},
        {"device_mouse_check_button(9, mb_none)", "real 0"},
        {"device_mouse_check_button_pressed(9, mb_left)", "real 1"},
        {"device_mouse_check_button_released(9, mb_left)", "real 0"},
        {"device_mouse_check_button(10, mb_left)", "real 0"},
        {"device_mouse_check_button(\"9\", mb_left)", "real 0"},
        {"device_is_keypad_open()", "real 0"},
    });
}

TEST_F(PlatformBuiltinsTest, TiltReadsTheLatestReading)
{
    Check({{"device_get_tilt_x()", "real 0"}});
    // The tilt built-ins return whatever DeviceTilt holds when they are called. The older name
    // Vexa_GetTiltZ reads the same z value.
    DeviceTilt = {0.5f, -0.25f, -1.0f};
    Check({
        {"device_get_tilt_x()", "real 0.50"},
        {"device_get_tilt_y()", "real -0.25"},
        {"Vexa_GetTiltZ()", "real -1"},
        {"device_get_tilt_x(1)", "real 0", "Illegal argument count"},
    });
}

// ---- The pause event -------------------------------------------------------------------------

TEST_F(PlatformBuiltinsTest, PauseLastsOneStepAfterAnyNumberOfMarks)
{
    // Output is captured so that the register and unregister lines can be compared at the end.
    testing::internal::CaptureStdout();
    Platform_Update();
    EXPECT_EQ(Real("os_is_paused()"), 0);
    OS_SetPausePending();
    OS_SetPausePending();
    // Marking does not pause right away. The next Platform_Update turns the mark into a pause,
    // however many marks were made.
    EXPECT_EQ(Real("os_is_paused()"), 0);  // until the next step
    Platform_Update();
    EXPECT_EQ(Real("Vexa_OSPauseEvent()"), 1);
    // One more update ends the pause, so it lasts exactly one step and prints one line when it
    // starts and one when it ends.
    Platform_Update();
    EXPECT_EQ(Real("os_is_paused()"), 0);
    Platform_Update();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Pause event has been registered for this frame\nPause event has been unregistered\n");
    // window_has_focus returns 1 here.
    Check({{"os_is_paused(1)", "real 0", "Illegal argument count"}, {"window_has_focus()", "real 1"}});
}

// ---- Hashing -----------------------------------------------------------------------------------

TEST_F(PlatformBuiltinsTest, DigestsOfTexts)
{
    // The unicode forms hash the text as 16-bit units, low byte first. An argument that is not a
    // string gives "" and no error.
    Check({
        {"md5_string_utf8(\"\")", "string d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_utf8(\"abc\")", "string 900150983cd24fb0d6963f7d28e17f72"},
        {"md5_string_unicode(\"abc\")", "string ce1473cf80c6b3fda8e3dfc006adc315"},
        {"sha1_string_utf8(\"abc\")", "string a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1_string_unicode(\"abc\")", "string 9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        // é is one 16-bit unit (E9 00); € (U+20AC) is AC 20.
        {"md5_string_unicode(\"é€\")", "string f5f1ec1f282573bf79778b3f0eca7402"},
        {"sha1_string_unicode(\"\")", "string da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        // Any other call: "" and no report.
        {"md5_string_utf8(5)", "string "},
        {"sha1_string_unicode(t_undef())", "string "},
    });
    // A long text is fed in pieces: the digest is the one of its bytes.
    Check({{"md5_string_unicode(string_repeat(\"a\", 1000))", "string b59abaadc6601600f051813a6c7e9e50"}});
}

// A string without text is the empty text, however it was made.
TEST_F(PlatformBuiltinsTest, AStringWithoutTextDigestsAsTheEmptyText)
{
    // A zero-length string_repeat, a string with a null pointer, and a call with no arguments are
    // all covered. The first two hash as the empty text, and the call with no arguments returns ""
    // without any error.
    Check({{"md5_string_utf8(string_repeat(\"a\", 0))", "string d41d8cd98f00b204e9800998ecf8427e"}});
    VMValue r = Builtin_Call("sha1_string_utf8", {S(nullptr)});
    EXPECT_STREQ(r.str, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    Value_Free(&r);
    r = Builtin_Call("md5_string_utf8", {});
    EXPECT_STREQ(r.str, "");
    Value_Free(&r);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(PlatformBuiltinsTest, Base64OfTexts)
{
    // Encoding works on the UTF-8 bytes, so é takes two bytes. Input that is too short, has bad
    // characters or is not a string decodes to "".
    Check({
        {"base64_encode(\"héllo\")", "string aMOpbGxv"},
        {"base64_encode(\"\")", "string "},
        {"base64_encode(\"ab\")", "string YWI="},
        {"base64_decode(\"YWI=\")", "string ab"},
        {"base64_decode(\"aMOpbGxv\")", "string héllo"},
        // Decoding stops at the first zero byte.
        {"base64_decode(\"YQBi\")", "string a"},
        {"base64_decode(\"Y\")", "string "},
        {"base64_decode(\"!!\")", "string "},
        {"base64_decode(3)", "string "},
    });
}

// A fixture for tests that read files. It creates the save area and the bundle folder under
// "digest" after the base SetUp, and removes them before the base TearDown.
class PlatformFileDigestTest : public PlatformBuiltinsTest, protected FileAreaPaths {
protected:
    void SetUp() override
    {
        PlatformBuiltinsTest::SetUp();
        MakeAreas("digest");
    }
    void TearDown() override
    {
        RemoveAreas();
        PlatformBuiltinsTest::TearDown();
    }
};

TEST_F(PlatformFileDigestTest, TheSaveAreaComesFirstThenTheBundle)
{
    // both.txt is in both places, and its digest is the one of the save area's copy. big.bin, at
    // 200000 bytes, is larger than a single read.
    WriteRaw(bundle + "both.txt", "from the bundle");
    WriteRaw(save + "both.txt", "from the save area");
    WriteRaw(bundle + "only.txt", "abc");
    std::string big(200000, 'x');
    WriteRaw(save + "big.bin", big);
    // A missing file, an empty name or an argument that is not a string all give "".
    Check({
        {"md5_file(\"both.txt\")", "string 85cd41fe1db4938a49794b6a3c41b55d"},
        {"md5_file(\"only.txt\")", "string 900150983cd24fb0d6963f7d28e17f72"},
        {"sha1_file(\"only.txt\")", "string a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1_file(\"big.bin\")", "string 62951f943c41cdd326e5ce2b53a779e7916a820d"},
        {"md5_file(\"missing.txt\")", "string "},
        {"md5_file(\"\")", "string "},
        {"sha1_file(5)", "string "},
    });
}

// A name whose path does not fit the path buffer names no file, not the
// file its first 2047 bytes would name.
TEST_F(PlatformFileDigestTest, ANameTooLongForAPathNamesNoFile)
{
    std::string dir = save;
    std::string relative;
    // Adds 200-byte folders one level at a time until one more level would no longer leave room
    // near kLoadSavePathMax.
    while (dir.size() + 250 < (size_t)kLoadSavePathMax - 20) {
        std::string part(200, 'd');
        dir += part + "/";
        relative += part + "/";
        ASSERT_EQ(mkdir(dir.c_str(), 0775), 0);
    }
    // The file name's length is chosen so the full path is exactly kLoadSavePathMax - 1 bytes,
    // leaving one byte for the terminator.
    std::string file(kLoadSavePathMax - 1 - dir.size(), 'f');
    WriteRaw(dir + file, "abc");
    ASSERT_EQ((dir + file).size(), (size_t)kLoadSavePathMax - 1);
    std::string name = relative + file;
    VMValue r = Builtin_Call("md5_file", {S(name)});
    EXPECT_STREQ(r.str, "900150983cd24fb0d6963f7d28e17f72");  // it fits exactly
    Value_Free(&r);
    // Three more bytes make the path too long. The call returns "" and raises no error.
    r = Builtin_Call("md5_file", {S(name + "xyz")});
    EXPECT_STREQ(r.str, "");
    Value_Free(&r);
    EXPECT_EQ(TakeError(), "");
}

// ---- Other platforms and the player ------------------------------------------------------------

TEST_F(PlatformBuiltinsTest, TilesPrintWhetherTheCallIsRight)
{
    const struct {
        const char* code;
        const char* printed;
        const char* error;
    } cases[] = {
        {"winphone_tile_title(\"t\")", "Windows Phone functionality not supported on this platform\n", nullptr},
        {"winphone_tile_title(1)", "incorrect arguments to winphone_tile_title( title )\n", nullptr},
        {"winphone_tile_count(\"x\")", "incorrect arguments to winphone_tile_count( count )\n", nullptr},
        {"winphone_tile_background_colour(\"x\")", "incorrect arguments to winphone_tile_background_colour( color )\n",
         nullptr},
        {"winphone_tile_front_image()", "incorrect arguments to winphone_tile_front_image( filename )\n", nullptr},
        {"winphone_tile_wide_content(\"a\", 1)", "Windows Phone functionality not supported on this platform\n",
         nullptr},
        {"winphone_tile_wide_content(1, \"a\")", "incorrect arguments to winphone_tile_wide_content( content, index )\n",
         "Illegal argument type"},
        {"winphone_tile_wide_content(\"a\")", "incorrect arguments to winphone_tile_wide_content( content, index )\n",
         "Illegal argument count"},
        {"winphone_tile_cycle_images(\"a\", 2, \"c\")", "Windows Phone functionality not supported on this platform\n",
         nullptr},
        {"winphone_tile_cycle_images(\"1\", 2, 3, 4, 5, 6, 7, 8, 9, 10)",
         "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n",
         "Illegal argument count"},
        {"winphone_tile_cycle_images(1)",
         "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n",
         "Illegal argument count"},
    };
    for (const auto& c : cases) {
        // The first printed line says whether the call's arguments were right. A wrong type or
        // count also raises an error, but winphone_tile_title(1) only prints.
        std::string printed = Printed(c.code);
        // The report's own lines follow the tile's line.
        EXPECT_EQ(printed.substr(0, std::string(c.printed).size()), c.printed) << c.code;
        EXPECT_EQ(TakeError(), c.error != nullptr ? c.error : "") << c.code;
    }
    // A correct call returns 0.
    Check({{"winphone_tile_count(3)", "real 0"}});
}

TEST_F(PlatformBuiltinsTest, FixedAnswers)
{
    // These calls only give fixed results. immersion_play_effect with no arguments reports under
    // the name immersion_play.
    Check({
        {"xboxone_get_user_count()", "real -1"},
        {"xboxone_fire_event(1, 2, 3)", "real -1"},
        {"ps4_share_screenshot_enable(1)", "real -1"},
        {"immersion_play_effect(1)", "real 0"},
        {"immersion_stop()", "real 0"},
        {"extension_stubfunc_real()", "real 0"},
        {"extension_stubfunc_string()", "string "},
        {"vxg_player_restarted()", "real 0"},
        {"immersion_play_effect()", "real 0", "Too few arguments to immersion_play()"},
    });
}

TEST_F(PlatformBuiltinsTest, LaunchArgumentsComeFromTheCommandLine)
{
    // The result comes from g_Runner.launchArguments, and a null pointer gives "". The string is
    // allocated with MEM_STRDUP and freed with MEM_FREE, and the pointer is set back to null so
    // later tests read "".
    Check({{"vxg_player_launch_args()", "string "}});
    g_Runner.launchArguments = MEM_STRDUP("hello");
    Check({{"vxg_player_launch_args()", "string hello"}});
    MEM_FREE(g_Runner.launchArguments);
    g_Runner.launchArguments = nullptr;
}

TEST_F(PlatformFileDigestTest, PlayerRunKeepsTheGameItResolves)
{
    // A name found in the save area resolves there, otherwise it resolves to the bundle if found
    // there. A name in neither place resolves to the save area path.
    WriteRaw(save + "s.ios", "x");
    WriteRaw(bundle + "b.ios", "x");
    const struct {
        const char* code;
        std::string game;
    } cases[] = {
        {"vxg_player_run(\"s.ios\", 0, 0, 0)", save + "s.ios"},
        {"vxg_player_run(\"b.ios\", 0, 0, 0)", bundle + "b.ios"},
        {"vxg_player_run(\"new.ios\", 0, 0, 0)", save + "new.ios"},
    };
    for (const auto& c : cases) {
        // The requested game stays set between calls, so each case starts from a reset.
        PlatformService_Reset();
        Check({{c.code, "real 0"}});
        EXPECT_TRUE(Platform_OtherGameRequested()) << c.code;
        EXPECT_EQ(g_PlatformService.otherGame, c.game) << c.code;
    }
    // Other counts show the error and go on; without a game file, or with one
    // that is not a string, nothing is kept.
    PlatformService_Reset();
    // With the wrong count, a string game file is still kept after the error.
    Check({{"vxg_player_run(\"s.ios\")", "real 0", "Incorrect arguments to player_run()"}});
    EXPECT_EQ(g_PlatformService.otherGame, save + "s.ios");
    PlatformService_Reset();
    // Without a game file, or with one that is not a string, no other game is requested.
    Check({{"vxg_player_run()", "real 0", "Incorrect arguments to player_run()"},
           {"vxg_player_run(3, 0, 0, 0)", "real 0", "Incorrect arguments to player_run()"}});
    EXPECT_FALSE(Platform_OtherGameRequested());
}

}  // namespace
}  // namespace fntest
