// Keyboard, mouse buttons, wheel and pointer of a desktop window, and the
// touches they and scripted input make, handed to the application as the
// phone OS would: the left mouse button is a touch (host/HostTouch.h); keys,
// typed text, the other buttons, the wheel and the pointer's position while no
// button is held go to the input responder.
//
// Key codes are the engine's (0..255): letters and digits their upper-case
// character, F1..F10 112..121, F11 128, F12 129, arrows 37..40, shift 16,
// control 17 and alt 18 together with their left and right codes
// (160..165), the numeric pad 96..111, and the punctuation keys 186..222.
// Positions are in points of the view. While a dialog's panel takes the
// input (host/HostDialog.h) it gets key presses, typed text and the left
// button instead.
#pragma once

class IHostInputResponder {
public:
    virtual ~IHostInputResponder() = default;
    virtual void KeyChanged(int key, bool down) = 0;
    virtual void TextTyped(const char* utf8) = 0;
    // button 2 right, 3 middle
    virtual void MouseButtonChanged(int button, bool down) = 0;
    // Positive steps up.
    virtual void WheelMoved(int steps) = 0;
    // The pointer moved while the left button was up.
    virtual void PointerMoved(double x, double y) = 0;
    // The window lost the keyboard: every held key counts as released.
    virtual void KeyboardLost() = 0;
};

void HostInput_SetResponder(IHostInputResponder* responder);
IHostInputResponder* HostInput_Responder();

// Events of the window and of scripted input.
// button: 1 left (a touch), 2 right, 3 middle; others ignored.
void HostInput_MouseDown(int button, double x, double y);
void HostInput_MouseUp(int button, double x, double y);
void HostInput_MouseMove(double x, double y);
void HostInput_Wheel(int steps);
// key: an engine key code; a held key pressed again changes nothing. The
// left and right codes of shift, control and alt (160..165) also press and
// release their common code (16, 17, 18) while either side is held.
void HostInput_Key(int key, bool down);
void HostInput_Text(const char* utf8);
void HostInput_FocusLost();
// Touches of scripted input, by finger 0..63 (others ignored): each is a
// touch of its own, as a finger on the phone's screen.
void HostInput_TouchDown(int finger, double x, double y);
void HostInput_TouchMove(int finger, double x, double y);
void HostInput_TouchUp(int finger, double x, double y);
// Drops every touch the host holds (the application ends).
void HostInput_ReleaseAll();

// The engine key code of an SDL key (a modifier's left or right code), or
// -1.
int HostInput_KeyCode(int sdlKey);
