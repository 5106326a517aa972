// Built-ins other platforms implement, registered so that games written for
// several platforms load and run: live tiles (a line on the console),
// haptics, the consoles' services (-1), extension stubs; and the player's
// built-ins: the launch text, and running another game, which ends this one.
#include <cstring>
#include <utility>

#include "Base/Console.h"
#include "Code/ErrorReport.h"
#include "Function/iPad/Platform_Builtin.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Platform/LoadSave.h"
#include "Platform/iPad/Platform_Service.h"
#include "Game/Runner_State.h"

namespace {

// ---- Live tiles ---------------------------------------------------------------------

// A tile built-in: its argument kinds ('s' string, 'r' real; '*' after the
// first: up to nine arguments of any kind) and the argument list its
// message names.
struct TileStub {
    const char* name;
    const char* kinds;
    const char* list;
    // A wrong call also reports: 0 nothing, 1 the count or kind, 2 the count.
    int report;
};

constexpr int kReportNone = 0;
constexpr int kReportCountOrKind = 1;
constexpr int kReportCount = 2;
constexpr int kMaxCycleImages = 9;

constexpr TileStub kTiles[] = {
    {"winphone_tile_title", "s", "title", kReportNone},
    {"winphone_tile_count", "r", "count", kReportNone},
    {"winphone_tile_back_title", "s", "title", kReportNone},
    {"winphone_tile_back_content", "s", "content", kReportNone},
    {"winphone_tile_back_content_wide", "s", "content", kReportNone},
    {"winphone_tile_front_image", "s", "filename", kReportNone},
    {"winphone_tile_front_image_small", "s", "filename", kReportNone},
    {"winphone_tile_front_image_wide", "s", "filename", kReportNone},
    {"winphone_tile_back_image", "s", "filename", kReportNone},
    {"winphone_tile_back_image_wide", "s", "filename", kReportNone},
    {"winphone_tile_background_color", "r", "color", kReportNone},
    {"winphone_tile_background_colour", "r", "color", kReportNone},
    {"winphone_tile_icon_image", "s", "filename", kReportNone},
    {"winphone_tile_small_icon_image", "s", "filename", kReportNone},
    {"winphone_tile_wide_content", "sr", "content, index", kReportCountOrKind},
    {"winphone_tile_cycle_images", "s*", "filename1, filename2, ... up to filename9", kReportCount},
    {"winphone_tile_small_background_image", "s", "filename", kReportNone},
};

bool KindMatches(char kind, const VMValue& v)
{
    return kind == 's' ? v.Kind() == VALUE_STRING : v.Kind() == VALUE_REAL;
}

// Whether the count is right, and whether the kinds are.
bool CountRight(const TileStub& t, int argc)
{
    if (std::strcmp(t.kinds, "s*") == 0) return argc >= 1 && argc <= kMaxCycleImages;
    return argc == (int)std::strlen(t.kinds);
}

bool KindsRight(const TileStub& t, int argc, const VMValue* args)
{
    for (int i = 0; i < argc && t.kinds[i] != '\0' && t.kinds[i] != '*'; ++i)
        if (!KindMatches(t.kinds[i], args[i])) return false;
    return true;
}

void TileCall(const TileStub& t, int argc, const VMValue* args)
{
    bool countRight = CountRight(t, argc);
    bool kindsRight = countRight && KindsRight(t, argc, args);
    if (countRight && kindsRight) {
        ErrorConsole->Output("Windows Phone functionality not supported on this platform\n");
        return;
    }
    ErrorConsole->Output("incorrect arguments to %s( %s )\n", t.name, t.list);
    if (t.report == kReportCountOrKind) {
        ReportRuntimeError(countRight ? "Illegal argument type" : "Illegal argument count", false);
    } else if (t.report == kReportCount) {
        ReportRuntimeError("Illegal argument count", false);
    }
}

template <size_t I>
PLATFORM_BUILTIN(F_Tile)
{
    TileCall(kTiles[I], argc, args);
}

template <size_t... I>
void RegisterTiles(std::index_sequence<I...>)
{
    (Builtin_Register(kTiles[I].name, F_Tile<I>, -1), ...);
}

// ---- Haptics --------------------------------------------------------------------------

// No haptic device here.
PLATFORM_BUILTIN(F_ImmersionPlayEffect)
{
    if (argc == 0) ShowError("Too few arguments to immersion_play()", false);
}

PLATFORM_BUILTIN(F_Nothing) {}

// ---- The player and extension stubs -------------------------------------------------

PLATFORM_BUILTIN(F_StubString)
{
    Platform_SetText(result, "");
}

PLATFORM_BUILTIN(F_PlayerLaunchArgs)
{
    Platform_SetText(result, g_Runner.launchArguments);
}

// game file and three more: the game is kept, and the frame's end ends this
// one (nothing here starts the other). A game file that is not a string
// names no game.
PLATFORM_BUILTIN(F_PlayerRun)
{
    if (argc != 4) ShowError("Incorrect arguments to player_run()", false);
    if (argc == 0) return;
    if (args[0].Kind() != VALUE_STRING) {
        if (argc == 4) ShowError("Incorrect arguments to player_run()", false);
        return;
    }
    const char* name = args[0].str != nullptr ? args[0].str : "";
    char path[kLoadSavePathMax];
    if (LoadSave_SaveFileExists(name)) LoadSave_SaveFileName(path, sizeof path, name);
    else if (LoadSave_BundleFileExists(name)) LoadSave_BundleFileName(path, sizeof path, name);
    else LoadSave_SaveFileName(path, sizeof path, name);
    Platform_RequestOtherGame(path);
}

// ---- The consoles' services -------------------------------------------------------------

PLATFORM_BUILTIN(F_ConsoleStub)
{
    Value_SetReal(result, -1);
}

const BuiltinRegistration kConsoleFunctions[] = {
    {"ps4_share_screenshot_enable", F_ConsoleStub, 1},
    {"ps4_share_video_enable", F_ConsoleStub, 1},
    {"xboxone_get_user_count", F_ConsoleStub, 0},
    {"xboxone_get_user", F_ConsoleStub, 1},
    {"xboxone_get_activating_user", F_ConsoleStub, 1},
    {"xboxone_user_is_active", F_ConsoleStub, 1},
    {"xboxone_user_is_guest", F_ConsoleStub, 1},
    {"xboxone_user_is_signed_in", F_ConsoleStub, 1},
    {"xboxone_user_is_remote", F_ConsoleStub, 1},
    {"xboxone_gamedisplayname_for_user", F_ConsoleStub, 1},
    {"xboxone_appdisplayname_for_user", F_ConsoleStub, 1},
    {"xboxone_user_id_for_user", F_ConsoleStub, 1},
    {"xboxone_agegroup_for_user", F_ConsoleStub, 1},
    {"xboxone_gamerscore_for_user", F_ConsoleStub, 1},
    {"xboxone_reputation_for_user", F_ConsoleStub, 1},
    {"xboxone_user_for_pad", F_ConsoleStub, 1},
    {"xboxone_pad_count_for_user", F_ConsoleStub, 1},
    {"xboxone_pad_for_user", F_ConsoleStub, 2},
    {"xboxone_sponsor_for_user", F_ConsoleStub, 2},
    {"xboxone_show_account_picker", F_ConsoleStub, 2},
    {"xboxone_sprite_add_from_gamerpicture", F_ConsoleStub, 4},
    {"xboxone_show_profile_card_for_user", F_ConsoleStub, 2},
    {"xboxone_set_savedata_user", F_ConsoleStub, 1},
    {"xboxone_get_savedata_user", F_ConsoleStub, 0},
    {"xboxone_get_file_error", F_ConsoleStub, 0},
    {"xboxone_was_terminated", F_ConsoleStub, 0},
    {"xboxone_is_suspending", F_ConsoleStub, 0},
    {"xboxone_is_constrained", F_ConsoleStub, 0},
    {"xboxone_suspend", F_ConsoleStub, 0},
    {"xboxone_show_help", F_ConsoleStub, 1},
    {"xboxone_check_privilege", F_ConsoleStub, 3},
    {"xboxone_fire_event", F_ConsoleStub, -1},
    {"xboxone_get_stats_for_user", F_ConsoleStub, -1},
    {"xboxone_stats_setup", F_ConsoleStub, 2},
    {"xboxone_set_rich_presence", F_ConsoleStub, 3},
    {"xboxone_matchmaking_create", F_ConsoleStub, 4},
    {"xboxone_matchmaking_find", F_ConsoleStub, 3},
    {"xboxone_matchmaking_start", F_ConsoleStub, 1},
    {"xboxone_matchmaking_stop", F_ConsoleStub, 1},
    {"xboxone_matchmaking_session_get_users", F_ConsoleStub, 1},
    {"xboxone_matchmaking_session_leave", F_ConsoleStub, 1},
    {"xboxone_matchmaking_send_invites", F_ConsoleStub, 3},
    {"xboxone_matchmaking_set_joinable_session", F_ConsoleStub, 2},
    {"xboxone_matchmaking_join_invite", F_ConsoleStub, 4},
    {"xboxone_chat_add_user_to_channel", F_ConsoleStub, 2},
    {"xboxone_chat_remove_user_from_channel", F_ConsoleStub, 2},
    {"xboxone_chat_set_muted", F_ConsoleStub, 1},
};

const BuiltinRegistration kPlayerFunctions[] = {
    {"vxg_player_run", F_PlayerRun, -1},
    {"vxg_player_restarted", F_Nothing, 0},
    {"vxg_player_launch_args", F_PlayerLaunchArgs, 0},
    {"extension_stubfunc_real", F_Nothing, 0},
    {"extension_stubfunc_string", F_StubString, 0},
};

}  // namespace

void Vexa_RegisterOtherPlatformFunctions()
{
    RegisterTiles(std::make_index_sequence<std::size(kTiles)>());
    // The other platform's save-and-login stubs have no names to register.
    Builtin_Register("immersion_play_effect", F_ImmersionPlayEffect, -1);
    Builtin_Register("immersion_stop", F_Nothing, 0);
}

void Vexa_RegisterPlayerFunctions()
{
    Builtin_RegisterAll(kPlayerFunctions);
    // The consoles' stubs carry the registration flag.
    for (const BuiltinRegistration& r : kConsoleFunctions) Builtin_Register(r.name, r.function, r.argCount, true);
}
