#include "Function/iPad/Vexa_FunctionsM.h"

#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Function/Function_IAP.h"
#include "Function/iPad/Platform_Builtin.h"
#include "Function/iPad/Platform_GameService.h"
#include "Function/iPad/Platform_Social.h"
#include "Platform/Timing.h"
#include "Platform/iPad/Platform_Service.h"

namespace {

// Microseconds since the engine's clock started.
PLATFORM_BUILTIN(F_GetTimer)
{
    if (argc != 0) {
        ReportRuntimeError("Illegal argument count", false);
        return;
    }
    Value_SetReal(result, (double)Timing_GameTimer());
}

// 1 during the one step of a pause event.
PLATFORM_BUILTIN(F_OSIsPaused)
{
    if (argc != 0) {
        ReportRuntimeError("Illegal argument count", false);
        return;
    }
    Value_SetReal(result, OS_IsPaused() ? 1 : 0);
}

PLATFORM_BUILTIN(F_WindowHasFocus)
{
    Value_SetReal(result, 1);
}

}  // namespace

void Vexa_RegisterPauseFunctions()
{
    Builtin_Register("Vexa_OSPauseEvent", F_OSIsPaused, -1);
    Builtin_Register("os_is_paused", F_OSIsPaused, -1);
    Builtin_Register("window_has_focus", F_WindowHasFocus, 0);
}

void Vexa_Reset()
{
    GameService_Reset();
    Facebook_Reset();
}

void InitVexaFunctions()
{
    // The offline achievement queue's start-up goes around the store's.
    GameService_InitQueue();
    InitIAPFunctions();
    GameService_SetAvailable();

    Vexa_RegisterVirtualKeyFunctions();  // 1. virtual keys
    Vexa_RegisterAchievementFunctions();  // 2. achievements and leaderboards
    Vexa_RegisterCloudFunctions();        // 3. cloud
    Vexa_RegisterURLFunctions();  // 4. URLs
    Vexa_RegisterAdFunctions();  // 5. ads and rating
    // 6. OS queries: the timer here, the device's beside it.
    Builtin_Register("Vexa_GetTimer", F_GetTimer, -1);
    Vexa_RegisterOSQueryFunctions();
    Builtin_Register("get_timer", F_GetTimer, -1);
    Vexa_RegisterOSInfoFunctions();
    Vexa_RegisterDisplayFunctions();  // 7. display and GUI
    Vexa_RegisterPictureFunctions();  // 8. pictures
    Vexa_RegisterOpenFeintFunctions();  // 9. older social names and the achievement maps
    Vexa_RegisterPointerFunctions();  // 10. pointer and tilt
    Vexa_RegisterPointerGUIFunctions();
    Vexa_RegisterSocialFunctions();  // 11. the social network
    Vexa_RegisterPauseFunctions();  // 12. pause and focus
    Vexa_RegisterHashFunctions();   // 13. hashing
    Vexa_RegisterDeviceServiceFunctions();  // 14. device services, then analytics
    Vexa_RegisterAnalyticsFunctions();
    Vexa_RegisterOtherPlatformFunctions();  // 15. other platforms and odds: tiles, haptics
    Vexa_RegisterApplicationFunctions();  // 15, continued: the application surface
    Vexa_RegisterPlayerFunctions();  // 15, continued: the player, stubs
}
