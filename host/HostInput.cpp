/*
 * Turns window events and scripted input into the phone-style input the application expects. The
 * left mouse button and each scripted finger own one HostTouch slot in the shared host state. A
 * down creates the touch and sends TouchesBegan, a move updates it and sends TouchesMoved, and an
 * up sends TouchesEnded, then releases it and clears the slot. Keys, typed text, the other
 * buttons, the wheel and the pointer go to the input responder, if one is set. heldKeys records
 * each key's state so that repeated presses are dropped.
 */
#include "host/HostInput.h"

#include <SDL2/SDL.h>

#include "host/HostDialog.h"
#include "host/HostState.h"
#include "host/HostTouch.h"

namespace {

// The message is a member pointer, so one function serves began, moved and ended, each with a
// single touch; with no touch responder the touch still changes phase but nothing hears of it.
void Send(void (IHostTouchResponder::*message)(HostTouch* const*, int), HostTouch* touch)
{
    IHostTouchResponder* responder = HostTouch_Responder();
    if (responder != nullptr) (responder->*message)(&touch, 1);
}

HostTouch* Begin(double x, double y)
{
    HostTouch* touch = HostTouch_Create(x, y);
    Send(&IHostTouchResponder::TouchesBegan, touch);
    return touch;
}

void Move(HostTouch* touch, double x, double y)
{
    touch->phase = HostTouchPhase::Moved;
    touch->x = x;
    touch->y = y;
    Send(&IHostTouchResponder::TouchesMoved, touch);
}

// End takes the slot rather than the touch so it can clear it after the release; an empty slot is
// what lets the next down begin a new touch.
void End(HostTouch** slot, double x, double y)
{
    HostTouch* touch = *slot;
    touch->phase = HostTouchPhase::Ended;
    touch->x = x;
    touch->y = y;
    Send(&IHostTouchResponder::TouchesEnded, touch);
    HostTouch_Release(touch);
    *slot = nullptr;
}

void Report(int key, bool down)
{
    if (g_Host.inputResponder != nullptr) g_Host.inputResponder->KeyChanged(key, down);
}

}  // namespace

void HostInput_SetResponder(IHostInputResponder* responder)
{
    g_Host.inputResponder = responder;
}

IHostInputResponder* HostInput_Responder()
{
    return g_Host.inputResponder;
}

// For the right and middle buttons the responder gets the pointer's position before the button
// change, because PointerMoved is otherwise sent only on movement.
void HostInput_MouseDown(int button, double x, double y)
{
    // A dialog's panel takes the left button while it is shown.
    if (button == 1 && g_Host.mouseTouch == nullptr && HostDialog_MouseDown(x, y)) return;
    if (button == 1) {
        if (g_Host.mouseTouch == nullptr) g_Host.mouseTouch = Begin(x, y);
    } else if ((button == 2 || button == 3) && g_Host.inputResponder != nullptr) {
        g_Host.inputResponder->PointerMoved(x, y);
        g_Host.inputResponder->MouseButtonChanged(button, true);
    }
}

void HostInput_MouseUp(int button, double x, double y)
{
    // The dialog is offered the release only while no left touch exists, so a press that began a
    // touch is always ended here, even if a panel has appeared since.
    if (button == 1 && g_Host.mouseTouch == nullptr && HostDialog_MouseUp(x, y)) return;
    if (button == 1) {
        if (g_Host.mouseTouch != nullptr) End(&g_Host.mouseTouch, x, y);
    } else if ((button == 2 || button == 3) && g_Host.inputResponder != nullptr) {
        g_Host.inputResponder->MouseButtonChanged(button, false);
    }
}

void HostInput_MouseMove(double x, double y)
{
    if (g_Host.mouseTouch != nullptr) Move(g_Host.mouseTouch, x, y);
    else if (g_Host.inputResponder != nullptr) g_Host.inputResponder->PointerMoved(x, y);
}

void HostInput_Wheel(int steps)
{
    if (steps != 0 && g_Host.inputResponder != nullptr) g_Host.inputResponder->WheelMoved(steps);
}

void HostInput_Key(int key, bool down)
{
    // Codes outside 0..kHostKeys-1 are dropped, and so is a press of a held key or a release of a
    // key that is up.
    if (key < 0 || key >= kHostKeys || g_Host.heldKeys[key] == down) return;
    // A dialog's panel takes the keys pressed while it is shown; their
    // releases then find them up and are dropped.
    if (down && HostDialog_KeyDown(key)) return;
    g_Host.heldKeys[key] = down;
    // The side codes of shift, control and alt carry their common code.
    int common = key >= 160 && key <= 165 ? 16 + (key - 160) / 2 : -1;
    if (common >= 0) {
        // The common code is held while either side is held. Pressing left shift (160) while right
        // shift (161) is down leaves 16 held and sends no report for it. Releasing the last side
        // reports 16 up, before the side key's own report.
        bool either = g_Host.heldKeys[160 + 2 * (common - 16)] || g_Host.heldKeys[161 + 2 * (common - 16)];
        if (either != g_Host.heldKeys[common]) {
            g_Host.heldKeys[common] = either;
            Report(common, either);
        }
    }
    Report(key, down);
}

void HostInput_Text(const char* utf8)
{
    // The dialog sees the text first, even when it is null or empty; only text it declines, and
    // that is not empty, reaches the responder.
    if (HostDialog_Text(utf8)) return;
    if (utf8 != nullptr && utf8[0] != '\0' && g_Host.inputResponder != nullptr) g_Host.inputResponder->TextTyped(utf8);
}

void HostInput_FocusLost()
{
    // Held keys are cleared without a report for each one; KeyboardLost tells the responder to
    // treat them all as released, and touches are left as they are.
    for (bool& h : g_Host.heldKeys) h = false;
    if (g_Host.inputResponder != nullptr) g_Host.inputResponder->KeyboardLost();
}

void HostInput_TouchDown(int finger, double x, double y)
{
    if (finger < 0 || finger >= kHostFingers || g_Host.fingers[finger] != nullptr) return;
    g_Host.fingers[finger] = Begin(x, y);
}

void HostInput_TouchMove(int finger, double x, double y)
{
    if (finger < 0 || finger >= kHostFingers || g_Host.fingers[finger] == nullptr) return;
    Move(g_Host.fingers[finger], x, y);
}

void HostInput_TouchUp(int finger, double x, double y)
{
    if (finger < 0 || finger >= kHostFingers || g_Host.fingers[finger] == nullptr) return;
    End(&g_Host.fingers[finger], x, y);
}

// Touches are released without TouchesEnded being sent, and keys are cleared without telling the
// responder.
void HostInput_ReleaseAll()
{
    HostTouch_Release(g_Host.mouseTouch);
    g_Host.mouseTouch = nullptr;
    for (HostTouch*& t : g_Host.fingers) {
        HostTouch_Release(t);
        t = nullptr;
    }
    for (bool& h : g_Host.heldKeys) h = false;
}

int HostInput_KeyCode(int sdlKey)
{
    // Each range relies on SDL's codes being contiguous within it: SDLK_F3 gives 112 + 2 = 114,
    // and keypad 1..9 give 97..105.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return 'A' + (sdlKey - SDLK_a);
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return '0' + (sdlKey - SDLK_0);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F10) return 112 + (sdlKey - SDLK_F1);
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return 97 + (sdlKey - SDLK_KP_1);
    struct Pair {
        int sdl;
        int key;
    };
    static const Pair kKeys[] = {
        {SDLK_F11, 128},       {SDLK_F12, 129},       {SDLK_RETURN, 13},     {SDLK_KP_ENTER, 13},
        {SDLK_ESCAPE, 27},     {SDLK_SPACE, 32},      {SDLK_BACKSPACE, 8},   {SDLK_TAB, 9},
        {SDLK_PAUSE, 19},      {SDLK_PRINTSCREEN, 44}, {SDLK_LEFT, 37},      {SDLK_UP, 38},
        {SDLK_RIGHT, 39},      {SDLK_DOWN, 40},       {SDLK_HOME, 36},       {SDLK_END, 35},
        {SDLK_DELETE, 46},     {SDLK_INSERT, 45},     {SDLK_PAGEUP, 33},     {SDLK_PAGEDOWN, 34},
        {SDLK_KP_0, 96},       {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_PLUS, 107}, {SDLK_KP_MINUS, 109},
        {SDLK_KP_PERIOD, 110}, {SDLK_KP_DIVIDE, 111}, {SDLK_SEMICOLON, 186}, {SDLK_EQUALS, 187},
        {SDLK_COMMA, 188},     {SDLK_MINUS, 189},     {SDLK_PERIOD, 190},    {SDLK_SLASH, 191},
        {SDLK_BACKQUOTE, 192}, {SDLK_LEFTBRACKET, 219}, {SDLK_BACKSLASH, 220}, {SDLK_RIGHTBRACKET, 221},
        {SDLK_QUOTE, 222},
    };
    for (const Pair& p : kKeys)
        if (p.sdl == sdlKey) return p.key;
    // Modifiers give only their side codes; HostInput_Key derives 16, 17 and 18 from them. An
    // unmapped key gives -1, which HostInput_Key drops as out of range.
    static const Pair kModifiers[] = {
        {SDLK_LSHIFT, 160}, {SDLK_RSHIFT, 161}, {SDLK_LCTRL, 162},
        {SDLK_RCTRL, 163},  {SDLK_LALT, 164},   {SDLK_RALT, 165},
    };
    for (const Pair& p : kModifiers)
        if (p.sdl == sdlKey) return p.key;
    return -1;
}
