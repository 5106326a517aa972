// Built-ins of two other platforms' services, the Steam store client and
// Windows 8, registered so that games written for several platforms load
// and run: each Steam stub checks its arguments (Function_CheckArguments)
// and returns its default; every Windows 8 stub prints one line and
// returns 0.
#include <array>
#include <cstddef>
#include <utility>

#include "Base/Console.h"
#include "Code/Builtin.h"
#include "Code/VMValue.h"
#include "Function/Function_Other.h"
#include "Function/Function_Sound.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// The four values a Steam stub can hand back: -1 as a real, 0 as a real, the empty string, or -1
// stored as a 64-bit integer.
enum SteamDefault { kMinusOne, kZero, kEmpty, kInt64MinusOne };

// One row per registered Steam name. The row index is also the template argument of the F_Steam
// instance that serves it, so a row's position in kSteamStubs decides which function handles it.
struct SteamStub {
    const char* name;
    const char* kinds;  // R real, S string, I 64-bit integer, A array, one a argument
    int argCount;       // as registered
    // When false, F_Steam skips Check entirely, so the row's kinds string is never read. Two of
    // the three unchecked rows are registered with one argument but have an empty kinds string.
    bool checked;
    // Which SteamDefault F_Steam writes into the result. It is written before any argument check
    // runs.
    SteamDefault result;
};

// In registration order.
constexpr SteamStub kSteamStubs[] = {
    {"steam_activate_overlay", "R", 1, true, kMinusOne},
    {"steam_is_overlay_enabled", "", 0, true, kMinusOne},
    {"steam_is_overlay_activated", "", 0, true, kMinusOne},
    {"steam_get_persona_name", "", 0, true, kEmpty},
    {"steam_initialised", "", 0, false, kZero},
    {"steam_is_cloud_enabled_for_app", "", 0, true, kMinusOne},
    {"steam_is_cloud_enabled_for_account", "", 0, true, kMinusOne},
    {"steam_file_persisted", "S", 1, true, kMinusOne},
    {"steam_get_quota_total", "", 0, true, kMinusOne},
    {"steam_get_quota_free", "", 0, true, kMinusOne},
    {"steam_file_write", "SSR", 3, true, kMinusOne},
    {"steam_file_write_file", "SS", 2, true, kMinusOne},
    {"steam_file_read", "S", 1, true, kEmpty},
    {"steam_file_delete", "S", 1, true, kMinusOne},
    {"steam_file_exists", "S", 1, true, kMinusOne},
    {"steam_file_size", "S", 1, true, kMinusOne},
    {"steam_file_share", "S", 1, true, kMinusOne},
    {"steam_publish_workshop_file", "SSSS", 4, true, kMinusOne},
    {"steam_is_screenshot_requested", "", 0, true, kMinusOne},
    {"steam_send_screenshot", "SRR", 3, true, kMinusOne},
    {"steam_is_user_logged_on", "", 0, true, kMinusOne},
    {"steam_get_user_steam_id", "", 0, true, kInt64MinusOne},
    {"steam_user_owns_dlc", "R", 1, true, kMinusOne},
    {"steam_user_installed_dlc", "R", 1, true, kMinusOne},
    {"steam_current_game_language", "", 1, false, kEmpty},
    {"steam_available_languages", "", 1, false, kEmpty},
    {"steam_activate_overlay_browser", "S", 1, true, kZero},
    {"steam_activate_overlay_user", "SI", 2, true, kZero},
    {"steam_activate_overlay_store", "R", 1, true, kZero},
    {"steam_get_user_persona_name", "I", 1, true, kZero},
    {"steam_set_achievement", "S", 1, true, kMinusOne},
    {"steam_get_achievement", "S", 1, true, kMinusOne},
    {"steam_clear_achievement", "S", 1, true, kMinusOne},
    {"steam_set_stat_int", "SR", 2, true, kMinusOne},
    {"steam_set_stat_float", "SR", 2, true, kMinusOne},
    {"steam_set_stat_avg_rate", "SRR", 3, true, kMinusOne},
    {"steam_get_stat_int", "S", 1, true, kMinusOne},
    {"steam_get_stat_float", "S", 1, true, kMinusOne},
    {"steam_get_stat_avg_rate", "S", 1, true, kMinusOne},
    {"steam_reset_all_stats", "", 0, true, kMinusOne},
    {"steam_reset_all_stats_achievements", "", 0, true, kMinusOne},
    {"steam_stats_ready", "", 0, true, kMinusOne},
    {"steam_create_leaderboard", "SRR", 3, true, kMinusOne},
    {"steam_upload_score", "SR", 2, true, kMinusOne},
    {"steam_download_scores_around_user", "SRR", 3, true, kMinusOne},
    {"steam_download_scores", "SRR", 3, true, kMinusOne},
    {"steam_download_friends_scores", "S", 1, true, kMinusOne},
    {"steam_upload_score_buffer", "SRR", 3, true, kMinusOne},
    {"steam_get_app_id", "", 0, true, kMinusOne},
    {"steam_get_user_account_id", "", 0, true, kMinusOne},
    {"steam_ugc_download", "IS", 2, true, kMinusOne},
    {"steam_ugc_create_item", "RR", 2, true, kMinusOne},
    {"steam_ugc_start_item_update", "RI", 2, true, kInt64MinusOne},
    {"steam_ugc_set_item_title", "IS", 2, true, kMinusOne},
    {"steam_ugc_set_item_description", "IS", 2, true, kMinusOne},
    {"steam_ugc_set_item_visibility", "IR", 2, true, kMinusOne},
    {"steam_ugc_set_item_tags", "IA", 2, true, kMinusOne},
    {"steam_ugc_set_item_content", "IS", 2, true, kMinusOne},
    {"steam_ugc_set_item_preview", "IS", 2, true, kMinusOne},
    {"steam_ugc_submit_item_update", "IS", 2, true, kMinusOne},
    {"steam_ugc_get_item_update_progress", "IR", 2, true, kMinusOne},
    {"steam_ugc_subscribe_item", "I", 1, true, kMinusOne},
    {"steam_ugc_unsubscribe_item", "I", 1, true, kMinusOne},
    {"steam_ugc_num_subscribed_items", "", 0, true, kMinusOne},
    {"steam_ugc_get_subscribed_items", "R", 1, true, kMinusOne},
    {"steam_ugc_get_item_install_info", "IR", 2, true, kMinusOne},
    {"steam_ugc_get_item_update_info", "IR", 2, true, kMinusOne},
    {"steam_ugc_request_item_details", "IR", 2, true, kMinusOne},
    {"steam_ugc_create_query_user", "RRRR", 4, true, kInt64MinusOne},
    {"steam_ugc_create_query_user_ex", "RRRRRRR", 7, true, kInt64MinusOne},
    {"steam_ugc_create_query_all", "RRR", 3, true, kInt64MinusOne},
    {"steam_ugc_create_query_all_ex", "RRRRR", 5, true, kInt64MinusOne},
    {"steam_ugc_query_set_cloud_filename_filter", "IS", 2, true, kMinusOne},
    {"steam_ugc_query_set_match_any_tag", "IR", 2, true, kMinusOne},
    {"steam_ugc_query_set_search_text", "IS", 2, true, kMinusOne},
    {"steam_ugc_query_set_ranked_by_trend_days", "IR", 2, true, kMinusOne},
    {"steam_ugc_query_add_required_tag", "IS", 2, true, kMinusOne},
    {"steam_ugc_query_add_excluded_tag", "IS", 2, true, kMinusOne},
    {"steam_ugc_query_set_return_long_description", "IR", 2, true, kMinusOne},
    {"steam_ugc_query_set_return_total_only", "IR", 2, true, kMinusOne},
    {"steam_ugc_query_set_allow_cached_response", "IR", 2, true, kMinusOne},
    {"steam_ugc_send_query", "I", 1, true, kMinusOne},
};

// kSteamFunctions is built from this same count, so kSteamFunctions[i] always serves
// kSteamStubs[i]. The assert makes adding or removing a row without updating the expected total a
// compile error.
constexpr size_t kSteamCount = sizeof kSteamStubs / sizeof kSteamStubs[0];
static_assert(kSteamCount == 82, "the Steam group has 82 names");

u32 KindOf(char letter)
{
    switch (letter) {
    case 'S': return VALUE_STRING;
    case 'I': return VALUE_INT64;
    case 'A': return VALUE_ARRAY;
    default: return VALUE_REAL;
    }
}

// Function_CheckArguments with the kinds of a row.
void Check(const SteamStub& s, int argc, const VMValue* args)
{
    // Seven slots fit the longest row, steam_ugc_create_query_user_ex. The loop reads exactly
    // argCount letters from kinds, so a row's kinds string must be at least that long and argCount
    // must not exceed 7. Zero-initialising the array leaves the unused slots defined.
    u32 k[7] = {};
    for (int i = 0; i < s.argCount; ++i) k[i] = KindOf(s.kinds[i]);
    // Function_CheckArguments takes the kinds as separate trailing arguments, so each count needs
    // its own call. Counts 0 to 5 have cases, and any other count falls to the seven-kind call. In
    // the table, only the seven-argument row reaches that call.
    switch (s.argCount) {
    case 0: Function_CheckArguments(argc, args, 0); break;
    case 1: Function_CheckArguments(argc, args, 1, k[0]); break;
    case 2: Function_CheckArguments(argc, args, 2, k[0], k[1]); break;
    case 3: Function_CheckArguments(argc, args, 3, k[0], k[1], k[2]); break;
    case 4: Function_CheckArguments(argc, args, 4, k[0], k[1], k[2], k[3]); break;
    case 5: Function_CheckArguments(argc, args, 5, k[0], k[1], k[2], k[3], k[4]); break;
    default: Function_CheckArguments(argc, args, 7, k[0], k[1], k[2], k[3], k[4], k[5], k[6]); break;
    }
}

// One instantiation per table row. The registered pointer therefore finds its row through the
// template argument, with no state shared between calls. The result is set first and the optional
// check runs after it.
template <size_t Row>
void F_Steam(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    const SteamStub& s = kSteamStubs[Row];
    switch (s.result) {
    case kMinusOne: Value_SetReal(result, -1); break;
    case kZero: Value_SetReal(result, 0); break;
    case kEmpty: BuiltinValue_SetText(result, ""); break;
    // No single setter is called for a 64-bit value here. Value_Free releases whatever the result
    // held before its fields are overwritten directly as the integer -1 with cleared flags.
    case kInt64MinusOne:
        Value_Free(result);
        result->v64 = -1;
        result->flags = 0;
        result->kind = VALUE_INT64;
        break;
    }
    if (s.checked) Check(s, argc, args);
}

// Expands the index pack 0, 1, ... into an array of F_Steam<0>, F_Steam<1>, and so on. Position i
// of the array holds row i's function.
template <size_t... Rows>
constexpr std::array<BuiltinFunction, sizeof...(Rows)> SteamFunctions(std::index_sequence<Rows...>)
{
    return {F_Steam<Rows>...};
}

// Evaluated at compile time. kSteamCount is 82, so this makes 82 instantiations.
constexpr auto kSteamFunctions = SteamFunctions(std::make_index_sequence<kSteamCount>());

// Shared by every Windows 8 name. It ignores its arguments, sets the result to 0, and writes one
// warning line to the console on each call.
void F_Win8(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Value_SetReal(result, 0);
    WarningConsole->Output("Windows8 functionality not supported\n");
}

// Name and registered argument count only. Every row is served by F_Win8, so no per-row result or
// check is stored.
struct Win8Stub {
    const char* name;
    int argCount;
};

constexpr Win8Stub kWin8Stubs[] = {
    {"win8_livetile_tile_notification", 4},
    {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3},
    {"win8_share_screenshot", 2},
    {"win8_share_file", 3},
    {"win8_share_url", 3},
    {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2},
    {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3},
    {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1},
    {"win8_search_disable", 0},
    {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};
// Like the Steam assert, this catches a row added or removed without updating the expected total.
static_assert(sizeof kWin8Stubs / sizeof kWin8Stubs[0] == 33, "the Windows 8 group has 33 names");

}  // namespace

// Registers the Steam rows in table order, each with its generated function and its argCount. Rows
// marked unchecked are still registered with their count.
void InitSteamFunctions()
{
    for (size_t i = 0; i < kSteamCount; ++i)
        Builtin_Register(kSteamStubs[i].name, kSteamFunctions[i], kSteamStubs[i].argCount);
}

// Every name gets the same handler, F_Win8. Only the name and the argument count differ between
// rows.
void InitWin8Functions()
{
    for (const Win8Stub& w : kWin8Stubs) Builtin_Register(w.name, F_Win8, w.argCount);
}
