// The platform's named constants.
#include "Buffer/IBuffer.h"
#include "Code/Constants.h"
#include "Function/iPad/Platform_Registration.h"
#include "Networking/Network_Manager.h"
#include "Networking/vxSocket.h"

namespace {

// One named constant and its value.
struct NamedReal {
    const char* name;
    double value;
};

// The llvm_ platform kinds are 65536 plus the plain kind.
constexpr double kLLVM = 65536;

// Some names share a value: os_win32 and os_windows are both 0, and device_tablet equals
// device_ios_ipad at 2. The llvm kinds add 65536, so os_llvm_ios is 65536 + 3 = 65539. The buffer
// and network entries take their values from the enumerations in the included headers, converted
// to double.
const NamedReal kPlatformConstants[] = {
    // Operating systems (os_type).
    {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_psp", 2}, {"os_ios", 3},
    {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
    {"os_win8native", 9},
    {"os_llvm_win32", kLLVM + 0}, {"os_llvm_macosx", kLLVM + 1}, {"os_llvm_psp", kLLVM + 2},
    {"os_llvm_ios", kLLVM + 3}, {"os_llvm_android", kLLVM + 4}, {"os_llvm_symbian", kLLVM + 5},
    {"os_llvm_linux", kLLVM + 6}, {"os_llvm_winphone", kLLVM + 7},
    // Device classes (os_device).
    {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1},
    {"device_ios_ipad", 2}, {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4}, {"device_emulator", 256},
    {"device_tablet", 2},
    // Browsers (os_browser).
    {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
    {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
    {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9}, {"browser_ie_mobile", 10},
    // Challenges and leaderboards.
    {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2},
    {"leaderboard_type_number", 0}, {"leaderboard_type_time_mins_secs", 1},
    // The "id" values of the game service's result maps.
    {"achievement_our_info", 1002}, {"achievement_friends_info", 1003}, {"achievement_leaderboard_info", 1004},
    {"achievement_achievement_info", 1005}, {"achievement_pic_loaded", 1006},
    {"achievement_challenge_completed", 1007}, {"achievement_challenge_completed_by_remote", 1008},
    {"achievement_challenge_received", 1009}, {"achievement_challenge_list_received", 1010},
    {"achievement_challenge_launched", 1011},
    {"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
    {"achievement_filter_favorites_only", 2},
    {"achievement_type_achievement_challenge", 0}, {"achievement_type_achievement_score", 1},
    // Asset kinds (asset_get_type).
    {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
    {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7}, {"asset_timeline", 8},
    // Data-structure kinds (ds_exists).
    {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4}, {"ds_type_grid", 5},
    {"ds_type_priority", 6},
    // The social network's login kinds.
    {"fb_login_default", 0}, {"fb_login_fallback_to_webview", 1}, {"fb_login_no_fallback_to_webview", 2},
    {"fb_login_forcing_webview", 3}, {"fb_login_use_system_account", 4}, {"fb_login_forcing_safari", 5},
    // Buffer kinds (buffer_create), data types and seek bases (buffer_seek).
    {"buffer_fixed", eBufferKind_Fixed}, {"buffer_grow", eBufferKind_Grow}, {"buffer_wrap", eBufferKind_Wrap},
    {"buffer_fast", eBufferKind_Fast}, {"buffer_vbuffer", eBufferKind_VBuffer},
    {"buffer_u8", eBufferType_U8}, {"buffer_s8", eBufferType_S8}, {"buffer_u16", eBufferType_U16}, {"buffer_s16", eBufferType_S16},
    {"buffer_u32", eBufferType_U32}, {"buffer_s32", eBufferType_S32}, {"buffer_f16", eBufferType_F16}, {"buffer_f32", eBufferType_F32},
    {"buffer_f64", eBufferType_F64}, {"buffer_bool", eBufferType_Bool}, {"buffer_string", eBufferType_String},
    {"buffer_u64", eBufferType_U64}, {"buffer_text", eBufferType_Text},
    {"buffer_seek_start", eBufferSeek_Start}, {"buffer_seek_relative", eBufferSeek_Relative},
    {"buffer_seek_end", eBufferSeek_End},
    // Socket kinds (network_create_socket), networking event types (the
    // "type" of async_load) and network_set_config's options.
    {"network_socket_tcp", eSocket_TCP}, {"network_socket_udp", eSocket_UDP}, {"network_socket_bluetooth", eSocket_Bluetooth},
    {"network_type_connect", eNetEvent_Connect}, {"network_type_disconnect", eNetEvent_Disconnect},
    {"network_type_data", eNetEvent_Data}, {"network_type_non_blocking_connect", eNetEvent_ConnectResult},
    {"network_config_connect_timeout", eNetConfig_ConnectTimeout},
    {"network_config_use_non_blocking_socket", eNetConfig_AsyncConnect},
    {"network_config_enable_reliable_udp", eNetConfig_EnableReliable},
    {"network_config_disable_reliable_udp", eNetConfig_DisableReliable},
};

}  // namespace

void OS_RegisterConstants()
{
    // Each entry is added as a real constant, in table order.
    for (const NamedReal& c : kPlatformConstants) Constant_AddReal(c.name, c.value);
}
