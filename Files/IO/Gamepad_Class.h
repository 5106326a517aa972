// Gamepads: five devices that game code reads by number. Device 0 is an
// arcade-cabinet controller whose button bits (Gamepad_ArcadeButton) make 8
// buttons and 2 axes; devices 1..4 are the platform's game controllers
// (Platform/iPad/Platform_Gamepad.h), filled once per step by
// Gamepad_Update inside IO_Update.
//
// Button and axis codes: below kGamepadCodeFirst a raw index of the device,
// else a gp_ constant mapped per device (Gamepad_MapButton, _MapAxis; -1 for
// none). A mapped button index with kGamepadAxisAsButton set reads an axis
// as a button (kGamepadAxisNegative: its negative direction); an axis index
// with kGamepadAxisInverted set reads the axis inverted, one with
// kGamepadAxisAsButton set reads a button as an axis.
//
// A device connecting or disconnecting raises the System Event (Other 75)
// in the next asynchronous stage with "event_type" "gamepad discovered" or
// "gamepad lost" and "pad_index" its device number.
#pragma once

#include "Base/Types.h"

constexpr int kGamepadDevices = 5;
constexpr int kGamepadArcadeButtons = 8;
constexpr int kGamepadArcadeAxes = 2;
constexpr int kGamepadDescriptionMax = 511;  // characters
constexpr float kGamepadDefaultThreshold = 0.5f;

constexpr int kGamepadAxisAsButton = 0x1000;
constexpr int kGamepadAxisNegative = 0x2000;
constexpr int kGamepadAxisPositive = 0x4000;
constexpr int kGamepadAxisInverted = 0x8000;

class CGamepad {
public:
    // Every value 0, threshold 0.5, dead zone 0, no description; logs the
    // axis count.
    CGamepad(int buttons, int axes);
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    // A change raises the connection event; disconnected, every value is 0.
    void SetConnected(bool connected);
    bool Connected() const { return m_connected; }
    // Copies text (null: empty) when it differs, cut to 511 characters.
    void SetDescription(const char* text);
    const char* Description() const { return m_description; }
    // Resizes the value arrays whose count changed; new values are 0.
    void SetButtonAxisCounts(int buttons, int axes);
    int ButtonCount() const { return m_buttonCount; }
    int AxisCount() const { return m_axisCount; }
    // The current values become the previous ones; buttons (button count
    // values) and axes (axis count values, may be null when there are none)
    // the current ones.
    void Update(const float* buttons, const float* axes);

    // Mapped indexes; a negative one reads 0 / false.
    bool ButtonDown(int index) const;
    bool ButtonPressed(int index) const;
    bool ButtonReleased(int index) const;
    float ButtonValue(int index) const;
    // The value after the dead zone and inversion. A dead zone of 1 or more
    // leaves nothing to scale: every axis reads 0.
    float AxisValue(int index) const;

    // 0..1 both, clamped; stored only.
    void SetVibration(float left, float right);
    float VibrationLeft() const { return m_vibrationLeft; }
    float VibrationRight() const { return m_vibrationRight; }

    float buttonThreshold = kGamepadDefaultThreshold;  // down at or above it
    float axisDeadzone = 0.0f;

private:
    float Value(int index, bool previous) const;

    bool m_connected = false;
    int m_buttonCount = 0;
    int m_axisCount = 0;
    float* m_previousButtons = nullptr;  // managed blocks
    float* m_buttons = nullptr;
    float* m_axes = nullptr;
    float* m_previousAxes = nullptr;
    float m_vibrationLeft = 0.0f;
    float m_vibrationRight = 0.0f;
    char m_description[kGamepadDescriptionMax + 1] = {};
};

struct GamepadState {
    CGamepad** devices = nullptr;  // managed block of count pointers
    int count = 0;
    // Written by Gamepad_ArcadeButton, copied into device 0 by each update.
    float arcadeButtons[kGamepadArcadeButtons] = {};
    float arcadeAxes[kGamepadArcadeAxes] = {};
};
// The gamepads are g_IO.gamepads (IO/IO_Main.h).

// Deletes the devices and clears the arcade state (tests; a new run).
void Gamepad_Reset();
// Registration: the table gets its five devices; device 0 (8 buttons, 2
// axes) connects at once, devices 1..4 (23 buttons, 4 axes) wait for
// controllers.
void Gamepad_Init();
// Once per step: device 0 from the arcade state, then devices 1..4 from the
// platform's poll.
void Gamepad_Update();
// The device 0..count - 1, or null.
CGamepad* Gamepad_Get(int device);
// The device's index for a code, or -1.
int Gamepad_MapButton(int device, int code);
int Gamepad_MapAxis(int device, int code);
// An arcade button bit going down (pressed) or up; the value written, 0 for
// a bit without meaning.
float Gamepad_ArcadeButton(int bit, bool pressed);
