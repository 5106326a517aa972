// The gamepad built-ins (gamepad_*). Registering them makes the device table
// (Gamepad_Init).
#pragma once

void InitGamepadFunctions();
