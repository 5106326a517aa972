// The platform group's display, GUI and application-surface built-ins: the
// screen's dots per inch, the GUI size and touch positions in GUI
// coordinates, where the application surface lies in the window, the
// application surface's switches, and the release-mode switch. The settings
// live in the graphics layer's window module, which the room's drawing reads.
#include "Base/MathHelpers.h"
#include "Code/ErrorReport.h"
#include "Function/Function_MathArgs.h"
#include "Function/iPad/Platform_Builtin.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Graphics/Graphics_Window.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Room/Room_Class.h"

namespace {

void (*s_setReleaseMode)(int checked) = nullptr;

// A number argument i of argc (an int64 as its real) read toward zero; 0
// when missing or not a number.
int TruncArg(const VMValue* args, int argc, int i)
{
    double d;
    return i < argc && MathArg_Number(&args[i], &d) ? Math_TruncToInt32(d) : 0;
}

// The one number argument of a switch; a call without exactly one shows the
// error and counts as false.
bool SwitchFlag(const VMValue* args, int argc, const char* error)
{
    double d;
    if (argc != 1 || !MathArg_Number(&args[0], &d)) {
        ShowError(error, false);
        return false;
    }
    return d > 0.5;
}

// The device argument of the GUI conversions: exactly one number; otherwise
// the error shows and a missing or other argument counts as device 0.
bool GUIDevice(const VMValue* args, int argc, const char* error, int* device)
{
    double d;
    *device = TruncArg(args, argc, 0);
    if (argc == 1 && MathArg_Number(&args[0], &d)) return true;
    ShowError(error, false);
    return argc > 0;
}

PLATFORM_BUILTIN(F_DisplayGetDpiX)
{
    Value_SetReal(result, Device_GetDPI());
}

PLATFORM_BUILTIN(F_DisplayGetDpiY)
{
    Value_SetReal(result, Device_GetDPIY());
}

PLATFORM_BUILTIN(F_DisplaySetGUISize)
{
    GR_GUI_SetSize(TruncArg(args, argc, 0), TruncArg(args, argc, 1));
    if (g_Window.gui.inGUIPass) Room_ApplyGUIScale();
}

PLATFORM_BUILTIN(F_DisplaySetGUIMaximise)
{
    float values[4];
    int count = argc < 4 ? argc : 4;
    for (int i = 0; i < count; ++i) values[i] = args[i].Kind() == VALUE_REAL ? (float)args[i].real : 0.0f;
    GR_GUI_SetMaximise(values, count);
    if (g_Window.gui.inGUIPass) Room_ApplyGUIScale();
}

PLATFORM_BUILTIN(F_DisplayGetGUIWidth)
{
    Value_SetReal(result, GR_GUI_GetWidth());
}

PLATFORM_BUILTIN(F_DisplayGetGUIHeight)
{
    Value_SetReal(result, GR_GUI_GetHeight());
}

PLATFORM_BUILTIN(F_DeviceMouseXToGUI)
{
    int device;
    if (GUIDevice(args, argc, "Too few arguments to device_mouse_x_to_gui()", &device))
        Value_SetReal(result, GR_GUI_DeviceX(device));
}

PLATFORM_BUILTIN(F_DeviceMouseYToGUI)
{
    int device;
    if (GUIDevice(args, argc, "Too few arguments to device_mouse_y_to_gui()", &device))
        Value_SetReal(result, GR_GUI_DeviceY(device));
}

PLATFORM_BUILTIN(F_ApplicationGetPosition)
{
    int left, top, right, bottom;
    GR_GetAppSurfaceRect(&left, &top, &right, &bottom);
    const double values[4] = {(double)left, (double)top, (double)right, (double)bottom};
    CreateArrayFromReals(result, values, 4);
}

PLATFORM_BUILTIN(F_ApplicationSurfaceEnable)
{
    GR_AppSurface_Enable(argc > 0 && args[0].Kind() == VALUE_REAL && args[0].real > 0.5);
}

PLATFORM_BUILTIN(F_ApplicationSurfaceIsEnabled)
{
    Value_SetReal(result, g_Window.appSurface.enabled ? 1.0 : 0.0);
}

PLATFORM_BUILTIN(F_ApplicationSurfaceDrawEnable)
{
    GR_Window_SetAppSurfaceDraw(SwitchFlag(args, argc, "Too few arguments to application_surface_draw_enable()"));
}

// True selects the unchecked variants.
PLATFORM_BUILTIN(F_TWLReleaseMode)
{
    bool release = SwitchFlag(args, argc, "Too few arguments to twl_release_mode()");
    if (s_setReleaseMode != nullptr) s_setReleaseMode(release ? 0 : 1);
}

}  // namespace

void Vexa_SetReleaseModeSwitch(void (*setReleaseMode)(int checked))
{
    s_setReleaseMode = setReleaseMode;
}

void Vexa_RegisterDisplayFunctions()
{
    Builtin_Register("display_get_dpi_x", F_DisplayGetDpiX, 0);
    Builtin_Register("display_get_dpi_y", F_DisplayGetDpiY, 0);
    Builtin_Register("display_set_gui_size", F_DisplaySetGUISize, 2);
    Builtin_Register("display_get_gui_width", F_DisplayGetGUIWidth, 0);
    Builtin_Register("display_get_gui_height", F_DisplayGetGUIHeight, 0);
    Builtin_Register("display_set_gui_maximise", F_DisplaySetGUIMaximise, -1);
    // Any count: they check for their one argument themselves.
    Builtin_Register("device_mouse_x_to_gui", F_DeviceMouseXToGUI, -1);
    Builtin_Register("device_mouse_y_to_gui", F_DeviceMouseYToGUI, -1);
}

void Vexa_RegisterPointerGUIFunctions()
{
    Builtin_Register("device_mouse_x_to_gui", F_DeviceMouseXToGUI, 1);
    Builtin_Register("device_mouse_y_to_gui", F_DeviceMouseYToGUI, 1);
}

void Vexa_RegisterApplicationFunctions()
{
    Builtin_Register("twl_release_mode", F_TWLReleaseMode, 1, true);
    Builtin_Register("application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1, true);
    Builtin_Register("application_get_position", F_ApplicationGetPosition, 0);
    Builtin_Register("application_surface_enable", F_ApplicationSurfaceEnable, 1, true);
    Builtin_Register("application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0, true);
}
