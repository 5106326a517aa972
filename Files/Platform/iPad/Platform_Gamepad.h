// The platform's game controllers under the engine's gamepads 1..4: once per
// frame the poll reads the host's four controller slots (host/HostGamepad.h)
// into readings that the engine's gamepad update applies, and the gp_
// constants are mapped onto the platform's button and axis entries.
//
// Buttons of a reading (23 for an extended controller, the first 21 for a
// standard one):
//    0..5   A, B, X, Y, left and right shoulder: analogue values 0..1
//    6      pause: 1 in the first poll after the pause button was pressed
//    7..10  d-pad up, down, left, right: analogue values
//   11..16  A, B, X, Y, left and right shoulder: 1 while pressed, else 0
//   17..20  d-pad up, down, left, right: pressed
//   21, 22  left and right trigger: analogue values (extended only)
// Axes (extended only): 0 left stick x, 1 left stick y, 2 right stick x,
// 3 right stick y, -1..1 with up negative.
// A controller of unknown layout is in the readings without values.
#pragma once

// The gp_ constants that name buttons and axes; codes below
// kGamepadCodeFirst are raw indexes of a device.
enum GamepadCode : int {
    kGamepadCodeFirst = 32768,
    kGpFace1 = 32769,
    kGpFace2,
    kGpFace3,
    kGpFace4,
    kGpShoulderL,
    kGpShoulderR,
    kGpShoulderLB,
    kGpShoulderRB,
    kGpSelect,
    kGpStart,
    kGpStickL,
    kGpStickR,
    kGpPadU,
    kGpPadD,
    kGpPadL,
    kGpPadR,
    kGpAxisLH,
    kGpAxisLV,
    kGpAxisRH,
    kGpAxisRV,
};

constexpr int kPlatformPadSlots = 4;  // gamepads 1..4
constexpr int kPlatformPadButtons = 23;
constexpr int kPlatformPadStandardButtons = 21;
constexpr int kPlatformPadAxes = 4;

enum PlatformPadKind {
    kPadKindNone = 0,  // no controller, or one of unknown layout
    kPadKindStandard = 1,
    kPadKindExtended = 2,
};

struct PlatformPadReading {
    bool present = false;  // a controller is in the slot
    int kind = kPadKindNone;
    int buttonCount = 0;   // 23, 21, or 0 with kPadKindNone
    int axisCount = 0;
    float buttons[kPlatformPadButtons] = {};
    float axes[kPlatformPadAxes] = {};
    // The pad's description: "iOS Extended Controller", "iOS Standard
    // Controller" or "Unrecognised Controller"; "" when none is present.
    const char* description = "";
};

// Polls the host's controllers: reading i is gamepad i + 1. A controller
// seen for the first time gets its slot as player index and a pause handler.
void Gamepad_PollIOS(PlatformPadReading readings[kPlatformPadSlots]);
// The platform's button index for a code on gamepad 1..4: codes below
// kGamepadCodeFirst unchanged; -1 for a code the slot's controller cannot
// serve, an empty slot or one of unknown layout, and another device.
int Gamepad_MapButtonIOS(int device, int code);
// The same for axes (extended controllers only).
int Gamepad_MapAxisIOS(int device, int code);
// Forgets the slots' kinds and pause marks.
void IOSGamepad_Reset();
