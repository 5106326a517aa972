// Event numbering: the event types of an object and their sub-events, as the
// game data stores them, the step raises them and game code reads them
// (event_type, event_number, the ev_* constants). The asynchronous Other
// sub-events 60..75 are in Support/Support_AsyncEvents.h.
#pragma once

#include "Code/World.h"
#include "Support/Support_AsyncEvents.h"

enum EventType : int {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,       // sub-event: the alarm, 0..11
    EVENT_STEP = 3,        // StepEvent
    EVENT_COLLISION = 4,   // sub-event: the other object's index
    EVENT_KEYBOARD = 5,    // KeyEvent or a key code
    EVENT_MOUSE = 6,       // MouseEvent
    EVENT_OTHER = 7,       // OtherEvent, AsyncEvent
    EVENT_DRAW = 8,        // DrawEvent
    EVENT_KEYPRESS = 9,    // as Keyboard
    EVENT_KEYRELEASE = 10, // as Keyboard
    // A timeline moment runs under this type, with the moment's step as its
    // sub-event and the timeline as its object.
    EVENT_TIMELINE = EVENT_CONTEXT_TIMELINE,
};

// Event-type slots of an object: 0..10 and one more kept, never dispatched.
constexpr int EVENT_TYPE_COUNT = 12;

// Alarms per instance: the Alarm sub-events 0..11.
constexpr int INSTANCE_ALARM_COUNT = 12;

// The one sub-event of Create and Destroy.
constexpr int EVENT_SUB_NONE = 0;

enum StepEvent : int {
    STEP_NORMAL = 0,
    STEP_BEGIN = 1,
    STEP_END = 2,
};

// Keyboard, Key Press and Key Release: a key code 8..255, or one of these.
enum KeyEvent : int {
    KEY_EVENT_NONE = 0,  // no key is down (pressed, released) this step
    KEY_EVENT_ANY = 1,   // some key is
    KEY_EVENT_FIRST_CODE = 8,
    KEY_EVENT_LAST_CODE = 255,
};

enum MouseEvent : int {
    // Under the mouse: button 1..3 held, pressed, released at base + button - 1.
    MOUSE_LEFT_BUTTON = 0,
    MOUSE_RIGHT_BUTTON = 1,
    MOUSE_MIDDLE_BUTTON = 2,
    MOUSE_NO_BUTTON = 3,
    MOUSE_LEFT_PRESS = 4,
    MOUSE_RIGHT_PRESS = 5,
    MOUSE_MIDDLE_PRESS = 6,
    MOUSE_LEFT_RELEASE = 7,
    MOUSE_RIGHT_RELEASE = 8,
    MOUSE_MIDDLE_RELEASE = 9,
    MOUSE_ENTER = 10,
    MOUSE_LEAVE = 11,
    MOUSE_GLOBAL_PRESS = 12,    // any button, anywhere
    MOUSE_GLOBAL_RELEASE = 13,
    // Joysticks: four directions (left, right, up, down) from the base, then
    // one unused number, then buttons 1..8.
    MOUSE_JOYSTICK1_LEFT = 16,
    MOUSE_JOYSTICK2_LEFT = 31,
    // Anywhere: button 1..3 held, pressed, released at base + button - 1.
    MOUSE_GLOBAL_LEFT_BUTTON = 50,
    MOUSE_GLOBAL_RIGHT_BUTTON = 51,
    MOUSE_GLOBAL_MIDDLE_BUTTON = 52,
    MOUSE_GLOBAL_LEFT_PRESS = 53,
    MOUSE_GLOBAL_RIGHT_PRESS = 54,
    MOUSE_GLOBAL_MIDDLE_PRESS = 55,
    MOUSE_GLOBAL_LEFT_RELEASE = 56,
    MOUSE_GLOBAL_RIGHT_RELEASE = 57,
    MOUSE_GLOBAL_MIDDLE_RELEASE = 58,
    MOUSE_WHEEL_UP = 60,
    MOUSE_WHEEL_DOWN = 61,
};
constexpr int MOUSE_JOYSTICK_DIRECTIONS = 4;
constexpr int MOUSE_JOYSTICK_BUTTONS = 8;
constexpr int MOUSE_JOYSTICK_FIRST_BUTTON = 5;  // base + 5 is button 1

enum OtherEvent : int {
    OTHER_OUTSIDE_ROOM = 0,
    OTHER_INTERSECT_BOUNDARY = 1,
    OTHER_GAME_START = 2,
    OTHER_GAME_END = 3,
    OTHER_ROOM_START = 4,
    OTHER_ROOM_END = 5,
    OTHER_NO_MORE_LIVES = 6,
    OTHER_ANIMATION_END = 7,
    OTHER_END_OF_PATH = 8,
    OTHER_NO_MORE_HEALTH = 9,
    OTHER_USER0 = 10,            // User Defined 0..15: 10..25
    OTHER_CLOSE_BUTTON = 30,
    OTHER_OUTSIDE_VIEW0 = 40,    // views 0..7: 40..47
    OTHER_BOUNDARY_VIEW0 = 50,   // views 0..7: 50..57
    OTHER_ANIMATION_UPDATE = 58,
};
constexpr int OTHER_USER_COUNT = 16;
constexpr int OTHER_VIEW_COUNT = 8;

enum DrawEvent : int {
    DRAW_NORMAL = 0,
    DRAW_GUI = 64,
    DRAW_BEGIN = 72,
    DRAW_END = 73,
    DRAW_GUI_BEGIN = 74,
    DRAW_GUI_END = 75,
    DRAW_PRE = 76,
    DRAW_POST = 77,
};
