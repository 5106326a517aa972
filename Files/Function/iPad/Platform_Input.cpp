// The virtual-key family and the pointer and tilt family: virtual keys over
// the input module's table (IO/IO_Main.h), each touch device's buttons and
// positions, and the device's tilt (DeviceTilt).
#include <cstdint>

#include "Base/MathHelpers.h"
#include "Code/ErrorReport.h"
#include "Function/Function_GameArgs.h"
#include "Function/Function_Interaction.h"
#include "Function/Function_MathArgs.h"
#include "Function/iPad/Platform_Builtin.h"
#include "Function/iPad/Vexa_FunctionsM.h"
#include "Graphics/Graphics_Window.h"
#include "IO/IO_Main.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

constexpr int kVirtualKeyAddArgs = 5;

// x + w as a window coordinate, saturating.
s32 SaturatedSum(s32 a, s32 b)
{
    s64 sum = (s64)a + (s64)b;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return (s32)sum;
}

// The entry a handle argument names, after the checks of delete, show and
// hide; null (reported) when the call is wrong.
IOVirtualButton* HandleArg(int argc, const VMValue* args)
{
    if (argc != 1) {
        ReportRuntimeError("Illegal argument count", false);
        return nullptr;
    }
    double number;
    if (!MathArg_Number(&args[0], &number)) {
        ReportRuntimeError("Illegal argument", false);
        return nullptr;
    }
    s32 handle = Math_TruncToInt32(number);
    IOVirtualButton* key = handle >= 1 && handle <= kIOVirtualKeys ? IO_VirtualButton_Get(handle - 1) : nullptr;
    if (key == nullptr) ReportRuntimeError("Illegal virtual key handle", false);
    return key;
}

// x, y, w, h, key: the first free entry becomes an invisible key in use; its
// handle (index + 1), or 0 when the table is full.
PLATFORM_BUILTIN(F_VirtualKeyAdd)
{
    if (argc != kVirtualKeyAddArgs) {
        ReportRuntimeError("Illegal argument count", false);
        return;
    }
    s32 v[kVirtualKeyAddArgs];
    for (int i = 0; i < kVirtualKeyAddArgs; ++i) {
        if (args[i].Kind() != VALUE_REAL) {
            ReportRuntimeError("Illegal argument type", false);
            return;
        }
        v[i] = Math_TruncToInt32(args[i].real);
    }
    IOVirtualButton* key = IO_VirtualButton_FindFree();
    if (key == nullptr) return;
    key->left = v[0];
    key->top = v[1];
    key->width = v[2];
    key->height = v[3];
    key->right = SaturatedSum(v[0], v[2]);
    key->bottom = SaturatedSum(v[1], v[3]);
    key->u = 0;
    key->v = 0;
    key->key = v[4];
    key->button = 0;
    key->flags = kVirtualKeyActive;
    Value_SetReal(result, key->index + 1);
}

PLATFORM_BUILTIN(F_VirtualKeyDelete)
{
    if (IOVirtualButton* key = HandleArg(argc, args)) IO_VirtualButton_Clear(key->index);
}

PLATFORM_BUILTIN(F_VirtualKeyShow)
{
    if (IOVirtualButton* key = HandleArg(argc, args)) key->flags |= kVirtualKeyVisible;
}

// A hidden key still reacts to touches.
PLATFORM_BUILTIN(F_VirtualKeyHide)
{
    if (IOVirtualButton* key = HandleArg(argc, args)) key->flags &= (u16)~kVirtualKeyVisible;
}

// Device and button, rounded; arguments are not checked (a missing or
// non-number one counts as 0).
PLATFORM_BUILTIN(F_DeviceMouseCheckButton)
{
    Mouse_CheckButton(result, gameargs::RoundArg(args, argc, 0), gameargs::RoundArg(args, argc, 1));
}

PLATFORM_BUILTIN(F_DeviceMouseCheckButtonPressed)
{
    Mouse_CheckButtonPressed(result, gameargs::RoundArg(args, argc, 0), gameargs::RoundArg(args, argc, 1));
}

PLATFORM_BUILTIN(F_DeviceMouseCheckButtonReleased)
{
    Mouse_CheckButtonReleased(result, gameargs::RoundArg(args, argc, 0), gameargs::RoundArg(args, argc, 1));
}

// The device's position in room coordinates; 0 outside devices 0..9.
PLATFORM_BUILTIN(F_DeviceMouseX)
{
    int device = gameargs::RoundArg(args, argc, 0);
    if (device >= 0 && device < kTouchDevices) Value_SetReal(result, GR_Window_DeviceMouseX(device));
}

PLATFORM_BUILTIN(F_DeviceMouseY)
{
    int device = gameargs::RoundArg(args, argc, 0);
    if (device >= 0 && device < kTouchDevices) Value_SetReal(result, GR_Window_DeviceMouseY(device));
}

// The device's position in window pixels; 0 outside devices 0..9.
PLATFORM_BUILTIN(F_DeviceMouseRawX)
{
    int device = argc > 0 ? GameArg_Trunc(args, 0) : 0;
    if (device >= 0 && device < kTouchDevices) Value_SetReal(result, g_IO.deviceX[device]);
}

PLATFORM_BUILTIN(F_DeviceMouseRawY)
{
    int device = argc > 0 ? GameArg_Trunc(args, 0) : 0;
    if (device >= 0 && device < kTouchDevices) Value_SetReal(result, g_IO.deviceY[device]);
}

// One axis of the latest accelerometer reading.
void Tilt(VMValue* result, int argc, float value)
{
    if (argc != 0) {
        ReportRuntimeError("Illegal argument count", false);
        return;
    }
    Value_SetReal(result, (double)value);
}

PLATFORM_BUILTIN(F_DeviceGetTiltX)
{
    Tilt(result, argc, DeviceTilt.x);
}

PLATFORM_BUILTIN(F_DeviceGetTiltY)
{
    Tilt(result, argc, DeviceTilt.y);
}

PLATFORM_BUILTIN(F_DeviceGetTiltZ)
{
    Tilt(result, argc, DeviceTilt.z);
}

// No keypad slides out of this device.
PLATFORM_BUILTIN(F_DeviceIsKeypadOpen) {}

// The count checks of the virtual keys and the tilt are their own (-1 here).
const BuiltinRegistration kVirtualKeyFunctions[] = {
    {"Vexa_AddVirtualKey", F_VirtualKeyAdd, -1},
    {"Vexa_DeleteVirtualKey", F_VirtualKeyDelete, -1},
    {"Vexa_ShowVirtualKey", F_VirtualKeyShow, -1},
    {"Vexa_HideVirtualKey", F_VirtualKeyHide, -1},
    {"virtual_key_add", F_VirtualKeyAdd, -1},
    {"virtual_key_delete", F_VirtualKeyDelete, -1},
    {"virtual_key_show", F_VirtualKeyShow, -1},
    {"virtual_key_hide", F_VirtualKeyHide, -1},
};

const BuiltinRegistration kPointerFunctions[] = {
    {"Vexa_MouseCheckButton", F_DeviceMouseCheckButton, 2},
    {"Vexa_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2},
    {"Vexa_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2},
    {"Vexa_MouseX", F_DeviceMouseX, 1},
    {"Vexa_MouseY", F_DeviceMouseY, 1},
    {"Vexa_MouseXRaw", F_DeviceMouseRawX, 1},
    {"Vexa_MouseYRaw", F_DeviceMouseRawY, 1},
    {"Vexa_GetTiltX", F_DeviceGetTiltX, -1},
    {"Vexa_GetTiltY", F_DeviceGetTiltY, -1},
    {"Vexa_GetTiltZ", F_DeviceGetTiltZ, -1},
    {"Vexa_IsKeypadOpen", F_DeviceIsKeypadOpen, 0},
    {"device_mouse_check_button", F_DeviceMouseCheckButton, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2},
    {"device_mouse_x", F_DeviceMouseX, 1},
    {"device_mouse_y", F_DeviceMouseY, 1},
    {"device_mouse_raw_x", F_DeviceMouseRawX, 1},
    {"device_mouse_raw_y", F_DeviceMouseRawY, 1},
    {"device_get_tilt_x", F_DeviceGetTiltX, -1},
    {"device_get_tilt_y", F_DeviceGetTiltY, -1},
    {"device_get_tilt_z", F_DeviceGetTiltZ, -1},
    {"device_is_keypad_open", F_DeviceIsKeypadOpen, 0},
};

}  // namespace

void Vexa_RegisterVirtualKeyFunctions()
{
    Builtin_RegisterAll(kVirtualKeyFunctions);
}

void Vexa_RegisterPointerFunctions()
{
    Builtin_RegisterAll(kPointerFunctions);
}
