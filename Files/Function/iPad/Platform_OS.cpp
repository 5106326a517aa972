// The platform group's OS and device built-ins: opening URLs and files
// (family 4), the OS queries beside the timer (6), pictures from the photo
// library (8) and the device services (14: the network, the idle timer, the
// orientation lock).
#include <cctype>
#include <cstring>
#include <string>

#include "Code/ErrorReport.h"
#include "Function/iPad/Platform_Builtin.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Game/GameFile.h"
#include "Sprite/Sprite_Main.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Platform/LoadSave.h"
#include "Platform/iPad/Platform_Service.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Support/Support_DSNative.h"
#include "host/HostDevice.h"

namespace {

// Size of the path buffer that OpenURL fills when a name is looked up in the save area or the
// bundle.
constexpr int kPathMax = 4096;

// True when argc equals count; otherwise reports "Illegal argument count" and returns false, so
// the caller leaves whatever result it had already set.
bool CountIs(int argc, int count)
{
    if (argc == count) return true;
    ReportRuntimeError("Illegal argument count", false);
    return false;
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix)
        if (*text == '\0' || std::tolower((unsigned char)*text) != std::tolower((unsigned char)*prefix)) return false;
    return true;
}

// Opens a URL, or a file of the save area or the bundle as a "file://" URL.
void OpenURL(const char* text)
{
    const char* colon = std::strchr(text, ':');
    // No colon, or a colon as the second character (as in "c:name"), means the text has no scheme
    // and is taken as a file name.
    if (colon == nullptr || colon == text + 1) {
        char path[kPathMax];
        // Starts empty because neither lookup may run; an empty path afterwards means the name is
        // in neither place.
        path[0] = '\0';
        if (LoadSave_SaveFileExists(text)) LoadSave_SaveFileName(path, sizeof path, text);
        else if (LoadSave_BundleFileExists(text)) LoadSave_BundleFileName(path, sizeof path, text);
        if (path[0] == '\0') {
            ReportRuntimeError("Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                               "saved or included file.",
                               false);
            return;
        }
        // Both paths are absolute: "file://" + "/a/b" names the local file.
        URL_Open((std::string("file://") + path).c_str());
        return;
    }
    // Only names found in the save area or the bundle become file URLs. An explicit "file:/" URL,
    // in any case, is refused.
    if (StartsWithNoCase(text, "file:/")) {
        ReportRuntimeError("file URI protocol not support.", false);
        return;
    }
    // Any other scheme, such as "https:" or "mailto:", is passed on unchanged.
    URL_Open(text);
}

// url_open (exactly one string), url_open_ext and url_open_full (the first
// of their arguments).
void OpenURLArgs(VMValue* result, int argc, VMValue* args, bool exact)
{
    // Every outcome, including each error, leaves 0 as the result.
    Value_SetReal(result, 0);
    // In exact mode the call must have exactly one argument. Otherwise it needs at least one, and
    // any extra arguments are ignored.
    if (exact ? argc != 1 : argc < 1) {
        ReportRuntimeError("Illegal argument count", false);
        return;
    }
    // Only the first argument's kind is checked, since it is the only one used.
    if (args[0].Kind() != VALUE_STRING) {
        ReportRuntimeError("Illegal argument type", false);
        return;
    }
    OpenURL(Arg_GetString(args, 0));
}

PLATFORM_BUILTIN(F_URLOpen)
{
    OpenURLArgs(result, argc, args, true);
}

PLATFORM_BUILTIN(F_URLOpenMore)
{
    OpenURLArgs(result, argc, args, false);
}

PLATFORM_BUILTIN(F_URLGetDomain)
{
    // url_get_domain always gives "".
    Platform_SetText(result, "");
}

PLATFORM_BUILTIN(F_GetPlatform)
{
    if (CountIs(argc, 0)) Value_SetReal(result, OS_PlatformId());
}

PLATFORM_BUILTIN(F_GetDevice)
{
    if (CountIs(argc, 0)) Value_SetReal(result, Device_GetModelClass());
}

PLATFORM_BUILTIN(F_GetCPUDetails)
{
    if (CountIs(argc, 0)) Value_SetReal(result, 0);
}

PLATFORM_BUILTIN(F_GetConfig)
{
    // The result is set to "" first, so a wrong count still yields a string.
    Platform_SetText(result, "");
    if (CountIs(argc, 0)) Platform_SetText(result, g_GameFile.configName);
}

PLATFORM_BUILTIN(F_OSGetInfo)
{
    HostDeviceFacts f = HostDevice_Facts();
    // Text rows pass 0 as the number, and number rows pass null as the text. The strings come from
    // f, which lives until the function returns.
    int map = CreateDsMap({
        {"name", 0, f.name.c_str()},
        {"systemName", 0, f.systemName.c_str()},
        {"systemVersion", 0, f.systemVersion.c_str()},
        {"model", 0, f.model.c_str()},
        {"localisedModel", 0, f.localisedModel.c_str()},
        {"uiIdiom", (double)f.idiom, nullptr},
        {"platform", 0, f.machine.c_str()},
        {"hwModel", 0, f.hwModel.c_str()},
        {"freeDiskSpace", f.freeDiskSpace, nullptr},
        {"totalDiskSpace", f.totalDiskSpace, nullptr},
        {"cpuFrequency", f.cpuFrequency, nullptr},
        {"busFrequency", f.busFrequency, nullptr},
        {"cpuCount", f.cpuCount, nullptr},
        {"totalMemory", f.totalMemory, nullptr},
        {"userMemory", f.userMemory, nullptr},
        {"maxSocketBufferSize", f.maxSocketBufferSize, nullptr},
    });
    // The graphics layer adds its details to the same map before the map's handle becomes the
    // result.
    GR_GetGLInfo(DSMap_Get(map));
    Value_SetReal(result, map);
}

PLATFORM_BUILTIN(F_OSGetLanguage)
{
    Platform_SetText(result, OS_GetLanguage());
}

PLATFORM_BUILTIN(F_OSGetRegion)
{
    Platform_SetText(result, OS_GetRegion());
}

PLATFORM_BUILTIN(F_CodeIsCompiled)
{
    if (CountIs(argc, 0)) Value_SetReal(result, 0);
}

PLATFORM_BUILTIN(F_SelectPicture)
{
    // The result is always -1. The picked picture arrives later and is collected with
    // F_GetPictureSprite.
    Value_SetReal(result, -1);
    if (CountIs(argc, 0)) Picture_Select(0);
}

PLATFORM_BUILTIN(F_GetPictureSprite)
{
    Value_SetReal(result, -1);
    if (!CountIs(argc, 0)) return;
    // The stored picture result is returned and then cleared. A wrong count leaves -1.
    Value_SetReal(result, g_Picture.result);
    Picture_ClearResult();
}

PLATFORM_BUILTIN(F_OSIsNetworkConnected)
{
    Value_SetReal(result, OS_IsNetworkConnected() ? 1 : 0);
}

PLATFORM_BUILTIN(F_OSPowerSaveEnable)
{
    // Acts only on one real argument, where anything above 0.5 turns power saving on (0.6 is on,
    // 0.5 is off). Any other call is ignored without a report.
    if (argc == 1 && args[0].Kind() == VALUE_REAL) OS_SetPowerSave(args[0].real > 0.5);
}

PLATFORM_BUILTIN(F_OSLockOrientation)
{
    Value_SetReal(result, 0);
    // A value of 1 or more allows only the current orientation; for example, o = 2 gives (false,
    // false, true, false). A smaller value restores the orientations from the game's options.
    if (Arg_GetInt32(args, 0) >= 1) {
        int o = Display_GetOrientation();
        Display_SetAllowedOrientations(o == 0, o == 1, o == 2, o == 3);
    } else {
        Display_AllowOptionOrientations();
    }
}

}  // namespace

int OS_MakePictureSprite(const u8* rgba, int width, int height)
{
    // Returns the index that Sprite_AddFromMemory gives for the RGBA pixels. The fixed arguments
    // after the size are the same for every picture.
    return Sprite_AddFromMemory(rgba, width, height, 1, false, false, 0, 0);
}

void Vexa_RegisterURLFunctions()
{
    // The Vexa_ names and the plain names share one function. A count of -1 leaves the count check
    // to the function itself.
    Builtin_Register("Vexa_OpenURL", F_URLOpen, -1);
    Builtin_Register("Vexa_OpenURL_ext", F_URLOpenMore, -1);
    Builtin_Register("Vexa_OpenURL_full", F_URLOpenMore, -1);
    Builtin_Register("url_open", F_URLOpen, -1);
    Builtin_Register("url_open_ext", F_URLOpenMore, -1);
    Builtin_Register("url_open_full", F_URLOpenMore, -1);
    Builtin_Register("url_get_domain", F_URLGetDomain, 1);
}

void Vexa_RegisterOSQueryFunctions()
{
    // Each of these checks for zero arguments itself.
    Builtin_Register("Vexa_GetPlatform", F_GetPlatform, -1);
    Builtin_Register("Vexa_GetDevice", F_GetDevice, -1);
    Builtin_Register("Vexa_GetCPUDetails", F_GetCPUDetails, -1);
    Builtin_Register("Vexa_GetConfig", F_GetConfig, -1);
}

void Vexa_RegisterOSInfoFunctions()
{
    // os_get_config shares F_GetConfig with Vexa_GetConfig.
    Builtin_Register("os_get_config", F_GetConfig, -1);
    Builtin_Register("os_get_info", F_OSGetInfo, 0);
    Builtin_Register("os_get_language", F_OSGetLanguage, 0);
    Builtin_Register("os_get_region", F_OSGetRegion, 0);
    Builtin_Register("code_is_compiled", F_CodeIsCompiled, -1);
}

void Vexa_RegisterPictureFunctions()
{
    // The device_ios names map to the same two functions as the Vexa_ names.
    Builtin_Register("Vexa_SelectPicture", F_SelectPicture, -1);
    Builtin_Register("Vexa_GetPictureSprite", F_GetPictureSprite, -1);
    Builtin_Register("device_ios_get_imagename", F_SelectPicture, -1);
    Builtin_Register("device_ios_get_image", F_GetPictureSprite, -1);
}

void Vexa_RegisterDeviceServiceFunctions()
{
    // os_lock_orientation is registered with a count of 1, because F_OSLockOrientation reads
    // args[0] without checking argc.
    Builtin_Register("os_is_network_connected", F_OSIsNetworkConnected, 0);
    Builtin_Register("os_powersave_enable", F_OSPowerSaveEnable, -1);
    Builtin_Register("os_lock_orientation", F_OSLockOrientation, 1);
}
