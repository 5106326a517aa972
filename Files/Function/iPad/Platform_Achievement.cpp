// The achievement, leaderboard and cloud built-ins (families 2, 3 and 9):
// sign-in, posts into the offline queue, the service's views, loads,
// photos and challenges (Platform_GameService.h), the retired social
// gaming service's names, and the cloud saves, which do nothing here.
#include <cmath>
#include <string>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Function/iPad/Platform_Builtin.h"
#include "Function/iPad/Platform_GameService.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Platform/AchievementQueue.h"
#include "Platform/LoadSave.h"
#include "Support/Support_Async.h"

namespace {

// True on the exact count. Otherwise it reports "Illegal argument count" without the built-in's
// name and returns false.
bool CountIs(int argc, int count)
{
    if (argc == count) return true;
    ReportRuntimeError("Illegal argument count", false);
    return false;
}

// Only a string value counts as text. A real holding a number is not text.
bool IsText(const VMValue& v)
{
    return v.Kind() == VALUE_STRING;
}

// A text argument; other kinds read as the empty text.
const char* TextArg(const VMValue& v)
{
    // A non-string value, or a string whose pointer is null, becomes "", so every GameCenter_ call
    // below receives a valid pointer.
    return v.Kind() == VALUE_STRING && v.str != nullptr ? v.str : "";
}

// A real truncated toward zero into 32 bits (saturating; NaN 0).
int IntArg(const VMValue& v)
{
    // A non-real value and NaN both give 0. Otherwise the value is truncated toward zero and
    // clamped, e.g. 3.9 gives 3, -3.9 gives -3, and 1e12 gives 2147483647.
    if (v.Kind() != VALUE_REAL || std::isnan(v.real)) return 0;
    double t = std::trunc(v.real);
    if (t >= 2147483647.0) return 2147483647;
    if (t <= -2147483648.0) return (int)-2147483648.0;
    return (int)t;
}

// An identifier (text) and a number, checked.
bool TextAndNumber(int argc, VMValue* args)
{
    // The count must be exactly 2, then the kinds must be text followed by real. Each failure
    // reports its own message and returns false.
    if (!CountIs(argc, 2)) return false;
    if (IsText(args[0]) && args[1].Kind() == VALUE_REAL) return true;
    ReportRuntimeError("Illegal argument type", false);
    return false;
}

// ---- Family 2: achievements and leaderboards ----

PLATFORM_BUILTIN(F_AchievementLogin)
{
    // These built-ins always return 0. Login and logout run only on a call with no arguments.
    Value_SetReal(result, 0);
    if (CountIs(argc, 0)) GameCenter_Login();
}

PLATFORM_BUILTIN(F_AchievementLogout)
{
    Value_SetReal(result, 0);
    if (CountIs(argc, 0)) GameCenter_Logout();
}

PLATFORM_BUILTIN(F_AchievementAvailable)
{
    Value_SetReal(result, 0);
    // Availability is read from the offline achievement queue, not from the sign-in state.
    if (CountIs(argc, 0)) Value_SetReal(result, AchievementQueue_IsAvailable() ? 1 : 0);
}

PLATFORM_BUILTIN(F_AchievementPost)
{
    Value_SetReal(result, 0);
    // When the queue is unavailable the post is dropped silently. Only bad arguments are reported.
    if (!TextAndNumber(argc, args) || !AchievementQueue_IsAvailable()) return;
    // The percentage is narrowed from double to float and passed by address.
    float percent = (float)args[1].real;
    GameCenter_QueueAchievement(TextArg(args[0]), &percent);
}

PLATFORM_BUILTIN(F_AchievementIncrement)
{
    Value_SetReal(result, 0);
    if (!TextAndNumber(argc, args) || !AchievementQueue_IsAvailable()) return;
    float amount = (float)args[1].real;
    GameCenter_QueueIncrement(TextArg(args[0]), &amount);
}

PLATFORM_BUILTIN(F_AchievementPostScore)
{
    Value_SetReal(result, 0);
    if (!TextAndNumber(argc, args) || !AchievementQueue_IsAvailable()) return;
    // The score is truncated and clamped through IntArg, e.g. 12.7 posts 12.
    int score = IntArg(args[1]);
    GameCenter_QueueScore(TextArg(args[0]), &score);
}

PLATFORM_BUILTIN(F_AchievementEvent)
{
    Value_SetReal(result, 0);
    // No count check is made here before args[0] is read. It is registered below with a count of
    // 1.
    DebugConsole->Output("Calling F_Vexa_AchievementEvent\n");
    GameCenter_SendEvent(TextArg(args[0]));
}

PLATFORM_BUILTIN(F_AchievementReset)
{
    Value_SetReal(result, 0);
    GameCenter_ResetAchievements();
}

PLATFORM_BUILTIN(F_AchievementShowAchievements)
{
    Value_SetReal(result, 0);
    GameCenter_ShowAchievements();
}

PLATFORM_BUILTIN(F_AchievementShow)
{
    Value_SetReal(result, 0);
    // Three arguments are read: number, text, number. It is registered with a count of 3.
    GameCenter_Show(IntArg(args[0]), TextArg(args[1]), IntArg(args[2]));
}

PLATFORM_BUILTIN(F_AchievementShowLeaderboards)
{
    Value_SetReal(result, 0);
    GameCenter_ShowLeaderboards();
}

PLATFORM_BUILTIN(F_AchievementLoadFriends)
{
    Value_SetReal(result, 0);
    GameCenter_LoadFriends();
}

PLATFORM_BUILTIN(F_AchievementLoadLeaderboard)
{
    Value_SetReal(result, 0);
    // The fourth argument is converted to a flag: any non-zero integer after truncation is true,
    // so 0.5 truncates to 0 and gives false.
    GameCenter_LoadLeaderboard(TextArg(args[0]), IntArg(args[1]), IntArg(args[2]), IntArg(args[3]) != 0);
}

PLATFORM_BUILTIN(F_AchievementGetPic)
{
    Value_SetReal(result, 0);
    GameCenter_GetPicture(TextArg(args[0]));
}

PLATFORM_BUILTIN(F_AchievementGetInfo)
{
    Value_SetReal(result, 0);
    GameCenter_GetPlayerInfo(TextArg(args[0]));
}

PLATFORM_BUILTIN(F_AchievementLoadProgress)
{
    Value_SetReal(result, 0);
    GameCenter_LoadProgress();
}

PLATFORM_BUILTIN(F_AchievementSendChallenge)
{
    Value_SetReal(result, 0);
    // Five arguments are read in the order text, text, number, number, text. The registration
    // count is 5.
    GameCenter_SendChallenge(TextArg(args[0]), TextArg(args[1]), IntArg(args[2]), IntArg(args[3]), TextArg(args[4]));
}

PLATFORM_BUILTIN(F_AchievementGetChallenges)
{
    Value_SetReal(result, 0);
    GameCenter_GetChallenges();
}

PLATFORM_BUILTIN(F_AchievementShowChallengeNotifications)
{
    Value_SetReal(result, 0);
    GameCenter_SetChallengeBanners(IntArg(args[0]), IntArg(args[1]), IntArg(args[2]));
}

// ---- Family 3: cloud ----

PLATFORM_BUILTIN(F_CloudFileSave)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 2)) return;
    if (!IsText(args[0]) || !IsText(args[1])) {
        ReportRuntimeError("Illegal argument type", false);
        return;
    }
    const char* name = TextArg(args[0]);
    // The save area is checked first, so a name present in both places is read from the save area.
    bool inSave = LoadSave_SaveFileExists(name);
    if (!inSave && !LoadSave_BundleFileExists(name)) {
        ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    int size = 0;
    u8* data = inSave ? LoadSave_ReadSaveFile(name, &size) : LoadSave_ReadBundleFile(name, &size);
    if (data == nullptr) {
        char path[kLoadSavePathMax];
        // The full path is rebuilt only so that the message names where the read failed.
        if (inSave) LoadSave_SaveFileName(path, sizeof path, name);
        else LoadSave_BundleFileName(path, sizeof path, name);
        ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return;
    }
    // The bytes are copied into the string before MEM_FREE releases the buffer, because the buffer
    // is not used after that.
    std::string contents((const char*)data, (size_t)size);
    MEM_FREE(data);
    Cloud_Save(contents.c_str(), TextArg(args[1]));
    // On success the result is whatever AsyncRequest_NextId returns. Every failure path leaves 0.
    Value_SetReal(result, AsyncRequest_NextId());
}

PLATFORM_BUILTIN(F_CloudStringSave)
{
    Value_SetReal(result, 0);
    if (!CountIs(argc, 2)) return;
    if (!IsText(args[0]) || !IsText(args[1])) {
        ReportRuntimeError("Illegal argument type", false);
        return;
    }
    Cloud_Save(TextArg(args[0]), TextArg(args[1]));
    Value_SetReal(result, AsyncRequest_NextId());
}

PLATFORM_BUILTIN(F_CloudSynchronise)
{
    // No count or type check is made; the registration count is 0. The result always comes from
    // AsyncRequest_NextId.
    Cloud_Synchronise();
    Value_SetReal(result, AsyncRequest_NextId());
}

// ---- Family 9: the retired social gaming service and the mappings ----

PLATFORM_BUILTIN(F_AchievementLoginStatus)
{
    Value_SetReal(result, 0);
    // 1 when signed in and 0 otherwise. A wrong count leaves 0.
    if (CountIs(argc, 0)) Value_SetReal(result, GameCenter_IsLoggedIn() ? 1 : 0);
}

PLATFORM_BUILTIN(F_AchievementMapAchievement)
{
    Value_SetReal(result, 0);
    if (CountIs(argc, 2)) GameCenter_MapAchievement(TextArg(args[0]), TextArg(args[1]));
}

PLATFORM_BUILTIN(F_AchievementMapLeaderboard)
{
    Value_SetReal(result, 0);
    // Two or three arguments are allowed. Without a third, the mapping's trailing number is 1.
    if (argc != 2 && argc != 3) {
        ReportRuntimeError("Illegal argument count", false);
        return;
    }
    GameCenter_MapLeaderboard(TextArg(args[0]), TextArg(args[1]), argc == 3 ? IntArg(args[2]) : 1);
}

// A do-nothing built-in that returns 0 and reports only when the count differs from N. For
// example, Nothing<3> called with two arguments reports "Illegal argument count".
template <int N>
void Nothing(VMValue* result, CInstance*, CInstance*, int argc, VMValue*)
{
    Value_SetReal(result, 0);
    CountIs(argc, N);
}

PLATFORM_BUILTIN(F_OpenFeintAcceptChallenge)
{
    // Unlike the other stubs, this one returns empty text rather than 0.
    Platform_SetText(result, "");
    CountIs(argc, 0);
}

}  // namespace

void Vexa_RegisterAchievementFunctions()
{
    // The Vexa_ names and the achievement_ names below point at the same functions, so both
    // spellings behave alike.
    Builtin_Register("Vexa_LoginAchievements", F_AchievementLogin, -1);
    Builtin_Register("Vexa_LogoutAchievements", F_AchievementLogout, -1);
    Builtin_Register("Vexa_AchievementsAvailable", F_AchievementAvailable, -1);
    Builtin_Register("Vexa_PostAchievement", F_AchievementPost, -1);
    Builtin_Register("Vexa_PostScore", F_AchievementPostScore, -1);
    Builtin_Register("achievement_login", F_AchievementLogin, -1);
    Builtin_Register("achievement_logout", F_AchievementLogout, -1);
    Builtin_Register("achievement_available", F_AchievementAvailable, -1);
    Builtin_Register("achievement_post", F_AchievementPost, -1);
    Builtin_Register("achievement_increment", F_AchievementIncrement, -1);
    Builtin_Register("achievement_post_score", F_AchievementPostScore, -1);
    Builtin_Register("achievement_event", F_AchievementEvent, 1);
    Builtin_Register("achievement_reset", F_AchievementReset, 0);
    Builtin_Register("achievement_show_achievements", F_AchievementShowAchievements, 0);
    Builtin_Register("achievement_show", F_AchievementShow, 3);
    Builtin_Register("achievement_show_leaderboards", F_AchievementShowLeaderboards, 0);
    Builtin_Register("achievement_load_friends", F_AchievementLoadFriends, 0);
    Builtin_Register("achievement_load_leaderboard", F_AchievementLoadLeaderboard, 4);
    Builtin_Register("achievement_get_pic", F_AchievementGetPic, 1);
    Builtin_Register("achievement_get_info", F_AchievementGetInfo, 1);
    Builtin_Register("achievement_load_progress", F_AchievementLoadProgress, 0);
    Builtin_Register("achievement_send_challenge", F_AchievementSendChallenge, 5);
    Builtin_Register("achievement_get_challenges", F_AchievementGetChallenges, 0);
    Builtin_Register("achievement_show_challenge_notifications", F_AchievementShowChallengeNotifications, 3);
}

void Vexa_RegisterCloudFunctions()
{
    // All three cloud functions report their result through AsyncRequest_NextId.
    Builtin_Register("cloud_file_save", F_CloudFileSave, -1, true);
    Builtin_Register("cloud_string_save", F_CloudStringSave, -1, true);
    Builtin_Register("cloud_synchronise", F_CloudSynchronise, 0, true);
}

void Vexa_RegisterOpenFeintFunctions()
{
    // Each older service name here is paired with an achievement_ or openfeint_ name that uses the
    // same function.
    Builtin_Register("Vexa_OF_IsOnline", F_AchievementLoginStatus, -1);
    Builtin_Register("Vexa_OF_AddAchievement", F_AchievementMapAchievement, -1);
    Builtin_Register("Vexa_OF_AddLeaderboard", F_AchievementMapLeaderboard, -1);
    Builtin_Register("Vexa_OF_StartDashboard", Nothing<0>, -1);
    Builtin_Register("Vexa_OF_SendChallenge", Nothing<3>, -1);
    Builtin_Register("Vexa_OF_SendInvite", Nothing<1>, -1);
    Builtin_Register("Vexa_OF_SendSocial", Nothing<3>, -1);
    Builtin_Register("Vexa_OF_SetURL", Nothing<1>, -1);
    Builtin_Register("Vexa_OF_AcceptChallenge", F_OpenFeintAcceptChallenge, -1);
    Builtin_Register("Vexa_OF_SendChallengeResult", Nothing<2>, -1);
    Builtin_Register("openfeint_start", Nothing<0>, -1);
    Builtin_Register("openfeint_send_challenge", Nothing<3>, -1);
    Builtin_Register("openfeint_send_invite", Nothing<1>, -1);
    Builtin_Register("openfeint_send_social", Nothing<3>, -1);
    Builtin_Register("openfeint_set_url", Nothing<1>, -1);
    Builtin_Register("openfeint_accept_challenge", F_OpenFeintAcceptChallenge, -1);
    Builtin_Register("openfeint_send_result", Nothing<2>, -1);
    Builtin_Register("achievement_map_achievement", F_AchievementMapAchievement, -1);
    Builtin_Register("achievement_map_leaderboard", F_AchievementMapLeaderboard, -1);
    Builtin_Register("achievement_login_status", F_AchievementLoginStatus, -1);
}
