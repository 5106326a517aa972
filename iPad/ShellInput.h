// Scripted input for tests (the runner's --input FILE): window, game
// controller and arcade controller events stamped with the engine frame they
// happen in, handed to the host's input calls (host/HostInput.h,
// host/HostGamepad.h) just before that frame runs, as if the window or the
// controllers had produced them. A script that names a pad makes the host's
// controllers scripted ones. docs/INPUT.md describes the file.
#pragma once

#include <string>
#include <vector>

// The pause button among a scripted pad's buttons.
constexpr int kShellPadPause = 100;

struct ShellInputEvent {
    enum Kind {
        KeyDown,
        KeyUp,
        Text,
        MouseDown,
        MouseUp,
        MouseMove,
        Wheel,
        TouchDown,
        TouchMove,
        TouchUp,
        PadConnect,
        PadDisconnect,
        PadButton,
        PadAxis,
        ArcadeDown,
        ArcadeUp,
    };
    long frame = 0;
    Kind kind = KeyDown;
    int code = 0;  // key, button, finger, wheel steps, pad slot 1..4 or arcade bit
    // A pad's profile (HostGamepadProfile), button (HostGamepadButton, or
    // kShellPadPause) or axis (HostGamepadAxis).
    int part = 0;
    double x = 0;  // also a pad button's or axis's value
    double y = 0;
    std::string text;
};

// Reads a script; false with "line N: message" in *error for a line it
// cannot read. Events come out ordered by frame, in file order within one.
// Each event word (key, text, mouse, wheel, touch, pad, arcade) has its
// reader in one table.
bool ShellInput_Parse(const std::string& text, std::vector<ShellInputEvent>* events, std::string* error);
bool ShellInput_LoadFile(const std::string& path, std::string* error);

// Hands over every loaded event stamped with a frame up to frame that was not
// handed over yet.
void ShellInput_Deliver(long frame);
// Sends one event through the host's input calls.
void ShellInput_Send(const ShellInputEvent& event);
