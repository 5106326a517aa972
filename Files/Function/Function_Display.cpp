// The display_*, window_* and screen built-ins and the four drawing switches.
// The display cannot be changed and the window is the platform's view, so
// many report fixed values or do nothing; the window ones go to the window
// module, the display ones to the graphics device.
#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Function/Function_Draw.h"
#include "Function/Function_GraphicsArgs.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/PNG_Main.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Run/Run_Global.h"
#include "Run/Run_State.h"

namespace {

// Built-ins with no effect on this platform: real 0.
GRAPHICS_BUILTIN(F_Nothing) {}

// Only window_get_visible is registered with this.
GRAPHICS_BUILTIN(F_One)
{
    Value_SetReal(result, 1.0);
}

// ---- Display ----

GRAPHICS_BUILTIN(F_DisplayGetWidth)
{
    Value_SetReal(result, GR_GetDisplayWidth());
}

GRAPHICS_BUILTIN(F_DisplayGetHeight)
{
    Value_SetReal(result, GR_GetDisplayHeight());
}

GRAPHICS_BUILTIN(F_DisplayGetColourDepth)
{
    Value_SetReal(result, GR_GetDisplayColourDepth());
}

GRAPHICS_BUILTIN(F_DisplayGetFrequency)
{
    Value_SetReal(result, GR_GetDisplayFrequency());
}

GRAPHICS_BUILTIN(F_DisplayGetOrientation)
{
    int orientation = Display_GetOrientation();
    // Orientations 0 through 3 pass through; any other value from Display_GetOrientation is
    // reported as -1.
    Value_SetReal(result, orientation >= 0 && orientation <= 3 ? orientation : -1);
}

// The device accepts, then the display is reset at once.
GRAPHICS_BUILTIN(F_DisplaySetSize)
{
    // The result is the device's answer, and GR_D3D_Reset follows it whatever that answer is; the
    // other set_* built-ins work the same way.
    Value_SetReal(result, GR_DisplaySetSize());
    GR_D3D_Reset();
}

GRAPHICS_BUILTIN(F_DisplaySetColourDepth)
{
    Value_SetReal(result, GR_DisplaySetColourDepth());
    GR_D3D_Reset();
}

GRAPHICS_BUILTIN(F_DisplaySetFrequency)
{
    Value_SetReal(result, GR_DisplaySetFrequency());
    GR_D3D_Reset();
}

GRAPHICS_BUILTIN(F_DisplaySetAll)
{
    Value_SetReal(result, GR_DisplaySetAll());
    GR_D3D_Reset();
}

GRAPHICS_BUILTIN(F_DisplayTestAll)
{
    // Only tests, so unlike the set_* built-ins it does not reset the display.
    Value_SetReal(result, GR_DisplayTestAll());
}

// Resets the display at the start of the next frame.
GRAPHICS_BUILTIN(F_DisplayReset)
{
    GR_DisplayReset();
    Game_RequestDisplayReset();
}

GRAPHICS_BUILTIN(F_DisplayMouseGetX)
{
    Value_SetReal(result, GR_DisplayGetMouseX());
}

GRAPHICS_BUILTIN(F_DisplayMouseGetY)
{
    Value_SetReal(result, GR_DisplayGetMouseY());
}

// ---- Drawing switches ----
// These check their own arguments: the count, and a real first argument.

bool SwitchArgsOk(int argc, int expected, const VMValue* args)
{
    // The count is checked before args[0] is read, so a call without arguments never touches args;
    // both messages go out with false, and the switch then does nothing.
    if (argc != expected) {
        ReportRuntimeError("Illegal argument count", false);
        return false;
    }
    // With expected 0 there is no first argument, so only the count is checked.
    if (expected > 0 && args[0].Kind() != VALUE_REAL) {
        ReportRuntimeError("Illegal argument type", false);
        return false;
    }
    return true;
}

GRAPHICS_BUILTIN(F_DrawEnableDrawEvent)
{
    // 0.5 or more turns it on: 0.49 is off and 0.5 is on.
    if (SwitchArgsOk(argc, 1, args)) Game_SetDrawEnabled(args[0].real >= 0.5);
}

GRAPHICS_BUILTIN(F_DrawEnableSwfAA)
{
    if (SwitchArgsOk(argc, 1, args)) GR_Window_SetVectorAA(args[0].real >= 0.5);
}

GRAPHICS_BUILTIN(F_DrawSetSwfAALevel)
{
    if (!SwitchArgsOk(argc, 1, args)) return;
    float level = (float)args[0].real;
    // The level is clamped to 0..1: -0.2 stores 0 and 1.7 stores 1.
    GR_Window_SetVectorAALevel(level < 0.0f ? 0.0f : level > 1.0f ? 1.0f : level);
}

GRAPHICS_BUILTIN(F_DrawGetSwfAALevel)
{
    // Reads g_Window.vectorAALevel directly; a call with any argument reports an error instead.
    if (SwitchArgsOk(argc, 0, args)) Value_SetReal(result, g_Window.vectorAALevel);
}

// ---- Window ----

GRAPHICS_BUILTIN(F_WindowSetFullscreen)
{
    GraphicsArgs a{args, argc};
    // Same 0.5 threshold as the switches, read through GraphicsArgs without the count and kind
    // messages.
    GR_Window_SetFullscreen(a.Real(0) >= 0.5);
}

GRAPHICS_BUILTIN(F_WindowGetFullscreen)
{
    Value_SetReal(result, GR_Window_GetFullscreen());
}

GRAPHICS_BUILTIN(F_WindowSetCaption)
{
    // argc is tested first so args[0] is read only when it exists; a non-string reports and leaves
    // the caption as it was.
    if (argc < 1 || args[0].Kind() != VALUE_STRING) {
        ReportRuntimeError("Illegal argument type, expected a string", false);
        return;
    }
    GR_Window_SetCaption(args[0].str, false);
}

GRAPHICS_BUILTIN(F_WindowGetCaption)
{
    const char* caption = GR_Window_GetCaption();
    // The old value is freed before its kind changes, so a string it held is released; MEM_STRDUP
    // gives the result its own copy, and a null caption becomes "".
    Value_Free(result);
    result->kind = VALUE_STRING;
    result->str = MEM_STRDUP(caption != nullptr ? caption : "");
}

GRAPHICS_BUILTIN(F_WindowSetMinWidth)
{
    GraphicsArgs a{args, argc};
    GR_Window_SetMinWidth(a.Rd(0));
}

GRAPHICS_BUILTIN(F_WindowSetMaxWidth)
{
    GraphicsArgs a{args, argc};
    GR_Window_SetMaxWidth(a.Rd(0));
}

GRAPHICS_BUILTIN(F_WindowSetMinHeight)
{
    GraphicsArgs a{args, argc};
    GR_Window_SetMinHeight(a.Rd(0));
}

GRAPHICS_BUILTIN(F_WindowSetMaxHeight)
{
    GraphicsArgs a{args, argc};
    GR_Window_SetMaxHeight(a.Rd(0));
}

GRAPHICS_BUILTIN(F_WindowSetCursor)
{
    GraphicsArgs a{args, argc};
    GR_Window_SetCursor(a.Rd(0));
}

GRAPHICS_BUILTIN(F_WindowGetCursor)
{
    Value_SetReal(result, GR_Window_GetCursor());
}

GRAPHICS_BUILTIN(F_WindowSetColour)
{
    GraphicsArgs a{args, argc};
    // The colour number is converted to u32 before it reaches the window module.
    GR_Window_SetColour((u32)a.Rd(0));
}

GRAPHICS_BUILTIN(F_WindowGetColour)
{
    Value_SetReal(result, GR_Window_GetColour());
}

GRAPHICS_BUILTIN(F_WindowSetRectangle)
{
    GraphicsArgs a{args, argc};
    GR_Window_SetRectangle(a.Rd(0), a.Rd(1), a.Rd(2), a.Rd(3));
}

GRAPHICS_BUILTIN(F_WindowGetX)
{
    Value_SetReal(result, GR_Window_GetX());
}

GRAPHICS_BUILTIN(F_WindowGetY)
{
    Value_SetReal(result, GR_Window_GetY());
}

GRAPHICS_BUILTIN(F_WindowGetWidth)
{
    Value_SetReal(result, GR_Window_GetWidth());
}

GRAPHICS_BUILTIN(F_WindowGetHeight)
{
    Value_SetReal(result, GR_Window_GetHeight());
}

// One row of 8 reals per visible rectangle the platform reports: none here,
// so one empty row.
GRAPHICS_BUILTIN(F_WindowGetVisibleRects)
{
    // The array holds 8 reals per rectangle and is built with no source data.
    CreateArrayFromReals(result, nullptr, GR_Window_GetVisibleRects() * 8);
}

GRAPHICS_BUILTIN(F_WindowMouseGetX)
{
    Value_SetReal(result, GR_Window_MouseX());
}

GRAPHICS_BUILTIN(F_WindowMouseGetY)
{
    Value_SetReal(result, GR_Window_MouseY());
}

GRAPHICS_BUILTIN(F_WindowViewMouseGetX)
{
    GraphicsArgs a{args, argc};
    Value_SetReal(result, GR_Window_ViewMouseX(a.Rd(0)));
}

GRAPHICS_BUILTIN(F_WindowViewMouseGetY)
{
    GraphicsArgs a{args, argc};
    Value_SetReal(result, GR_Window_ViewMouseY(a.Rd(0)));
}

GRAPHICS_BUILTIN(F_WindowViewsMouseGetX)
{
    // Both views variants always ask for device 0.
    Value_SetReal(result, GR_Window_DeviceMouseX(0));
}

GRAPHICS_BUILTIN(F_WindowViewsMouseGetY)
{
    Value_SetReal(result, GR_Window_DeviceMouseY(0));
}

// ---- Screen capture ----

// The file name of a capture; null (after the message) when absent or empty.
const char* CaptureName(const char* name)
{
    // A null name and "" give the same message, so callers only test the returned pointer.
    if (name == nullptr || name[0] == '\0') {
        ReportRuntimeError("Trying to save screen to empty image file name.", false);
        return nullptr;
    }
    return name;
}

const char* CaptureName(const VMValue* args, int argc)
{
    // A missing or non-string first argument becomes null and so gets the empty-name message.
    return CaptureName(argc >= 1 && args[0].Kind() == VALUE_STRING ? args[0].str : nullptr);
}

// Reads the game area's (x, y, w, h), makes it opaque and writes it as a PNG
// file into the save area.
void SaveScreen(const char* name, int x, int y, int w, int h)
{
    int readW = 0, readH = 0;
    // The game size bounds the area read; the size actually read comes back in readW and readH.
    u8* pixels = GR_ReadScreenPixels(GR_GetGameWidth(), GR_GetGameHeight(), x, y, w, h, &readW, &readH);
    if (pixels == nullptr) return;
    // Four bytes per pixel: byte 3 of each is set to 0xFF, so a 2x2 read touches bytes 3, 7, 11
    // and 15. The bound uses the size read, not w and h.
    for (int i = 3; i < readW * readH * 4; i += 4) pixels[i] = 0xFF;
    write_png_file(name, pixels, readW, readH);
    // The buffer from GR_ReadScreenPixels is released here, after the PNG is written.
    MEM_FREE(pixels);
}

GRAPHICS_BUILTIN(F_ScreenSave)
{
    // Goes through Display_ScreenSave, which does the name check and saves the whole game area.
    Display_ScreenSave(argc >= 1 && args[0].Kind() == VALUE_STRING ? args[0].str : nullptr);
}

// The rectangle is clipped to the game area; nothing is written when
// nothing of it is left.
GRAPHICS_BUILTIN(F_ScreenSavePart)
{
    // The name is checked before the rectangle, so an empty name reports even when the rectangle
    // would be empty.
    const char* name = CaptureName(args, argc);
    if (name == nullptr) return;
    GraphicsArgs a{args, argc};
    // The edges are held as s64 so sums such as x + w cannot overflow during the clip.
    s64 x = a.Rd(1), y = a.Rd(2), w = a.Rd(3), h = a.Rd(4);
    // A negative origin moves to 0 and shrinks the size by the same amount: x = -10, w = 50
    // becomes x = 0, w = 40.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    s64 gameW = GR_GetGameWidth(), gameH = GR_GetGameHeight();
    // The far edge is cut to the game area: with width 100, x = 80 and w = 40 give w = 20, and x =
    // 120 gives w = -20.
    if (x + w > gameW) w = gameW - x;
    if (y + h > gameH) h = gameH - y;
    // A width or height under 1 writes no file and gives no message.
    if (w < 1 || h < 1) return;
    SaveScreen(name, (int)x, (int)y, (int)w, (int)h);
}

}  // namespace

void Display_ScreenSave(const char* name)
{
    // An empty name writes nothing after the message; otherwise the full game area from (0, 0) is
    // saved.
    if (CaptureName(name) != nullptr) SaveScreen(name, 0, 0, GR_GetGameWidth(), GR_GetGameHeight());
}

void InitDisplayFunctions()
{
    // Each call pairs a script name with its body and the argument count it is registered with.
    Builtin_Register("display_get_width", F_DisplayGetWidth, 0);
    Builtin_Register("display_get_height", F_DisplayGetHeight, 0);
    Builtin_Register("display_get_colordepth", F_DisplayGetColourDepth, 0);
    Builtin_Register("display_get_frequency", F_DisplayGetFrequency, 0);
    Builtin_Register("display_get_orientation", F_DisplayGetOrientation, 0);
    Builtin_Register("display_set_size", F_DisplaySetSize, 2);
    Builtin_Register("display_set_colordepth", F_DisplaySetColourDepth, 1);
    Builtin_Register("display_set_frequency", F_DisplaySetFrequency, 1);
    Builtin_Register("display_set_all", F_DisplaySetAll, 4);
    Builtin_Register("display_test_all", F_DisplayTestAll, 4);
    Builtin_Register("display_reset", F_DisplayReset, 1);
    Builtin_Register("display_mouse_get_x", F_DisplayMouseGetX, 0);
    Builtin_Register("display_mouse_get_y", F_DisplayMouseGetY, 0);
    Builtin_Register("display_mouse_set", F_Nothing, 2);
    // Two of the four drawing switches are registered here and two in InitDrawSwitchFunctions, so
    // both must run for all four to exist.
    Builtin_Register("draw_enable_drawevent", F_DrawEnableDrawEvent, 1);
    Builtin_Register("draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0);

    Builtin_Register("window_set_visible", F_Nothing, 1);
    Builtin_Register("window_get_visible", F_One, 0);
    Builtin_Register("window_set_showborder", F_Nothing, 1);
    Builtin_Register("window_get_showborder", F_Nothing, 0);
    Builtin_Register("window_set_showicons", F_Nothing, 1);
    Builtin_Register("window_get_showicons", F_Nothing, 0);
    Builtin_Register("window_set_stayontop", F_Nothing, 1);
    Builtin_Register("window_get_stayontop", F_Nothing, 0);
    Builtin_Register("window_set_sizeable", F_Nothing, 1);
    Builtin_Register("window_get_sizeable", F_Nothing, 0);
    Builtin_Register("window_set_fullscreen", F_WindowSetFullscreen, 1);
    Builtin_Register("window_get_fullscreen", F_WindowGetFullscreen, 0);
    Builtin_Register("window_set_caption", F_WindowSetCaption, 1);
    Builtin_Register("window_get_caption", F_WindowGetCaption, 0);
    Builtin_Register("window_set_min_width", F_WindowSetMinWidth, 1);
    Builtin_Register("window_set_max_width", F_WindowSetMaxWidth, 1);
    Builtin_Register("window_set_min_height", F_WindowSetMinHeight, 1);
    Builtin_Register("window_set_max_height", F_WindowSetMaxHeight, 1);
    Builtin_Register("window_set_cursor", F_WindowSetCursor, 1);
    Builtin_Register("window_get_cursor", F_WindowGetCursor, 0);
    // Both spellings share one body.
    Builtin_Register("window_set_color", F_WindowSetColour, 1);
    Builtin_Register("window_set_colour", F_WindowSetColour, 1);
    Builtin_Register("window_get_color", F_WindowGetColour, 0);
    Builtin_Register("window_get_colour", F_WindowGetColour, 0);
    Builtin_Register("window_set_position", F_Nothing, 2);
    Builtin_Register("window_set_size", F_Nothing, 2);
    Builtin_Register("window_set_rectangle", F_WindowSetRectangle, 4);
    Builtin_Register("window_center", F_Nothing, 0);
    Builtin_Register("window_default", F_Nothing, 0);
    Builtin_Register("window_get_x", F_WindowGetX, 0);
    Builtin_Register("window_get_y", F_WindowGetY, 0);
    Builtin_Register("window_get_width", F_WindowGetWidth, 0);
    Builtin_Register("window_get_height", F_WindowGetHeight, 0);
    Builtin_Register("window_get_visible_rects", F_WindowGetVisibleRects, 4);
    Builtin_Register("window_mouse_get_x", F_WindowMouseGetX, 0);
    Builtin_Register("window_mouse_get_y", F_WindowMouseGetY, 0);
    Builtin_Register("window_mouse_set", F_Nothing, 2);
    Builtin_Register("window_view_mouse_get_x", F_WindowViewMouseGetX, 1);
    Builtin_Register("window_view_mouse_get_y", F_WindowViewMouseGetY, 1);
    Builtin_Register("window_view_mouse_set", F_Nothing, 3);
    Builtin_Register("window_views_mouse_get_x", F_WindowViewsMouseGetX, 0);
    Builtin_Register("window_views_mouse_get_y", F_WindowViewsMouseGetY, 0);
    Builtin_Register("window_views_mouse_set", F_Nothing, 2);
    Builtin_Register("screen_save", F_ScreenSave, 1);
    Builtin_Register("screen_save_part", F_ScreenSavePart, 5);
}

// The other two switches, draw_enable_drawevent and draw_get_swf_aa_level, are registered in
// InitDisplayFunctions.
void InitDrawSwitchFunctions()
{
    Builtin_Register("draw_enable_swf_aa", F_DrawEnableSwfAA, 1);
    Builtin_Register("draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1);
}
