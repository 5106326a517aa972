// Scripted input for tests (the runner's --input FILE): window events
// stamped with the engine frame they happen in, handed to the view through
// the host's input calls (host/HostInput.h) just before that frame runs, as
// if the window had produced them. docs/INPUT.md describes the file.
#pragma once

#include <string>
#include <vector>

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
    };
    long frame = 0;
    Kind kind = KeyDown;
    int code = 0;  // key, button, finger or wheel steps
    double x = 0;
    double y = 0;
    std::string text;
};

// Reads a script; false with "line N: message" in *error for a line it
// cannot read. Events come out ordered by frame, in file order within one.
bool ShellInput_Parse(const std::string& text, std::vector<ShellInputEvent>* events, std::string* error);
bool ShellInput_LoadFile(const std::string& path, std::string* error);

// Hands over every loaded event stamped with a frame up to frame that was not
// handed over yet.
void ShellInput_Deliver(long frame);
// Sends one event through the host's input calls.
void ShellInput_Send(const ShellInputEvent& event);
