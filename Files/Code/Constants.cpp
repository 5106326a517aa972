/*
 * Keeps the table of named constants that the compiler resolves: built-ins from fixed tables, and
 * the game's user constants, whose value texts are compiled by Compile_ConstantText. Constant_Add
 * appends each entry to parallel name and value arrays, and g_index maps each name to its newest
 * entry. A later addition of a name therefore shadows the earlier ones for Constant_Resolve, and
 * Constant_FindNoCase gets the same effect, ignoring case, by scanning newest first.
 * Constant_Resolve tries resource names before constants. Constants_SetUserConstants only records
 * the caller's arrays; Constants_DefineUserConstants defines them later and needs those arrays to
 * be alive at that point.
 */
#include "Code/Constants.h"

#include <cstring>

#include "Base/MemoryManager.h"
#include "Base/NameIndex.h"
#include "Base/TextHelpers.h"
#include "Code/Code_State.h"
#include "Code/Compiler.h"
#include "Code/ResourceNames.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

// Names and values in order of addition, and an index from each name to its
// newest entry (open addressing; slots hold entry + 1, 0 is empty).
char** g_names = nullptr;
// Parallel to g_names: entry i's value. Both arrays grow together in Constant_Add.
VMValue* g_values = nullptr;
// g_count entries are in use out of g_capacity allocated; no function here removes an entry.
int g_count = 0;
int g_capacity = 0;
NameIndex g_index;

// Arrays of user constant names and value texts, g_userCount of each. They are stored as given by
// Constants_SetUserConstants and read later, not copied.
const char* const* g_userNames = nullptr;
const char* const* g_userValues = nullptr;
int g_userCount = 0;

// Folds only the ASCII letters A to Z, so "Vk_Left" matches "vk_left" while every other byte must
// match exactly. Neither text may be null.
bool EqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// Accepts an identifier: a letter or underscore, followed by letters, digits or underscores. "_a1"
// passes; "2x" and "my-name" fail, and the empty text fails on its terminator.
bool ValidName(const char* name)
{
    char c = name[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
    for (const char* p = name + 1; *p != 0; ++p) {
        c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// One built-in constant; every built-in is added as a real.
struct BuiltinConstant {
    const char* name;
    double value;
};

// Registered first, in table order, so a constant's position in these tables sets its entry
// number.
constexpr BuiltinConstant kBuiltins[] = {
    {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7},
    {"true", 1}, {"false", 0}, {"pi", 3.1415927410125732},
    {"pr_pointlist", 1}, {"pr_linelist", 2}, {"pr_linestrip", 3}, {"pr_trianglelist", 4}, {"pr_trianglestrip", 5}, {"pr_trianglefan", 6},
    {"c_aqua", 16776960}, {"c_black", 0}, {"c_blue", 16711680}, {"c_dkgray", 4210752}, {"c_fuchsia", 16711935}, {"c_gray", 8421504}, {"c_green", 32768}, {"c_lime", 65280}, {"c_ltgray", 12632256}, {"c_maroon", 128}, {"c_navy", 8388608}, {"c_olive", 32896}, {"c_purple", 8388736}, {"c_red", 255}, {"c_silver", 12632256}, {"c_teal", 8421376}, {"c_white", 16777215}, {"c_yellow", 65535}, {"c_orange", 4235519},
    {"bm_normal", 0}, {"bm_add", 1}, {"bm_max", 2}, {"bm_subtract", 3}, {"bm_zero", 1}, {"bm_one", 2}, {"bm_src_color", 3}, {"bm_src_colour", 3}, {"bm_inv_src_color", 4}, {"bm_inv_src_colour", 4}, {"bm_src_alpha", 5}, {"bm_inv_src_alpha", 6}, {"bm_dest_alpha", 7}, {"bm_inv_dest_alpha", 8}, {"bm_dest_color", 9}, {"bm_dest_colour", 9}, {"bm_inv_dest_colour", 10}, {"bm_src_alpha_sat", 11},
    {"se_none", 0}, {"se_chorus", 1}, {"se_echo", 2}, {"se_flanger", 4}, {"se_gargle", 8}, {"se_reverb", 16}, {"se_compressor", 32}, {"se_equalizer", 64},
    {"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2}, {"fa_top", 0}, {"fa_middle", 1}, {"fa_bottom", 2},
    {"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13}, {"vk_shift", 16}, {"vk_control", 17}, {"vk_alt", 18}, {"vk_escape", 27}, {"vk_space", 32}, {"vk_backspace", 8}, {"vk_tab", 9}, {"vk_pause", 19}, {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_right", 39}, {"vk_up", 38}, {"vk_down", 40}, {"vk_home", 36}, {"vk_end", 35}, {"vk_delete", 46}, {"vk_insert", 45}, {"vk_pageup", 33}, {"vk_pagedown", 34}, {"vk_f1", 112}, {"vk_f2", 113}, {"vk_f3", 114}, {"vk_f4", 115}, {"vk_f5", 116}, {"vk_f6", 117}, {"vk_f7", 118}, {"vk_f8", 119}, {"vk_f9", 120}, {"vk_f10", 121}, {"vk_f11", 128}, {"vk_f12", 129}, {"vk_numpad0", 96}, {"vk_numpad1", 97}, {"vk_numpad2", 98}, {"vk_numpad3", 99}, {"vk_numpad4", 100}, {"vk_numpad5", 101}, {"vk_numpad6", 102}, {"vk_numpad7", 103}, {"vk_numpad8", 104}, {"vk_numpad9", 105}, {"vk_divide", 111}, {"vk_multiply", 106}, {"vk_subtract", 109}, {"vk_add", 107}, {"vk_decimal", 110}, {"vk_lshift", 160}, {"vk_lcontrol", 162}, {"vk_lalt", 164}, {"vk_rshift", 161}, {"vk_rcontrol", 163}, {"vk_ralt", 165},
    {"gp_face1", 32769}, {"gp_face2", 32770}, {"gp_face3", 32771}, {"gp_face4", 32772}, {"gp_shoulderl", 32773}, {"gp_shoulderr", 32774}, {"gp_shoulderlb", 32775}, {"gp_shoulderrb", 32776}, {"gp_select", 32777}, {"gp_start", 32778}, {"gp_stickl", 32779}, {"gp_stickr", 32780}, {"gp_padu", 32781}, {"gp_padd", 32782}, {"gp_padl", 32783}, {"gp_padr", 32784}, {"gp_axislh", 32785}, {"gp_axislv", 32786}, {"gp_axisrh", 32787}, {"gp_axisrv", 32788},
    {"ty_real", 0}, {"ty_string", 1},
};

// Only while the external-library switch is off.
constexpr BuiltinConstant kDllConstants[] = {
    {"dll_cdecl", 0}, {"dll_stdcall", 1},
};

// Added after the dll pair, so when the switch leaves that pair out, each of these entries sits
// two places earlier.
constexpr BuiltinConstant kBuiltinsAfterDll[] = {
    {"fa_readonly", 1}, {"fa_hidden", 2}, {"fa_sysfile", 4}, {"fa_volumeid", 8}, {"fa_directory", 16}, {"fa_archive", 32},
    {"cr_default", 0}, {"cr_none", -1}, {"cr_arrow", -2}, {"cr_cross", -3}, {"cr_beam", -4}, {"cr_size_nesw", -6}, {"cr_size_ns", -7}, {"cr_size_nwse", -8}, {"cr_size_we", -9}, {"cr_uparrow", -10}, {"cr_hourglass", -11}, {"cr_drag", -12}, {"cr_nodrop", -13}, {"cr_hsplit", -14}, {"cr_vsplit", -15}, {"cr_multidrag", -16}, {"cr_sqlwait", -17}, {"cr_no", -18}, {"cr_appstart", -19}, {"cr_help", -20}, {"cr_handpoint", -21}, {"cr_size_all", -22},
    {"pt_shape_pixel", 0}, {"pt_shape_disk", 1}, {"pt_shape_square", 2}, {"pt_shape_line", 3}, {"pt_shape_star", 4}, {"pt_shape_circle", 5}, {"pt_shape_ring", 6}, {"pt_shape_sphere", 7}, {"pt_shape_flare", 8}, {"pt_shape_spark", 9}, {"pt_shape_explosion", 10}, {"pt_shape_cloud", 11}, {"pt_shape_smoke", 12}, {"pt_shape_snow", 13},
    {"ps_distr_linear", 0}, {"ps_distr_gaussian", 1}, {"ps_distr_invgaussian", 2},
    {"ps_shape_rectangle", 0}, {"ps_shape_ellipse", 1}, {"ps_shape_diamond", 2}, {"ps_shape_line", 3},
    {"ps_force_constant", 0}, {"ps_force_linear", 1}, {"ps_force_quadratic", 2},
    {"ps_deflect_vertical", 0}, {"ps_deflect_horizontal", 1},
    {"ps_change_all", 0}, {"ps_change_shape", 1}, {"ps_change_motion", 2},
    {"ef_explosion", 0}, {"ef_ring", 1}, {"ef_ellipse", 2}, {"ef_firework", 3}, {"ef_smoke", 4}, {"ef_smokeup", 5}, {"ef_star", 6}, {"ef_spark", 7}, {"ef_flare", 8}, {"ef_cloud", 9}, {"ef_rain", 10}, {"ef_snow", 11},
    {"display_landscape", 0}, {"display_portrait", 1}, {"display_landscape_flipped", 2}, {"display_portrait_flipped", 3},
    {"phy_joint_anchor_1_x", 0}, {"phy_joint_anchor_1_y", 1}, {"phy_joint_anchor_2_x", 2}, {"phy_joint_anchor_2_y", 3}, {"phy_joint_reaction_force_x", 4}, {"phy_joint_reaction_force_y", 5}, {"phy_joint_reaction_torque", 6}, {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7}, {"phy_joint_motor_torque", 9}, {"phy_joint_max_motor_torque", 10}, {"phy_joint_translation", 11}, {"phy_joint_speed", 12}, {"phy_joint_motor_force", 13}, {"phy_joint_max_motor_force", 14}, {"phy_joint_length_1", 15}, {"phy_joint_length_2", 16}, {"phy_joint_damping_ratio", 17}, {"phy_joint_frequency", 18},
    {"phy_debug_render_shapes", 1}, {"phy_debug_render_joints", 2}, {"phy_debug_render_coms", 4}, {"phy_debug_render_aabb", 8}, {"phy_debug_render_obb", 16}, {"phy_debug_render_core_shapes", 32}, {"phy_debug_render_collision_pairs", 64},
    {"audio_falloff_none", 0}, {"audio_falloff_inverse_distance", 1}, {"audio_falloff_inverse_distance_clamped", 2}, {"audio_falloff_linear_distance", 3}, {"audio_falloff_linear_distance_clamped", 4}, {"audio_falloff_exponent_distance", 5}, {"audio_falloff_exponent_distance_clamped", 6},
    {"audio_old_system", 0}, {"audio_new_system", 1}, {"audio_mono", 0}, {"audio_stereo", 1}, {"audio_3d", 2},
    {"ov_friends", 0}, {"ov_community", 1}, {"ov_players", 2}, {"ov_settings", 3}, {"ov_gamegroup", 4}, {"ov_achievements", 5},
    {"lb_sort_none", 0}, {"lb_sort_ascending", 1}, {"lb_sort_descending", 2},
    {"lb_disp_none", 0}, {"lb_disp_numeric", 1}, {"lb_disp_time_sec", 2}, {"lb_disp_time_ms", 3},
    {"ugc_result_success", 1},
    {"ugc_filetype_community", 0}, {"ugc_filetype_microtrans", 1},
    {"ugc_visiblity_public", 0}, {"ugc_visiblity_friends_only", 1}, {"ugc_visiblity_private", 2},
    {"ugc_query_RankedByVote", 0}, {"ugc_query_RankedByPublicationDate", 1}, {"ugc_query_AcceptedForGameRankedByAcceptanceDate", 2}, {"ugc_query_RankedByTrend", 3}, {"ugc_query_FavoritedByFriendsRankedByPublicationDate", 4}, {"ugc_query_CreatedByFriendsRankedByPublicationDate", 5}, {"ugc_query_RankedByNumTimesReported", 6}, {"ugc_query_CreatedByFollowedUsersRankedByPublicationDate", 7}, {"ugc_query_NotYetRated", 8}, {"ugc_query_RankedByTotalVotesAsc", 9}, {"ugc_query_RankedByVotesUp", 10}, {"ugc_query_RankedByTextSearch", 11},
    {"ugc_sortorder_CreationOrderDesc", 0}, {"ugc_sortorder_CreationOrderAsc", 1}, {"ugc_sortorder_TitleAsc", 2}, {"ugc_sortorder_LastUpdatedDesc", 3}, {"ugc_sortorder_SubscriptionDateDesc", 4}, {"ugc_sortorder_VoteScoreDesc", 5}, {"ugc_sortorder_ForModeration", 6},
    {"ugc_list_Published", 0}, {"ugc_list_VotedOn", 1}, {"ugc_list_VotedUp", 2}, {"ugc_list_VotedDown", 3}, {"ugc_list_WillVoteLater", 4}, {"ugc_list_Favorited", 5}, {"ugc_list_Subscribed", 6}, {"ugc_list_UsedOrPlayed", 7}, {"ugc_list_Followed", 8},
    {"ugc_match_Items", 0}, {"ugc_match_Items_Mtx", 1}, {"ugc_match_Items_ReadyToUse", 2}, {"ugc_match_Collections", 3}, {"ugc_match_Artwork", 4}, {"ugc_match_Videos", 5}, {"ugc_match_Screenshots", 6}, {"ugc_match_AllGuides", 7}, {"ugc_match_WebGuides", 8}, {"ugc_match_IntegratedGuides", 9}, {"ugc_match_UsableInGame", 10}, {"ugc_match_ControllerBindings", 11},
    {"timezone_local", 0}, {"timezone_utc", 1},
};

}  // namespace

void Constant_Add(const char* name, const VMValue* value)
{
    if (g_count == g_capacity) {
        // Capacity starts at 512 entries and doubles; both arrays are reallocated to the same
        // size.
        int capacity = g_capacity == 0 ? 512 : g_capacity * 2;
        g_names = (char**)MEM_REALLOC(g_names, capacity * sizeof(char*));
        g_values = (VMValue*)MEM_REALLOC(g_values, capacity * sizeof(VMValue));
        g_capacity = capacity;
    }
    int entry = g_count++;
    // The name is copied, so the caller keeps its own text; a null name makes a nameless entry.
    g_names[entry] = name != nullptr ? MEM_STRDUP(name) : nullptr;
    // The value is share-copied into the new slot; the caller still frees its own value, as
    // Constant_DefineUser does.
    Value_ShareCopy(&g_values[entry], value);
    // A nameless entry is counted and its value stays reachable through Constant_ValueAt, but it
    // is never indexed, so neither lookup by name finds it. The index is rebuilt from all names
    // once the entries exceed half its capacity; otherwise only the new entry is added to it.
    if (g_names[entry] == nullptr) return;
    // Re-indexing oldest first leaves the newest entry of each name.
    if (g_count * 2 > g_index.capacity) g_index.Grow(g_names, g_count, 1024, false);
    else g_index.Set(g_names, entry);
}

int Constant_Count()
{
    return g_count;
}

const char* Constant_NameAt(int entry)
{
    // Entry numbers outside 0 to Constant_Count() - 1 give null, and so does a nameless entry.
    return entry >= 0 && entry < g_count ? g_names[entry] : nullptr;
}

const VMValue* Constant_ValueAt(int entry)
{
    return entry >= 0 && entry < g_count ? &g_values[entry] : nullptr;
}

void Constant_AddReal(const char* name, double value)
{
    // A value-initialised VMValue reads as real 0 (Code_ArgumentSlot relies on VMValue{} being
    // that), so only the number needs setting.
    VMValue v{};
    v.real = value;
    Constant_Add(name, &v);
}

bool Constant_Resolve(const char* name, VMValue* out)
{
    // out is set to real -1 first. It still holds that when neither a resource nor a constant has
    // the name and false is returned.
    Value_SetReal(out, -1.0);
    int index = Resource_FindAny(name);
    // Resource names win over constants: a resource called c_red resolves to its index, not to the
    // colour.
    if (index >= 0) {
        out->real = (double)index;
        return true;
    }
    // Only the newest entry of the name is found. The placeholder in out is released before the
    // value is share-copied into it.
    int entry = g_index.Find(name, g_names);
    if (entry < 0) return false;
    Value_Free(out);
    Value_ShareCopy(out, &g_values[entry]);
    return true;
}

const VMValue* Constant_FindNoCase(const char* name)
{
    // Scans newest first, so among names that differ only in case the latest one added wins;
    // nameless entries are skipped. The cost grows with the table, unlike Constant_Resolve's
    // indexed lookup.
    if (name == nullptr) return nullptr;
    for (int i = g_count - 1; i >= 0; --i)
        if (g_names[i] != nullptr && EqualNoCase(g_names[i], name)) return &g_values[i];
    return nullptr;
}

bool Constant_DefineUser(const char* name, const char* valueText)
{
    char* trimmed = nullptr;
    // A null name is treated as the empty text, which ValidName then rejects; the name is trimmed
    // before the check.
    Text_AssignTrimmed(&trimmed, name != nullptr ? name : "");
    if (!ValidName(trimmed)) {
        char* message = Text_Concat(nullptr, "Constant name ", trimmed, "  is not valid.");
        // The message box reports the bad name, and the constant is not defined.
        ShowMessage(message);
        MEM_FREE(message);
        MEM_FREE(trimmed);
        return false;
    }
    VMValue value{};
    // A null or blank value text compiles to real 0; any other text must reduce to a single
    // constant.
    bool ok = Compile_ConstantText(valueText, &value);
    if (ok) {
        // Constant_Add copies both the name and the value, so the local copies are freed below on
        // either path.
        Constant_Add(trimmed, &value);
    } else {
        char* message = Text_Concat(nullptr, "Constant ", trimmed,
                                    " has a value that cannot be evaluated: ", valueText);
        ShowMessage(message);
        MEM_FREE(message);
    }
    Value_Free(&value);
    MEM_FREE(trimmed);
    return ok;
}

void Constants_SetUserConstants(int count, const char* const* names, const char* const* values)
{
    // Only the pointers are kept, so the arrays must outlive the call to
    // Constants_DefineUserConstants.
    g_userCount = count;
    g_userNames = names;
    g_userValues = values;
}

bool Constants_DefineUserConstants()
{
    // Defines the constants in array order and stops at the first failure, leaving the earlier
    // ones defined and the later ones undefined. A later name can redefine an earlier one.
    for (int i = 0; i < g_userCount; ++i) {
        // Without a values array each constant gets a null text, and therefore real 0.
        const char* value = g_userValues != nullptr ? g_userValues[i] : nullptr;
        if (!Constant_DefineUser(g_userNames[i], value)) return false;
    }
    return true;
}

void Constants_RegisterBuiltins()
{
    // Each Constant_Add of an existing name shadows the older entry, so any constant of the same
    // name added after these hides the built-in.
    for (const BuiltinConstant& c : kBuiltins) Constant_AddReal(c.name, c.value);
    // The switch is read at the moment of the call, so it must be set before registration to have
    // an effect.
    if (!g_Code.externalLibrarySwitch)
        for (const BuiltinConstant& c : kDllConstants) Constant_AddReal(c.name, c.value);
    for (const BuiltinConstant& c : kBuiltinsAfterDll) Constant_AddReal(c.name, c.value);
}
