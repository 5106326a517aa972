// The platform's group of device and OS built-ins ("Vexa.."). Its families
// register in a fixed order (built-in ids follow it); names beginning
// "Vexa_" are older names of the same built-ins, registered before the
// current ones within their family. Each family lives in its own file and
// has its registration function below; InitVexaFunctions calls them in
// order and marks the places of the families other areas add.
#pragma once

#include "Base/Types.h"

// Registers the group's built-ins.
void InitVexaFunctions();
// The group's reset: the game service (GameService_Reset) and the social
// service (Facebook_Reset).
void Vexa_Reset();

// Family 1, virtual keys, and family 10, pointer and tilt
// (Platform_Input.cpp).
void Vexa_RegisterVirtualKeyFunctions();
void Vexa_RegisterPointerFunctions();
// Family 12: the pause event and the window's focus (Vexa_FunctionsM.cpp).
void Vexa_RegisterPauseFunctions();
// Family 4, URLs; family 6's older names (Vexa_GetPlatform ...) and its
// os_* names; family 8, pictures; family 14, device services
// (Platform_OS.cpp).
void Vexa_RegisterURLFunctions();
void Vexa_RegisterOSQueryFunctions();
void Vexa_RegisterOSInfoFunctions();
void Vexa_RegisterPictureFunctions();
void Vexa_RegisterDeviceServiceFunctions();
// The sprite of a picked picture's RGBA pixels (Picture_SetSpriteMaker,
// Engine_Wire); -1 when none is made.
int OS_MakePictureSprite(const u8* rgba, int width, int height);
// Family 5, ads and rating, and the analytics names that end family 14
// (Platform_Ads.cpp).
void Vexa_RegisterAdFunctions();
void Vexa_RegisterAnalyticsFunctions();
// Family 2, achievements and leaderboards; family 3, cloud; family 9, the
// retired social gaming service's names and the achievement mappings
// (Platform_Achievement.cpp).
void Vexa_RegisterAchievementFunctions();
void Vexa_RegisterCloudFunctions();
void Vexa_RegisterOpenFeintFunctions();
// Family 11, the social network (Platform_Social.cpp).
void Vexa_RegisterSocialFunctions();
// Family 13: Base64 and digests (Platform_Hash.cpp).
void Vexa_RegisterHashFunctions();
// Family 15, around the display group's application-surface names: the
// other platforms' tiles and haptics first, then the player, extension stubs
// and the consoles' stubs (Platform_Other.cpp).
void Vexa_RegisterOtherPlatformFunctions();
void Vexa_RegisterPlayerFunctions();
// Family 7, display and GUI, and the application-surface names of family
// 15 with twl_release_mode (Platform_Display.cpp); the GUI conversions are
// registered a second time in family 10, after the pointer's names.
void Vexa_RegisterDisplayFunctions();
void Vexa_RegisterApplicationFunctions();
void Vexa_RegisterPointerGUIFunctions();
// The release-mode switch that twl_release_mode calls with checked 1 (the
// checked variants) or 0 (the fast ones); Engine_Wire installs it.
void Vexa_SetReleaseModeSwitch(void (*setReleaseMode)(int checked));
