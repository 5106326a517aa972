// The interaction group: the keyboard_*, mouse_*, joystick_* and io_*
// built-ins over the input state (IO/IO_Main.h), the highscore built-ins
// (Run/Run_Score.h) and the mouse wheel. Numbers are read as reals without a
// kind check and rounded to the nearest integer, ties to even.
#pragma once

struct VMValue;

void InitInteractionFunctions();

// Button checks of one device: -1 (mb_any) any of buttons 1..3, 0 (mb_none)
// none of them, 1..3 that button; result 1 or 0 (left as it was for any other
// button). Also the device_mouse_* built-ins' checks.
void Mouse_CheckButton(VMValue* result, int device, int button);
void Mouse_CheckButtonPressed(VMValue* result, int device, int button);
void Mouse_CheckButtonReleased(VMValue* result, int device, int button);
