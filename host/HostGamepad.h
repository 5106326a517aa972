// Game controllers and the arcade controller of the host, as the phone OS
// gives them to the application.
//
// Game controllers sit in four slots: a controller that appears takes the
// first free slot and keeps it until it goes, so unplugging one moves no
// other. Each has a profile (extended: face buttons, shoulders, triggers,
// d-pad, two sticks; standard: no triggers or sticks; other: a controller of
// unknown layout, which gives no input), its values, and a pause button that
// is not a value: pressing it calls the pause handler the application
// installed. Two sources feed the slots:
//   SDL       SDL2's game controllers: one SDL2 knows the layout of is an
//             extended controller (Start is its pause button), any other
//             joystick an unknown one. Polled, so it works with or without a
//             window.
//   scripted  only what HostGamepad_Script* sets (tests and scripted input);
//             deterministic.
// Main thread only.
//
// The arcade controller: a reader of a keyboard-emulating arcade cabinet
// that reports button bits going down and up to its delegate. On this host
// only HostArcade_Button feeds it (scripted input); a real cabinet stays a
// keyboard.
#pragma once

constexpr int kHostGamepadSlots = 4;

enum class HostGamepadProfile {
    Other,     // unknown layout: no values
    Standard,  // buttons without triggers, no sticks
    Extended,
};

// Analogue values 0..1.
enum HostGamepadButton {
    kHostPadA,
    kHostPadB,
    kHostPadX,
    kHostPadY,
    kHostPadLeftShoulder,
    kHostPadRightShoulder,
    kHostPadUp,
    kHostPadDown,
    kHostPadLeft,
    kHostPadRight,
    kHostPadLeftTrigger,   // extended only
    kHostPadRightTrigger,  // extended only
    kHostPadButtonCount
};

// -1..1, right and up positive (extended only).
enum HostGamepadAxis {
    kHostPadLeftX,
    kHostPadLeftY,
    kHostPadRightX,
    kHostPadRightY,
    kHostPadAxisCount
};

// A button counts as pressed from this value up.
constexpr float kHostPadPressedValue = 0.5f;

struct HostGamepad {
    HostGamepadProfile profile = HostGamepadProfile::Other;
    float buttons[kHostPadButtonCount] = {};
    float axes[kHostPadAxisCount] = {};
    // Set by the application: a player index of its choice and the handler
    // the pause button calls (inside HostGamepad_Poll).
    int playerIndex = -1;
    void (*pauseHandler)(HostGamepad* pad) = nullptr;
    // Kept by the source: the pause button held now, and at the last poll.
    bool pauseHeld = false;
    bool pauseWasHeld = false;
};

inline bool HostGamepad_Pressed(const HostGamepad& pad, int button)
{
    return pad.buttons[button] >= kHostPadPressedValue;
}

enum class HostGamepadSource { SDL, Scripted };

// Drops every controller and reads from source from the next poll on. The
// SDL source is the default.
void HostGamepad_SetSource(HostGamepadSource source);
HostGamepadSource HostGamepad_Source();
// Brings the slots up to date (controllers appearing and going, their
// values), then calls the pause handler of every controller whose pause
// button went down since the last poll.
void HostGamepad_Poll();
// The controller in slot 0..3, or null. Valid until the next poll.
HostGamepad* HostGamepad_Slot(int slot);
// Drops every controller, releases SDL2's and goes back to the SDL source.
void HostGamepad_Reset();

// Scripted controllers (the scripted source; ignored by the SDL one). A
// connect replaces what the slot held with a new controller of that profile,
// all values 0. Values are clamped to their ranges; buttons and axes a
// profile does not have keep 0.
void HostGamepad_ScriptConnect(int slot, HostGamepadProfile profile);
void HostGamepad_ScriptDisconnect(int slot);
void HostGamepad_ScriptButton(int slot, HostGamepadButton button, float value);
void HostGamepad_ScriptAxis(int slot, HostGamepadAxis axis, float value);
// The pause button held (value at least kHostPadPressedValue) or released.
void HostGamepad_ScriptPause(int slot, float value);

// ---- The arcade controller ----------------------------------------------------

class IHostArcadeDelegate {
public:
    virtual ~IHostArcadeDelegate() = default;
    virtual void ArcadeButtonDown(int bit) = 0;
    virtual void ArcadeButtonUp(int bit) = 0;
};

// The reader's delegate (null: none; bits are dropped).
void HostArcade_SetDelegate(IHostArcadeDelegate* delegate);
IHostArcadeDelegate* HostArcade_Delegate();
// A button bit of the cabinet going down or up.
void HostArcade_Button(int bit, bool down);
