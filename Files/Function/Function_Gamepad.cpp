// The gamepad built-ins: devices by number (IO/Gamepad_Class.h). Numbers are
// read as reals without a kind check, devices rounded to the nearest integer;
// a device outside the table gives 0 (or an empty text) and changes nothing;
// too few arguments show "Wrong number of arguments to function or script."
// and give 0.
#include "Function/Function_Gamepad.h"

#include "Base/Console.h"
#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Function/Function_GameArgs.h"
#include "IO/Gamepad_Class.h"
#include "IO/IO_Main.h"

namespace {

// Each built-in below uses the names result, argc and args that GAME_GROUP_BUILTIN gives its body.
#define GAMEPAD_BUILTIN(name) GAME_GROUP_BUILTIN(name)

// Keeps the low 24 bits of a colour word; for example 0x12345678 becomes 0x345678.
constexpr u32 kColourMask = 0xFFFFFF;
// Bit 24 is set on the masked colour, so 0x345678 is printed as 0x1345678.
constexpr u32 kColourSet = 0x1000000;

// The device of argument 0 when argc holds at least wanted arguments; null
// (after the error box for too few) otherwise.
CGamepad* Device(const VMValue* args, int argc, int wanted)
{
    // The count is checked before args[0] is read, so a call with too few arguments never touches
    // a missing argument; result is not set here.
    if (argc < wanted) {
        ShowError("Wrong number of arguments to function or script.", false);
        return nullptr;
    }
    // Callers test for null and then leave result as the caller gave it.
    return Gamepad_Get(GameArg_Round(args, 0));
}

int DeviceNumber(const VMValue* args)
{
    return GameArg_Round(args, 0);
}

int ButtonCode(const VMValue* args)
{
    // The device number is rounded again from argument 0, the same way Device rounded it, and the
    // script's button number is passed through that device's mapping. Callers use this only after
    // Device(args, argc, 2) succeeded, so argument 1 exists.
    return Gamepad_MapButton(DeviceNumber(args), GameArg_Round(args, 1));
}

GAMEPAD_BUILTIN(F_GamepadIsSupported)
{
    // Reports support without looking at the device table.
    Value_SetReal(result, 1);
}

GAMEPAD_BUILTIN(F_GamepadGetDeviceCount)
{
    // The table's size, whether or not its devices are connected.
    Value_SetReal(result, g_IO.gamepads.count);
}

GAMEPAD_BUILTIN(F_GamepadIsConnected)
{
    if (CGamepad* pad = Device(args, argc, 1)) Value_SetReal(result, pad->Connected() ? 1 : 0);
}

GAMEPAD_BUILTIN(F_GamepadGetDescription)
{
    CGamepad* pad = Device(args, argc, 1);
    // Unlike the other getters, this always sets result: a missing device or too few arguments
    // still gives an empty text.
    BuiltinValue_SetText(result, pad != nullptr ? pad->Description() : "");
}

GAMEPAD_BUILTIN(F_GamepadGetButtonThreshold)
{
    if (CGamepad* pad = Device(args, argc, 1)) Value_SetReal(result, pad->buttonThreshold);
}

// Sets a setting of 0..1 of the device; a value outside shows error.
void SetUnit(const VMValue* args, int argc, float CGamepad::*setting, const char* error)
{
    CGamepad* pad = Device(args, argc, 2);
    if (pad == nullptr) return;
    double value = GameArg_Real(args, 1);
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too;
    // 1.0 is accepted, 1.5 is not.
    if (!(value >= 0.0 && value <= 1.0)) {
        ShowError(error, false);
        return;
    }
    // The member pointer picks the field, so one routine serves both the threshold and the dead
    // zone; the value is narrowed to single precision.
    pad->*setting = (float)value;
}

GAMEPAD_BUILTIN(F_GamepadSetButtonThreshold)
{
    SetUnit(args, argc, &CGamepad::buttonThreshold, "Button threshold is outside the accepted range");
}

GAMEPAD_BUILTIN(F_GamepadGetAxisDeadzone)
{
    if (CGamepad* pad = Device(args, argc, 1)) Value_SetReal(result, pad->axisDeadzone);
}

GAMEPAD_BUILTIN(F_GamepadSetAxisDeadzone)
{
    SetUnit(args, argc, &CGamepad::axisDeadzone, "Axis dead zone is outside the accepted range");
}

GAMEPAD_BUILTIN(F_GamepadButtonCount)
{
    CGamepad* pad = Device(args, argc, 1);
    // A device that exists but is disconnected leaves result unset, as a missing one does.
    if (pad != nullptr && pad->Connected()) Value_SetReal(result, pad->ButtonCount());
}

GAMEPAD_BUILTIN(F_GamepadAxisCount)
{
    CGamepad* pad = Device(args, argc, 1);
    if (pad != nullptr && pad->Connected()) Value_SetReal(result, pad->AxisCount());
}

GAMEPAD_BUILTIN(F_GamepadButtonCheck)
{
    if (CGamepad* pad = Device(args, argc, 2)) Value_SetReal(result, pad->ButtonDown(ButtonCode(args)) ? 1 : 0);
}

GAMEPAD_BUILTIN(F_GamepadButtonCheckPressed)
{
    if (CGamepad* pad = Device(args, argc, 2)) Value_SetReal(result, pad->ButtonPressed(ButtonCode(args)) ? 1 : 0);
}

GAMEPAD_BUILTIN(F_GamepadButtonCheckReleased)
{
    if (CGamepad* pad = Device(args, argc, 2)) Value_SetReal(result, pad->ButtonReleased(ButtonCode(args)) ? 1 : 0);
}

GAMEPAD_BUILTIN(F_GamepadButtonValue)
{
    if (CGamepad* pad = Device(args, argc, 2)) Value_SetReal(result, pad->ButtonValue(ButtonCode(args)));
}

GAMEPAD_BUILTIN(F_GamepadAxisValue)
{
    CGamepad* pad = Device(args, argc, 2);
    if (pad != nullptr)
        Value_SetReal(result, pad->AxisValue(Gamepad_MapAxis(DeviceNumber(args), GameArg_Round(args, 1))));
}

GAMEPAD_BUILTIN(F_GamepadSetVibration)
{
    // Both strengths are passed in single precision with no range check here.
    if (CGamepad* pad = Device(args, argc, 3)) pad->SetVibration(GameArg_Float(args, 1), GameArg_Float(args, 2));
}

GAMEPAD_BUILTIN(F_GamepadSetColour)
{
    if (Device(args, argc, 2) == nullptr) return;
    // Truncated toward zero, then cut to 32 bits; for example 255.9 becomes 255 and prints as
    // 0x10000ff. The device is only checked to exist: nothing on it changes.
    u32 colour = (u32)Math_TruncToInt64(GameArg_Real(args, 1));
    DebugConsole->Output("setting pad color to 0x%x\n", (colour & kColourMask) | kColourSet);
}

// Each entry pairs a script name with its function and argument count; both spellings of the
// colour setter share one function.
const BuiltinRegistration kGamepadBuiltins[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_button_check", F_GamepadButtonCheck, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonCheckPressed, 2},
    {"gamepad_button_check_released", F_GamepadButtonCheckReleased, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
};

}  // namespace

void InitGamepadFunctions()
{
    // The built-ins are registered first and the device table is made after.
    Builtin_RegisterAll(kGamepadBuiltins);
    Gamepad_Init();
}
