/*
 * Reads the "iOS" section of the options file into runner settings, the texture scale, the allowed
 * orientations and the remote debugger. Two helpers look a key up and convert it, and one function
 * reads every key in a fixed order, calling the shell's extension hook partway through.
 */
#include "Runner/Runner_Options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Console.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Platform/IniFile.h"
#include "Code/Code_State.h"
#include "Code/VM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Runner/Runner_Form.h"
#include "Physics/Physics_Main.h"


namespace {

// Keys are looked up only in this section; the same key in another section is never read.
const char kSection[] = "iOS";

// Without an options file every key is missing.
const char* Value(IniFile* options, const char* key)
{
    if (options == nullptr) return nullptr;
    IniKey* k = options->FindKey(kSection, key);
    // A key that is present but has no value counts as missing, just like an absent key.
    return k != nullptr && k->value != nullptr ? k->value : nullptr;
}

// The C library's integer conversion: text that is not a number counts as 0.
int IntValue(IniFile* options, const char* key, int def)
{
    const char* v = Value(options, key);
    // The default applies only to a missing key: "abc" gives 0 and "2" gives 2.
    return v != nullptr ? std::atoi(v) : def;
}

}  // namespace

void Runner_ReadIOSOptions(IniFile* options)
{
    const char* v = Value(options, "halfipad1Textures");
    // Only the exact text "-1" counts, so "1" or "-1 " leave the texture scale unchanged.
    if (v != nullptr && std::strcmp(v, "-1") == 0 && Device_GetModelClass() == 2) GR_Texture_SetScale(2);

    if ((v = Value(options, "Facebook")) != nullptr) {
        DebugConsole->Output("Found VXFacebookAppId: %s\n", v);
        Runner_SetFacebookAppId(v);
    }
    if ((v = Value(options, "IAPServerURL")) != nullptr) {
        DebugConsole->Output("Found Purchases Server URL: %s\n", v);
        Runner_SetIAPServerURL(v);
    }
    if ((v = Value(options, "IAPSandbox")) != nullptr) {
        DebugConsole->Output("Found Sandbox Mode: %s\n", v);
        Runner_SetIAPSandbox(v);
    }

    // Called on every call of this function, after the service keys and before the orientations,
    // with or without an options file.
    if (Runner_ShellHooks().setupExtensions != nullptr) Runner_ShellHooks().setupExtensions();

    bool landscape = IntValue(options, "OrientLandscape", 1) != 0;
    bool landscapeFlipped = IntValue(options, "OrientLandscapeFlipped", 1) != 0;
    bool portrait = IntValue(options, "OrientPortrait", 1) != 0;
    bool portraitFlipped = IntValue(options, "OrientPortraitFlipped", 1) != 0;
    // The arguments are passed in a different order from the reads: landscape, portrait, then the
    // two flipped values.
    Display_SetOptionOrientations(landscape, portrait, landscapeFlipped, portraitFlipped);

    // When "Debug" is absent the current debug mode is left as it is; only a present key sets it,
    // to true or false.
    if (Value(options, "Debug") != nullptr) {
        Runner_SetDebugMode(IntValue(options, "Debug", 0) != 0);
        if (g_Runner.debugMode) {
            GR_Debug_SetFlags(DF_FrameRate);
            Physics_InstallAssertHandler();
        }
    }
    if (Value(options, "Trace") != nullptr) Code_SetTrace(IntValue(options, "Trace", 0) != 0);
    if (Value(options, "NewDebugger") != nullptr) Runner_SetRemoteDebugging(IntValue(options, "NewDebugger", 0) != 0);

    // "host:6502" sets the address to "host" and the port to 6502, and turns remote debugging on.
    // The last colon splits the text. Without a colon, only the address changes.
    if ((v = Value(options, "debugIP")) != nullptr) {
        char address[kRunnerOptionText];
        std::snprintf(address, sizeof address, "%s", v);
        char* colon = std::strrchr(address, ':');
        if (colon != nullptr) {
            *colon = '\0';
            Runner_SetDebuggerPort(std::atoi(colon + 1));
            Runner_SetRemoteDebugging(true);
        }
        Runner_SetDebuggerAddress(address);
        DebugConsole->Output("debugIP=%s Port=%d\n", g_Runner.debuggerAddress, g_Runner.debuggerPort);
    }
}
