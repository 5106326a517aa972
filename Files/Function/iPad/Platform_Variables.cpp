// The platform's built-in variables: os_type, os_device, os_version,
// os_browser, browser_width, browser_height.
#include "Code/VMValue.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Code/VariableAccess.h"
#include "Variable/Variable_BuiltIn.h"
#include "Function/iPad/Platform_Registration.h"

namespace {

// Each getter ignores the instance and the array index, writes a real into out and returns true;
// os_type and os_browser give fixed values, while the other four ask the device or the window at
// each read.
constexpr double kOSType = 3;       // os_ios
constexpr double kNotABrowser = -1;  // browser_not_a_browser

bool GV_OSType(CInstance*, int, VMValue* out)
{
    BuiltinValue_SetReal(out, kOSType);
    return true;
}

bool GV_OSDevice(CInstance*, int, VMValue* out)
{
    BuiltinValue_SetReal(out, Device_GetModelClass());
    return true;
}

bool GV_OSVersion(CInstance*, int, VMValue* out)
{
    BuiltinValue_SetReal(out, OS_GetVersionNumber());
    return true;
}

bool GV_OSBrowser(CInstance*, int, VMValue* out)
{
    BuiltinValue_SetReal(out, kNotABrowser);
    return true;
}

bool GV_BrowserWidth(CInstance*, int, VMValue* out)
{
    // browser_width and browser_height report the window's size, even though os_browser reports
    // that the platform is not a browser.
    BuiltinValue_SetReal(out, GR_Window_GetWidth());
    return true;
}

bool GV_BrowserHeight(CInstance*, int, VMValue* out)
{
    BuiltinValue_SetReal(out, GR_Window_GetHeight());
    return true;
}

}  // namespace

// Each of the six names is registered with its getter and a null second function.
void OS_RegisterVariables()
{
    Variable_AddBuiltin("os_type", GV_OSType, nullptr);
    Variable_AddBuiltin("os_device", GV_OSDevice, nullptr);
    Variable_AddBuiltin("os_version", GV_OSVersion, nullptr);
    Variable_AddBuiltin("os_browser", GV_OSBrowser, nullptr);
    Variable_AddBuiltin("browser_width", GV_BrowserWidth, nullptr);
    Variable_AddBuiltin("browser_height", GV_BrowserHeight, nullptr);
}
