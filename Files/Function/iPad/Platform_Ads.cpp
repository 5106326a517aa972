// The platform group's ads and rating built-ins (family 5) and analytics
// (family 14): argument checks and the conversion of positions and sizes
// between GUI coordinates and window pixels, over the ads' platform end
// (Extension/Extension_Ads.h). The names of other ad services are
// registered and do nothing.
#include <string>
#include <vector>

#include "Base/MathHelpers.h"
#include "Code/ErrorReport.h"
#include "Extension/Extension_Ads.h"
#include "Function/iPad/Platform_Builtin.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

// Ad slots are numbered 0 to 4.
constexpr int kAdSlots = 5;
// ads_enable takes x, y and a third number. Only x and y are converted from GUI coordinates.
constexpr int kEnableArgs = 3;
// The older enable takes five numbers but uses only the first two, and always passes 0 as the
// third value.
constexpr int kOlderEnableArgs = 5;
constexpr int kRatingArgs = 4;

bool Count(int argc, int count)
{
    if (argc == count) return true;
    ReportRuntimeError("Illegal argument count", false);
    return false;
}

// Checks the first count arguments in order and reports at the first one that is not a real.
bool Reals(const VMValue* args, int count)
{
    for (int i = 0; i < count; ++i) {
        if (args[i].Kind() != VALUE_REAL) {
            ReportRuntimeError("Illegal argument type", false);
            return false;
        }
    }
    return true;
}

// The slot of a real argument, 0 to 4; otherwise reported.
bool Slot(const VMValue& arg, int* slot)
{
    *slot = Math_TruncToInt32(arg.real);
    // The real is truncated before the range test, so 4.9 gives slot 4 while 5 is refused.
    if (*slot >= 0 && *slot < kAdSlots) return true;
    ReportRuntimeError("Illegal advertising slot number", false);
    return false;
}

// GUI coordinates to window pixels and back; the GUI size is the window's
// while unset.
int ToWindowX(double x)
{
    // Scales by window size over GUI size. For example, with a GUI width of 480 and a window width
    // of 960, x = 100 becomes 200 pixels.
    return Math_TruncToInt32(x * (double)GR_Window_GetWidth() / (double)GR_GUI_GetWidth());
}

int ToWindowY(double y)
{
    return Math_TruncToInt32(y * (double)GR_Window_GetHeight() / (double)GR_GUI_GetHeight());
}

int ToGUIWidth(int size)
{
    // The inverse scaling. An ad 320 pixels wide in a 960-pixel window with a GUI width of 480
    // reads as 160.
    return Math_TruncToInt32((double)size * (double)GR_GUI_GetWidth() / (double)GR_Window_GetWidth());
}

int ToGUIHeight(int size)
{
    return Math_TruncToInt32((double)size * (double)GR_GUI_GetHeight() / (double)GR_Window_GetHeight());
}

PLATFORM_BUILTIN(F_AdsEnable)
{
    Value_SetReal(result, 0);
    if (!Count(argc, kEnableArgs) || !Reals(args, kEnableArgs)) return;
    // The third argument is truncated but, unlike x and y, not scaled.
    Ads_Enable(ToWindowX(args[0].real), ToWindowY(args[1].real), Math_TruncToInt32(args[2].real));
}

PLATFORM_BUILTIN(F_OlderEnableAds)
{
    Value_SetReal(result, 0);
    if (!Count(argc, kOlderEnableArgs) || !Reals(args, kOlderEnableArgs)) return;
    Ads_Enable(ToWindowX(args[0].real), ToWindowY(args[1].real), 0);
}

PLATFORM_BUILTIN(F_AdsDisable)
{
    Value_SetReal(result, 0);
    int slot;
    if (Count(argc, 1) && Reals(args, 1) && Slot(args[0], &slot)) Ads_Disable(slot);
}

PLATFORM_BUILTIN(F_AdsMove)
{
    Value_SetReal(result, 0);
    int slot;
    // The slot is the third argument here, after x and y.
    if (Count(argc, 3) && Reals(args, 3) && Slot(args[2], &slot))
        Ads_Move(ToWindowX(args[0].real), ToWindowY(args[1].real), slot);
}

PLATFORM_BUILTIN(F_AdsGetDisplayWidth)
{
    Value_SetReal(result, 0);
    int slot;
    if (Count(argc, 1) && Reals(args, 1) && Slot(args[0], &slot))
        Value_SetReal(result, ToGUIWidth(Ads_GetDisplayWidth(slot)));
}

PLATFORM_BUILTIN(F_AdsGetDisplayHeight)
{
    Value_SetReal(result, 0);
    int slot;
    if (Count(argc, 1) && Reals(args, 1) && Slot(args[0], &slot))
        Value_SetReal(result, ToGUIHeight(Ads_GetDisplayHeight(slot)));
}

// The text of a one-argument call; anything but a string is reported.
bool Text(int argc, const VMValue* args, const char** text)
{
    // Checks for exactly one argument, then for a string. The text is written out only when both
    // checks pass.
    if (!Count(argc, 1)) return false;
    if (args[0].Kind() != VALUE_STRING) {
        ReportRuntimeError("Illegal argument type", false);
        return false;
    }
    *text = Arg_GetString(args, 0);
    return true;
}

PLATFORM_BUILTIN(F_AdsEvent)
{
    Value_SetReal(result, 0);
    const char* text;
    if (Text(argc, args, &text)) Ads_SendEvent(text);
}

PLATFORM_BUILTIN(F_AdsEventPreload)
{
    Value_SetReal(result, 0);
    const char* text;
    if (Text(argc, args, &text)) Ads_SendPreload(text);
}

PLATFORM_BUILTIN(F_AdsInterstitialAvailable)
{
    // No argument checks; each of these returns 1 or 0 from the ads end.
    Value_SetReal(result, Ads_InterstitialAvailable() ? 1 : 0);
}

PLATFORM_BUILTIN(F_AdsInterstitialDisplay)
{
    Value_SetReal(result, Ads_InterstitialDisplay() ? 1 : 0);
}

PLATFORM_BUILTIN(F_AdsEngagementAvailable)
{
    Value_SetReal(result, Ads_EngagementAvailable() ? 1 : 0);
}

PLATFORM_BUILTIN(F_AdsEngagementLaunch)
{
    Ads_EngagementLaunch();
    Value_SetReal(result, 0);
}

PLATFORM_BUILTIN(F_AdsEngagementActive)
{
    Value_SetReal(result, Ads_TakeoverActive() ? 1 : 0);
}

PLATFORM_BUILTIN(F_AdsSetup)
{
    Ads_Setup();
    Value_SetReal(result, 0);
}

// The names of ad services this platform does not have.
PLATFORM_BUILTIN(F_Nothing)
{
    // Every name registered to this function ignores its arguments and returns 0.
    Value_SetReal(result, 0);
}

PLATFORM_BUILTIN(F_ShopLeaveRating)
{
    Value_SetReal(result, 0);
    if (!Count(argc, kRatingArgs)) return;
    for (int i = 0; i < kRatingArgs; ++i) {
        if (args[i].Kind() != VALUE_STRING) {
            ReportRuntimeError("Illegal argument type", false);
            return;
        }
    }
    // The prompt rewrites its message in place.
    std::string message = Arg_GetString(args, 0);
    // The message is copied into a writable, zero-terminated buffer so the in-place rewrite never
    // touches the argument's own string.
    std::vector<char> text(message.begin(), message.end());
    text.push_back('\0');
    Shop_LeaveRating(text.data(), Arg_GetString(args, 1), Arg_GetString(args, 2), Arg_GetString(args, 3));
}

PLATFORM_BUILTIN(F_AnalyticsEvent)
{
    // The analytics built-ins return empty text. A call that is not a single string sends nothing.
    Platform_SetText(result, "");
    if (argc == 1 && args[0].Kind() == VALUE_STRING) Analytics_Event(Arg_GetString(args, 0));
}

PLATFORM_BUILTIN(F_AnalyticsEventExt)
{
    Platform_SetText(result, "");
    if (argc < 1 || args[0].Kind() != VALUE_STRING) return;
    std::vector<const char*> keys;
    std::vector<double> values;
    bool malformed = false;
    // Pairs while two arguments remain; an odd last one is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (args[i].Kind() == VALUE_STRING && args[i + 1].Kind() == VALUE_REAL) {
            keys.push_back(Arg_GetString(args, i));
            values.push_back(args[i + 1].real);
        } else {
            // A single bad pair cancels the whole event; nothing is sent after the message.
            malformed = true;
        }
    }
    if (malformed) {
        ShowError("malformed analytics parameter must be string, number pair", false);
        return;
    }
    const char* name = Arg_GetString(args, 0);
    // With no valid pairs, the plain event is sent instead of the extended one.
    if (keys.empty()) Analytics_Event(name);
    else Analytics_EventExt(name, (int)keys.size(), keys.data(), values.data());
}

}  // namespace

void Vexa_RegisterAdFunctions()
{
    Builtin_Register("Vexa_EnableAds", F_OlderEnableAds, -1);
    Builtin_Register("Vexa_DisableAds", F_AdsDisable, 0);
    Builtin_Register("Vexa_LeaveRating", F_ShopLeaveRating, -1);
    Builtin_Register("ads_enable", F_AdsEnable, -1);
    Builtin_Register("ads_disable", F_AdsDisable, -1);
    Builtin_Register("ads_move", F_AdsMove, -1);
    Builtin_Register("ads_get_display_width", F_AdsGetDisplayWidth, -1);
    Builtin_Register("ads_get_display_height", F_AdsGetDisplayHeight, -1);
    Builtin_Register("ads_event", F_AdsEvent, -1);
    Builtin_Register("ads_event_preload", F_AdsEventPreload, -1);
    Builtin_Register("ads_interstitial_available", F_AdsInterstitialAvailable, 0);
    Builtin_Register("ads_interstitial_display", F_AdsInterstitialDisplay, 0);
    Builtin_Register("ads_engagement_available", F_AdsEngagementAvailable, 1);
    Builtin_Register("ads_engagement_launch", F_AdsEngagementLaunch, 1);
    Builtin_Register("ads_engagement_active", F_AdsEngagementActive, 1);
    Builtin_Register("ads_setup", F_AdsSetup, 2);
    Builtin_Register("ads_set_reward_callback", F_Nothing, 1);
    Builtin_Register("playhaven_add_notification_badge", F_Nothing, 5);
    Builtin_Register("playhaven_hide_notification_badge", F_Nothing, 0);
    Builtin_Register("playhaven_update_notification_badge", F_Nothing, 0);
    Builtin_Register("playhaven_position_notification_badge", F_Nothing, 4);
    Builtin_Register("pocketchange_display_reward", F_Nothing, 0);
    Builtin_Register("pocketchange_display_shop", F_Nothing, 0);
    // Each clickable name is registered with its count and does nothing.
    static const struct {
        const char* name;
        int count;
    } kClickables[] = {
        {"clickable_add", 6},    {"clickable_add_ext", 8}, {"clickable_change", 4},   {"clickable_change_ext", 5},
        {"clickable_delete", 1}, {"clickable_exists", 1},  {"clickable_set_style", 2},
    };
    for (const auto& c : kClickables) Builtin_Register(c.name, F_Nothing, c.count);
    Builtin_Register("shop_leave_rating", F_ShopLeaveRating, -1);
}

void Vexa_RegisterAnalyticsFunctions()
{
    Builtin_Register("analytics_event", F_AnalyticsEvent, -1);
    Builtin_Register("analytics_event_ext", F_AnalyticsEventExt, -1);
}
