#include "Function/Function_Interaction.h"

#include <cmath>

#include "Base/Console.h"
#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/VMValue.h"
#include "Function/Function_GameArgs.h"
#include "IO/IO_Main.h"
#include "Object/Events.h"
#include "Run/Run_Global.h"
#include "Run/Run_Score.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

#define IA_BUILTIN(name) GAME_GROUP_BUILTIN(name)

using namespace gameargs;

// A copy of an argument's text: a string's own (null for none), a number's
// text.
char* TextArg(const VMValue* args, int argc, int i)
{
    if (i >= argc) return nullptr;
    const VMValue& v = args[i];
    if (v.Kind() == VALUE_STRING) return v.str != nullptr ? MEM_STRDUP(v.str) : nullptr;
    return Value_ToNewString(&v);
}

// A string argument with text, else null (no copy).
const char* StringArg(const VMValue* args, int argc, int i)
{
    if (i >= argc || args[i].Kind() != VALUE_STRING || args[i].str == nullptr) return nullptr;
    return args[i].str;
}

void SetText(VMValue* result, const char* text)
{
    Value_Free(result);
    result->str = MEM_STRDUP(text != nullptr ? text : "");
    result->flags = 0;
    result->kind = VALUE_STRING;
}

// ---- Keyboard ----------------------------------------------------------------------

using KeyTest = bool (*)(int);

void CheckKey(VMValue* result, int key, KeyTest test)
{
    if (key == KEY_EVENT_NONE || key == KEY_EVENT_ANY) {
        bool any = false;
        for (int k = 0; k < kIOKeys && !any; ++k) any = test(k);
        Value_SetReal(result, any == (key == KEY_EVENT_ANY) ? 1 : 0);
    } else if (key > KEY_EVENT_ANY && key < kIOKeys) {
        Value_SetReal(result, test(key) ? 1 : 0);
    }
}

IA_BUILTIN(F_KeyboardCheck)
{
    CheckKey(result, RoundArg(args, argc, 0), IO_Key_Down);
}

IA_BUILTIN(F_KeyboardCheckPressed)
{
    CheckKey(result, RoundArg(args, argc, 0), IO_Key_Pressed);
}

IA_BUILTIN(F_KeyboardCheckReleased)
{
    CheckKey(result, RoundArg(args, argc, 0), IO_Key_Released);
}

IA_BUILTIN(F_KeyboardSetMap)
{
    IO_SetKeyMap(RoundArg(args, argc, 0), RoundArg(args, argc, 1));
}

IA_BUILTIN(F_KeyboardGetMap)
{
    Value_SetReal(result, IO_GetKeyMap(RoundArg(args, argc, 0)));
}

IA_BUILTIN(F_KeyboardUnsetMap)
{
    IO_ResetKeyMap();
}

IA_BUILTIN(F_KeyboardClear)
{
    ProcessMessages();
    IO_Key_Clear(RoundArg(args, argc, 0));
}

// ---- Mouse ----------------------------------------------------------------------------

using ButtonTest = bool (*)(int, int);

void CheckButton(VMValue* result, int device, int button, ButtonTest test)
{
    if (button == kIOButtonAny || button == kIOButtonNone) {
        bool any = test(kIOButtonLeft, device) || test(kIOButtonRight, device) || test(kIOButtonMiddle, device);
        Value_SetReal(result, any == (button == kIOButtonAny) ? 1 : 0);
    } else if (button >= kIOButtonLeft && button <= kIOButtons) {
        Value_SetReal(result, test(button, device) ? 1 : 0);
    }
}

IA_BUILTIN(F_MouseCheckButton)
{
    Mouse_CheckButton(result, kIOMouseDevice, RoundArg(args, argc, 0));
}

IA_BUILTIN(F_MouseCheckButtonPressed)
{
    Mouse_CheckButtonPressed(result, kIOMouseDevice, RoundArg(args, argc, 0));
}

IA_BUILTIN(F_MouseCheckButtonReleased)
{
    Mouse_CheckButtonReleased(result, kIOMouseDevice, RoundArg(args, argc, 0));
}

IA_BUILTIN(F_MouseWheelUp)
{
    Value_SetReal(result, IO_WheelUp(kIOMouseDevice) ? 1 : 0);
}

IA_BUILTIN(F_MouseWheelDown)
{
    Value_SetReal(result, IO_WheelDown(kIOMouseDevice) ? 1 : 0);
}

IA_BUILTIN(F_MouseClear)
{
    ProcessMessages();
    double value = argc > 0 ? BuiltinValue_Real(&args[0]) : 0;
    if (Math_TruncToInt32(value) == kIOButtonAny) {
        for (int b = kIOButtonLeft; b <= kIOButtons; ++b) IO_Button_Clear(b, kIOMouseDevice);
    } else {
        IO_Button_Clear(Math_RoundToInt32(value), kIOMouseDevice);
    }
}

IA_BUILTIN(F_IOClear)
{
    ProcessMessages();
    IO_Clear();
}

IA_BUILTIN(F_IOHandle)
{
    ProcessMessages();
}

IA_BUILTIN(F_DeviceMouseDbclickEnable)
{
    if (argc == 1 && args[0].Kind() == VALUE_REAL) IO_SetDoubleTapEnabled(args[0].real > 0.5);
}

// Keyboard, joystick and wait built-ins without effect on this platform.
IA_BUILTIN(F_Nothing) {}

// ---- Highscores --------------------------------------------------------------------------

void SaveHighscores()
{
    if (!Highscore_Save()) ErrorConsole->Output("Highscores could not be written to hiscore.dat\n");
}

IA_BUILTIN(F_HighscoreClear)
{
    Highscore_Clear();
    SaveHighscores();
}

IA_BUILTIN(F_HighscoreAdd)
{
    char* name = TextArg(args, argc, 0);
    Highscore_Add(name, RoundArg(args, argc, 1));
    MEM_FREE(name);
    SaveHighscores();
}

IA_BUILTIN(F_HighscoreAddCurrent)
{
    Highscore_Add("DEFAULT", g_Run.score);
    SaveHighscores();
    IO_Clear();
}

IA_BUILTIN(F_HighscoreValue)
{
    Value_SetReal(result, Highscore_Value(RoundArg(args, argc, 0)));
}

IA_BUILTIN(F_HighscoreName)
{
    SetText(result, Highscore_Name(RoundArg(args, argc, 0)));
}

IA_BUILTIN(F_HighscoreSetStrings)
{
    char* caption = TextArg(args, argc, 0);
    char* nobody = TextArg(args, argc, 1);
    char* escape = TextArg(args, argc, 2);
    Highscore_SetStrings(caption, nobody, escape);
    MEM_FREE(caption);
    MEM_FREE(nobody);
    MEM_FREE(escape);
}

IA_BUILTIN(F_HighscoreShow)
{
    Highscore_Show();
    IO_Clear();
}

IA_BUILTIN(F_HighscoreShowExt)
{
    HighscoreDisplay& d = g_Run.highscore.display;
    d.background = RoundArg(args, argc, 1);
    d.border = argc > 2 && BuiltinValue_Real(&args[2]) >= 0.5;
    d.colourNew = RoundArg(args, argc, 3);
    d.colourOther = RoundArg(args, argc, 4);
    if (const char* font = StringArg(args, argc, 5); font != nullptr) {
        MEM_FREE(d.fontName);
        d.fontName = MEM_STRDUP(font);
        d.fontSize = RoundArg(args, argc, 6);
    }
    Highscore_Show();
    IO_Clear();
}

IA_BUILTIN(F_HighscoreSetBackground)
{
    g_Run.highscore.display.background = RoundArg(args, argc, 0);
}

IA_BUILTIN(F_HighscoreSetBorder)
{
    g_Run.highscore.display.border = argc > 0 && BuiltinValue_Real(&args[0]) >= 0.5;
}

IA_BUILTIN(F_HighscoreSetColors)
{
    g_Run.highscore.display.colourBack = RoundArg(args, argc, 0);
    g_Run.highscore.display.colourNew = RoundArg(args, argc, 1);
    g_Run.highscore.display.colourOther = RoundArg(args, argc, 2);
}

IA_BUILTIN(F_HighscoreSetFont)
{
    const char* name = StringArg(args, argc, 0);
    if (name == nullptr || name[0] == '\0') return;
    MEM_FREE(g_Run.highscore.display.fontName);
    g_Run.highscore.display.fontName = MEM_STRDUP(name);
    g_Run.highscore.display.fontSize = RoundArg(args, argc, 1);
    ErrorConsole->Output("Function F_HighscoreSetFont has no implementation.\n\n");
}

}  // namespace

void Mouse_CheckButton(VMValue* result, int device, int button)
{
    CheckButton(result, device, button, IO_Button_Down);
}

void Mouse_CheckButtonPressed(VMValue* result, int device, int button)
{
    CheckButton(result, device, button, IO_Button_Pressed);
}

void Mouse_CheckButtonReleased(VMValue* result, int device, int button)
{
    CheckButton(result, device, button, IO_Button_Released);
}

void InitInteractionFunctions()
{
    // Keyboard and mouse.
    Builtin_Register("keyboard_check", F_KeyboardCheck, 1);
    Builtin_Register("keyboard_check_pressed", F_KeyboardCheckPressed, 1);
    Builtin_Register("keyboard_check_released", F_KeyboardCheckReleased, 1);
    Builtin_Register("keyboard_set_map", F_KeyboardSetMap, 2);
    Builtin_Register("keyboard_get_map", F_KeyboardGetMap, 1);
    Builtin_Register("keyboard_unset_map", F_KeyboardUnsetMap, 0);
    Builtin_Register("keyboard_clear", F_KeyboardClear, 1);
    Builtin_Register("mouse_check_button", F_MouseCheckButton, 1);
    Builtin_Register("mouse_check_button_pressed", F_MouseCheckButtonPressed, 1);
    Builtin_Register("mouse_check_button_released", F_MouseCheckButtonReleased, 1);
    Builtin_Register("mouse_wheel_up", F_MouseWheelUp, 0);
    Builtin_Register("mouse_wheel_down", F_MouseWheelDown, 0);
    Builtin_Register("mouse_clear", F_MouseClear, 1);
    Builtin_Register("io_clear", F_IOClear, 0);
    Builtin_Register("io_handle", F_IOHandle, 0);
    Builtin_Register("device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 1);
    Builtin_Register("keyboard_get_numlock", F_Nothing, 0);
    Builtin_Register("keyboard_set_numlock", F_Nothing, 1);
    Builtin_Register("keyboard_key_press", F_Nothing, 1);
    Builtin_Register("keyboard_key_release", F_Nothing, 1);
    Builtin_Register("keyboard_check_direct", F_Nothing, 1);
    static const char* const kJoystick[] = {
        "joystick_exists", "joystick_direction", "joystick_name", "joystick_axes",   "joystick_buttons",
        "joystick_has_pov", "joystick_xpos",     "joystick_ypos", "joystick_zpos",   "joystick_rpos",
        "joystick_upos",   "joystick_vpos",      "joystick_pov",
    };
    for (const char* name : kJoystick) Builtin_Register(name, F_Nothing, 1);
    Builtin_Register("joystick_check_button", F_Nothing, 2);
    Builtin_Register("keyboard_wait", F_Nothing, 0);
    Builtin_Register("mouse_wait", F_Nothing, 0);
    Builtin_Register("browser_input_capture", F_Nothing, 1);

    // Highscores.
    Builtin_Register("highscore_show", F_HighscoreShow, 1);
    Builtin_Register("highscore_set_background", F_HighscoreSetBackground, 1);
    Builtin_Register("highscore_set_border", F_HighscoreSetBorder, 1);
    Builtin_Register("highscore_set_font", F_HighscoreSetFont, 3);
    Builtin_Register("highscore_set_strings", F_HighscoreSetStrings, 3);
    Builtin_Register("highscore_set_colors", F_HighscoreSetColors, 3);
    Builtin_Register("highscore_show_ext", F_HighscoreShowExt, 7);
    Builtin_Register("highscore_clear", F_HighscoreClear, 0);
    Builtin_Register("highscore_add", F_HighscoreAdd, 2);
    Builtin_Register("highscore_add_current", F_HighscoreAddCurrent, 0);
    Builtin_Register("highscore_value", F_HighscoreValue, 1);
    Builtin_Register("highscore_name", F_HighscoreName, 1);
}
