// The input state: what game code asks about keys, mouse buttons, touches
// and typed text, turned once per game step (IO_Update) from the raw state
// the platform layer writes.
//
// Raw state (written by the platform between steps):
//   - per touch device 0..9 a button word (bit 0 left / the finger is down,
//     bit 1 right, bit 2 middle (desktop mouse only)) and a position in
//     window pixels; device 0 is the mouse and its position is also the main
//     mouse position;
//   - the frame's touch records (bit 31 of flags: a touch of this frame),
//     read once by the virtual keys;
//   - on the desktop: keys going down and up, typed characters and wheel
//     steps (IO_HostKey, IO_HostText, IO_HostWheel), latched until the next
//     update so that a key pressed and released between two steps still
//     reads as pressed and released in the next one.
//
// Per-step state: down, pressed and released flags for 256 key codes and, per
// device, for buttons 1 (left), 2 (right) and 3 (middle); the last and the
// current key and button, the last character, the keyboard string (at most
// 1024 UTF-16 code units), the wheel flags, and the key map that
// keyboard_get_map reads. Pressed and released flags live for one step.
//
// Double tap: a second press of a device within 300000 microseconds of its
// last accepted tap reads, for that step, as the right button alone (its
// button word becomes 0x80000002).
//
// Input file ("-record FILE" / "-playback FILE", a save-area name): one
// record of kIORecordSize bytes per step, no header, little-endian:
//    2 last character           2050 keyboard string (1025 u16 units)
//    4 last key                    4 current key
//  256 key down                  256 key released        256 key pressed
//   40 last button (i32 x 10)     40 current button (i32 x 10)
//   30 button down (devices 0..9 x buttons 1..3)
//   30 button released            30 button pressed
//   10 wheel up                   10 wheel down
//    8 reserved (kept as read)     4 mouse x (device 0)    4 mouse y
// Playback replaces the whole per-step state with the next record (device
// 0's position too) and, past the last whole record, leaves it as it was
// (the pressed and released flags are still cleared by each step).
//
// Virtual keys: 128 entries (IO_VirtualButton below), screen rectangles that
// act as a key or a mouse button of device 0 while a touch is inside. Only
// entries 0..31 can be touched: the touched set of a step is a 32-bit mask.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "Base/Types.h"
#include "IO/Gamepad_Class.h"

class IBuffer;
class IniFile;

constexpr int kIOKeys = 256;
constexpr int kTouchDevices = 10;
constexpr int kTouchRecords = 128;
constexpr int kIOMouseDevice = 0;             // device 0 is the mouse
constexpr int kIOButtons = 3;
constexpr int kIOKeyboardStringMax = 1024;    // code units, a zero after them
constexpr int kIORecordSize = 3034;
constexpr s64 kIODoubleTapMicroseconds = 300000;

// The buttons of a device, and their bits in its button word.
enum IOButton : int {
    kIOButtonAny = -1,    // mb_any and mb_none, for the checks
    kIOButtonNone = 0,
    kIOButtonLeft = 1,    // a finger is down
    kIOButtonRight = 2,
    kIOButtonMiddle = 3,  // desktop mouse only
};
constexpr u32 IO_ButtonBit(int button)
{
    return 1u << (button - 1);
}
// The button word of a device's accepted double tap: the right button alone,
// with the top bit set.
constexpr u32 kIODoubleTapWord = 0x80000000u | IO_ButtonBit(kIOButtonRight);

// ---- Raw state the platform writes (fields of g_IO) --------------------------

// TouchEvent flags: a touch goes down with all three; the new bit is cleared
// once the touch has been reported in a frame.
constexpr u32 kTouchLive = 0x80000000u;  // a live touch: a record of this frame
constexpr u32 kTouchDown = 2u;
constexpr u32 kTouchNew = 1u;

struct TouchEvent {
    u32 flags;
    s32 x;       // pixels
    s32 y;
    s32 device;  // 0..9, or -1 for a touch that holds no device
    s32 reserved;
};

// Desktop keyboard and wheel. key: a key code 0..255 (others ignored).
// Text: UTF-8; each character (up to 16 bits) becomes the last character and
// is appended to the keyboard string at the next update; a backspace key
// press removes the string's last character. Wheel: positive steps up.
void IO_HostKey(int key, bool down);
void IO_HostText(const char* utf8);
void IO_HostWheel(int steps);
// Forgets the held keys and what is latched (the window lost its keyboard).
void IO_ForgetHostKeys();

// ---- Life cycle -------------------------------------------------------------

// Start-up ("IO Init"): clears the per-step state, the touch records and the
// key map; opens the input file of "-record" / "-playback" (a playback file
// that is there but is not a file, or is over 1 GiB, ends the start-up with
// a console line and EXIT_STATUS_LOAD_FAILED, and one that opens is listed
// as a file the run reads; a recording file that cannot be opened, is there
// and is not a regular file, or is a file the run reads or another output's
// (OutputFile_Refusal), is said on the console and the run goes on without
// recording); makes the virtual-key table (entries read from options.ini
// before are kept).
void IO_Init();
// The option of the recording, as the run's files name it
// (Base/OutputFile.h).
constexpr char kIORecordOption[] = "-record";
// The option of the recording played back.
constexpr char kIOPlaybackOption[] = "-playback";
// The file "-record" writes (its name in the save area), or "" when the run
// does not record ("-playback" given too, or no name).
std::string IO_RecordPath();
// io_clear, dialogs, error boxes, room start, game load: clears the keyboard
// string, last and current key, last character, the key arrays and device
// 0's buttons and wheel. Touch records, key map, file and virtual keys stay.
void IO_Clear();
// Once per game step, before any event: see IO_Main.cpp.
void IO_Update();
// Closes the input file (process end; tests).
void IO_CloseFile();
// Steps counted by IO_Update since IO_Init.
int IO_StepCount();

// ---- Accessors -----------------------------------------------------------------

u16 IO_GetLastChar();
void IO_SetLastChar(u16 c);
// The keyboard string as UTF-8 in a buffer of this module (valid until the
// next call).
const char* IO_GetKeyboardString();
// Keeps at most the first 1024 code points; null empties it.
void IO_SetKeyboardString(const char* utf8);
int IO_GetLastKey();
void IO_SetLastKey(int key);       // 256 and above ignored
int IO_GetCurrentKey();
void IO_SetCurrentKey(int key);    // 256 and above ignored
// False for keys outside 0..255.
bool IO_Key_Down(int key);
bool IO_Key_Pressed(int key);
bool IO_Key_Released(int key);
void IO_Key_Clear(int key);
// Buttons 1..3 of devices 0..9; 0 / false / ignored outside.
int IO_GetLastButton(int device);
int IO_GetCurrentButton(int device);
void IO_SetLastButton(int button, int device);
void IO_SetCurrentButton(int button, int device);
bool IO_Button_Down(int button, int device);
bool IO_Button_Pressed(int button, int device);
bool IO_Button_Released(int button, int device);
void IO_Button_Clear(int button, int device);
bool IO_WheelUp(int device);
bool IO_WheelDown(int device);
// The key itself above 255 (and below 0).
int IO_GetKeyMap(int key);
void IO_SetKeyMap(int key, int value);  // keys 0..255 only
void IO_ResetKeyMap();
// device_mouse_dbclick_enable.
void IO_SetDoubleTapEnabled(bool enabled);
bool IO_DoubleTapEnabled();

// ---- Virtual keys --------------------------------------------------------------

constexpr int kIOVirtualKeys = 128;
constexpr int kIOVirtualKeySaveVersion = 851;
constexpr u16 kVirtualKeyActive = 1;
constexpr u16 kVirtualKeyVisible = 2;

struct IOVirtualButton {
    u16 flags;   // kVirtualKeyActive, kVirtualKeyVisible
    u16 index;   // the entry's own index; game code's handle is index + 1
    s32 left, top, right, bottom, width, height;
    s32 u, v;
    s32 key;     // a key code, or 0: a mouse button of device 0
    s32 button;  // 1..3 when key is 0
};

// The entry at index (0..count - 1), or null.
IOVirtualButton* IO_VirtualButton_Get(int index);
int IO_VirtualButton_Count();
// The first entry whose flags are 0, or null.
IOVirtualButton* IO_VirtualButton_FindFree();
void IO_VirtualButton_Clear(int index);
void IO_VirtualButton_ClearAll();
// Saved games: s32 851, s32 count, per entry s16 flags, s16 index, s32 left,
// top, right, bottom, width, height, u, v, key, button. Load checks the whole
// record first and changes nothing (false) when the version, the count
// (0..128) or the data are wrong.
bool IO_VirtualButton_Save(IBuffer* buffer);
bool IO_VirtualButton_Load(IBuffer* buffer);
// Sections "IO_VIRTUAL_BUTTONS" and "IO_BUTTON_%d" of options.ini.
void IO_VirtualButton_ReadIni(IniFile* ini);
// The touches of this frame press the keys (inside IO_Update).
void IO_VirtualButton_ProcessTouches();
// Draws the visible entries over the frame (after the game step).
void IO_VirtualButton_DrawAll();
// "IPAD_OPTIONS" / "CLICK_ON_TAP" as read (nothing uses it).
int IO_ClickOnTap();

// ---- The area's state ----------------------------------------------------------

// The per-step state, in the order of the input file's record.
struct IOStepState {
    u16 lastChar;
    u16 keyboardString[kIOKeyboardStringMax + 1];
    s32 lastKey;
    s32 currentKey;
    u8 keyDown[kIOKeys];
    u8 keyReleased[kIOKeys];
    u8 keyPressed[kIOKeys];
    s32 lastButton[kTouchDevices];
    s32 currentButton[kTouchDevices];
    u8 buttonDown[kTouchDevices][kIOButtons];
    u8 buttonReleased[kTouchDevices][kIOButtons];
    u8 buttonPressed[kTouchDevices][kIOButtons];
    u8 wheelUp[kTouchDevices];
    u8 wheelDown[kTouchDevices];
    u8 reserved[8];
};

constexpr int kIOPendingChars = 256;
// No tap yet: long ago, so a first press is never a second one.
constexpr s64 kIONoTap = INT64_MIN / 2;

struct IOState {
    constexpr IOState()
    {
        for (s64& t : tapTime) t = kIONoTap;
        for (int k = 0; k < kIOKeys; ++k) keyMap[k] = (u32)k;
    }

    // ---- Raw state the platform writes ----
    // Per device: the button word (IO_ButtonBit of each button down) and
    // the position in window pixels; device 0's is also the main mouse
    // position.
    u32 deviceButtons[kTouchDevices] = {};
    s32 deviceX[kTouchDevices] = {};
    s32 deviceY[kTouchDevices] = {};
    s32 mouseX = 0;
    s32 mouseY = 0;
    // The frame's touch records, read once by the virtual keys.
    TouchEvent touchEvents[kTouchRecords] = {};

    // ---- Per step ----
    IOStepState step = {};
    int keyboardStringLength = 0;
    u32 keyMap[kIOKeys] = {};                     // keyboard_get_map
    u32 previousButtons[kTouchDevices] = {};      // the device update's own copy
    char keyboardStringUtf8[kIOKeyboardStringMax * 3 + 1] = {};  // IO_GetKeyboardString

    // ---- Double tap ----
    bool doubleTapEnabled = true;
    u32 tapPrevious[kTouchDevices] = {};
    s64 tapTime[kTouchDevices] = {};

    // ---- The input file ----
    std::FILE* file = nullptr;
    bool recording = false;
    bool playback = false;
    int steps = 0;  // IO_Update calls since IO_Init

    // ---- The desktop keyboard: held keys, what happened since the last
    // update, typed characters and wheel steps not yet applied ----
    u8 hostDown[kIOKeys] = {};
    u8 hostPressed[kIOKeys] = {};
    u8 hostReleased[kIOKeys] = {};
    int hostLastKey = -1;     // the last key that went down; -1 none
    int hostCurrentKey = -1;  // the held key to report; -1 unchanged
    u16 hostChars[kIOPendingChars] = {};
    int hostCharCount = 0;
    int hostWheel = 0;

    // ---- Virtual keys (IO_VirtualButton.cpp) ----
    IOVirtualButton virtualKeys[kIOVirtualKeys] = {};
    int virtualKeyCount = 0;
    bool virtualKeysMade = false;  // the table is made at its first use
    u32 virtualKeyMask = 0;        // the touched entries of the last step
    char* virtualKeyTexture = nullptr;  // managed
    int clickOnTap = 0;

    // ---- Gamepads (Gamepad_Class.h) ----
    GamepadState gamepads;
};

extern IOState g_IO;

// The raw input the platform's view writes: a device's position (device 0
// is the mouse too), its button bits, and the touch record of a frame.
inline void IO_SetDevicePosition(int device, int x, int y)
{
    g_IO.deviceX[device] = x;
    g_IO.deviceY[device] = y;
    if (device == kIOMouseDevice) {
        g_IO.mouseX = x;
        g_IO.mouseY = y;
    }
}
inline void IO_SetDeviceButtons(int device, u32 buttons) { g_IO.deviceButtons[device] = buttons; }
inline void IO_SetTouchRecord(int record, const TouchEvent& event) { g_IO.touchEvents[record] = event; }

// Closes the input file, frees what the area owns (the gamepads with
// Gamepad_Reset) and sets every field to its process-start value.
void IO_Reset();
