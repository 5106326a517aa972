#include "IO/IO_Main.h"

#include <cstdio>
#include <cstring>

#include "Base/UTF8.h"
#include "Platform/LoadSave.h"
#include "Platform/Timing.h"
#include "Runner/CommandLine.h"
#include "Runner/Runner_Seams.h"

u32 g_IODeviceButtons[kTouchDevices] = {};
s32 g_IODeviceX[kTouchDevices] = {};
s32 g_IODeviceY[kTouchDevices] = {};
s32 g_IOMouseX = 0;
s32 g_IOMouseY = 0;
TouchEvent g_IOTouchEvents[kTouchRecords] = {};

namespace {

// The per-step state, in the order of the input file's record.
struct IOState {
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

IOState s_io = {};
int s_keyboardStringLength = 0;
u32 s_keyMap[kIOKeys];
u32 s_previousButtons[kTouchDevices] = {};  // the device update's own copy

// Double tap.
bool s_doubleTapEnabled = true;
u32 s_tapPrevious[kTouchDevices] = {};
// No tap yet: long ago, so a first press is never a second one.
constexpr s64 kNoTap = INT64_MIN / 2;
s64 s_tapTime[kTouchDevices] = {kNoTap, kNoTap, kNoTap, kNoTap, kNoTap, kNoTap, kNoTap, kNoTap, kNoTap, kNoTap};

// Input file.
std::FILE* s_file = nullptr;
bool s_recording = false;
bool s_playback = false;
int s_steps = 0;

// Desktop keyboard: held keys, what happened since the last update, typed
// characters and wheel steps not yet applied.
constexpr int kPendingChars = 256;
u8 s_hostDown[kIOKeys] = {};
u8 s_hostPressed[kIOKeys] = {};
u8 s_hostReleased[kIOKeys] = {};
int s_hostLastKey = -1;     // the last key that went down; -1 none
int s_hostCurrentKey = -1;  // the held key to report; -1 unchanged
constexpr u16 kBackspace = 8;  // in the character queue: remove the last one
u16 s_hostChars[kPendingChars];
int s_hostCharCount = 0;
int s_hostWheel = 0;

char s_keyboardStringUtf8[kIOKeyboardStringMax * 3 + 1];

bool ButtonOk(int button, int device)
{
    return button >= 1 && button <= kIOButtons && device >= 0 && device < kTouchDevices;
}

void ClearKeysAndDevice0()
{
    std::memset(s_io.keyDown, 0, sizeof s_io.keyDown);
    std::memset(s_io.keyPressed, 0, sizeof s_io.keyPressed);
    std::memset(s_io.keyReleased, 0, sizeof s_io.keyReleased);
    s_io.lastButton[0] = 0;
    s_io.currentButton[0] = 0;
    std::memset(s_io.buttonDown[0], 0, sizeof s_io.buttonDown[0]);
    std::memset(s_io.buttonPressed[0], 0, sizeof s_io.buttonPressed[0]);
    std::memset(s_io.buttonReleased[0], 0, sizeof s_io.buttonReleased[0]);
    s_io.wheelUp[0] = 0;
    s_io.wheelDown[0] = 0;
}

void ClearText()
{
    s_io.keyboardString[0] = 0;
    s_keyboardStringLength = 0;
    s_io.lastKey = 0;
    s_io.currentKey = 0;
    s_io.lastChar = 0;
}

void OpenInputFile()
{
    IO_CloseFile();
    s_recording = g_InputRecording;
    s_playback = g_InputPlayback;
    if (s_playback) s_recording = false;
    if ((!s_recording && !s_playback) || g_InputFileName == nullptr || g_InputFileName[0] == '\0') {
        s_recording = s_playback = false;
        return;
    }
    char path[kLoadSavePathMax];
    LoadSave_SaveFileName(path, sizeof path, g_InputFileName);
    if (s_recording) ForceFileDirectories(path);
    s_file = path[0] != '\0' ? std::fopen(path, s_playback ? "rb" : "w+b") : nullptr;
    if (s_file == nullptr) {
        s_recording = s_playback = false;
        return;
    }
    std::setvbuf(s_file, nullptr, _IONBF, 0);
}

// ---- Record layout -------------------------------------------------------------

class RecordWriter {
public:
    explicit RecordWriter(u8* p) : m_p(p) {}
    void U8s(const u8* v, int n)
    {
        std::memcpy(m_p, v, (size_t)n);
        m_p += n;
    }
    void U16(u16 v)
    {
        m_p[0] = (u8)v;
        m_p[1] = (u8)(v >> 8);
        m_p += 2;
    }
    void S32(s32 v)
    {
        u32 u = (u32)v;
        for (int i = 0; i < 4; ++i) m_p[i] = (u8)(u >> (8 * i));
        m_p += 4;
    }

private:
    u8* m_p;
};

class RecordReader {
public:
    explicit RecordReader(const u8* p) : m_p(p) {}
    void U8s(u8* v, int n)
    {
        std::memcpy(v, m_p, (size_t)n);
        m_p += n;
    }
    u16 U16()
    {
        u16 v = (u16)(m_p[0] | (m_p[1] << 8));
        m_p += 2;
        return v;
    }
    s32 S32()
    {
        u32 u = (u32)m_p[0] | ((u32)m_p[1] << 8) | ((u32)m_p[2] << 16) | ((u32)m_p[3] << 24);
        m_p += 4;
        return (s32)u;
    }

private:
    const u8* m_p;
};

void WriteRecord(u8* out)
{
    RecordWriter w(out);
    w.U16(s_io.lastChar);
    for (u16 c : s_io.keyboardString) w.U16(c);
    w.S32(s_io.lastKey);
    w.S32(s_io.currentKey);
    w.U8s(s_io.keyDown, kIOKeys);
    w.U8s(s_io.keyReleased, kIOKeys);
    w.U8s(s_io.keyPressed, kIOKeys);
    for (s32 b : s_io.lastButton) w.S32(b);
    for (s32 b : s_io.currentButton) w.S32(b);
    w.U8s(&s_io.buttonDown[0][0], kTouchDevices * kIOButtons);
    w.U8s(&s_io.buttonReleased[0][0], kTouchDevices * kIOButtons);
    w.U8s(&s_io.buttonPressed[0][0], kTouchDevices * kIOButtons);
    w.U8s(s_io.wheelUp, kTouchDevices);
    w.U8s(s_io.wheelDown, kTouchDevices);
    w.U8s(s_io.reserved, 8);
    w.S32(g_IOMouseX);
    w.S32(g_IOMouseY);
}

void ReadRecord(const u8* in)
{
    RecordReader r(in);
    s_io.lastChar = r.U16();
    for (u16& c : s_io.keyboardString) c = r.U16();
    s_io.keyboardString[kIOKeyboardStringMax] = 0;
    s_keyboardStringLength = 0;
    while (s_io.keyboardString[s_keyboardStringLength] != 0) ++s_keyboardStringLength;
    s_io.lastKey = r.S32();
    s_io.currentKey = r.S32();
    r.U8s(s_io.keyDown, kIOKeys);
    r.U8s(s_io.keyReleased, kIOKeys);
    r.U8s(s_io.keyPressed, kIOKeys);
    for (s32& b : s_io.lastButton) b = r.S32();
    for (s32& b : s_io.currentButton) b = r.S32();
    r.U8s(&s_io.buttonDown[0][0], kTouchDevices * kIOButtons);
    r.U8s(&s_io.buttonReleased[0][0], kTouchDevices * kIOButtons);
    r.U8s(&s_io.buttonPressed[0][0], kTouchDevices * kIOButtons);
    r.U8s(s_io.wheelUp, kTouchDevices);
    r.U8s(s_io.wheelDown, kTouchDevices);
    r.U8s(s_io.reserved, 8);
    g_IOMouseX = g_IODeviceX[0] = r.S32();
    g_IOMouseY = g_IODeviceY[0] = r.S32();
}

void RecordFrame()
{
    u8 record[kIORecordSize];
    WriteRecord(record);
    if (std::fwrite(record, 1, sizeof record, s_file) != sizeof record) {
        // A full disk ends the recording rather than leaving a torn record.
        IO_CloseFile();
        return;
    }
    std::fflush(s_file);
}

void PlaybackFrame()
{
    u8 record[kIORecordSize];
    if (std::fread(record, 1, sizeof record, s_file) != sizeof record) return;
    ReadRecord(record);
}

// ---- The step ------------------------------------------------------------------

void DetectDoubleTaps()
{
    s64 now = Timing_Time();
    for (int d = 0; d < kTouchDevices; ++d) {
        u32 w = g_IODeviceButtons[d];
        u32 p = s_tapPrevious[d];
        s_tapPrevious[d] = w;
        if ((w & 1) == 0 || (p & 1) != 0) continue;
        if (now - s_tapTime[d] < kIODoubleTapMicroseconds) g_IODeviceButtons[d] = 0x80000002u;
        else s_tapTime[d] = now;
    }
}

void AppendChar(u16 c)
{
    s_io.lastChar = c;
    if (s_keyboardStringLength < kIOKeyboardStringMax) {
        s_io.keyboardString[s_keyboardStringLength++] = c;
        s_io.keyboardString[s_keyboardStringLength] = 0;
    }
}

// The desktop keyboard's latched events into this step's flags.
void ApplyHostKeys()
{
    for (int k = 0; k < kIOKeys; ++k) {
        if (s_hostDown[k]) s_io.keyDown[k] = 1;
        if (s_hostPressed[k]) s_io.keyPressed[k] = 1;
        if (s_hostReleased[k]) s_io.keyReleased[k] = 1;
    }
    std::memset(s_hostPressed, 0, sizeof s_hostPressed);
    std::memset(s_hostReleased, 0, sizeof s_hostReleased);
    if (s_hostLastKey >= 0) s_io.lastKey = s_hostLastKey;
    if (s_hostCurrentKey >= 0) s_io.currentKey = s_hostCurrentKey;
    s_hostLastKey = s_hostCurrentKey = -1;
    for (int i = 0; i < s_hostCharCount; ++i) {
        u16 c = s_hostChars[i];
        if (c != kBackspace) AppendChar(c);
        else if (s_keyboardStringLength > 0) s_io.keyboardString[--s_keyboardStringLength] = 0;
    }
    s_hostCharCount = 0;
    if (s_hostWheel > 0) s_io.wheelUp[0] = 1;
    if (s_hostWheel < 0) s_io.wheelDown[0] = 1;
    s_hostWheel = 0;
}

void UpdateDevices()
{
    std::memset(s_io.keyDown, 0, sizeof s_io.keyDown);
    std::memset(s_io.keyPressed, 0, sizeof s_io.keyPressed);
    std::memset(s_io.keyReleased, 0, sizeof s_io.keyReleased);
    for (int d = 0; d < kTouchDevices; ++d) {
        u32 w = g_IODeviceButtons[d];
        u32 p = s_previousButtons[d];
        for (int b = 0; b < kIOButtons; ++b) {
            u32 bit = 1u << b;
            bool down = (w & bit) != 0;
            bool changed = ((w ^ p) & bit) != 0;
            s_io.buttonDown[d][b] = down ? 1 : 0;
            s_io.buttonPressed[d][b] = down && changed ? 1 : 0;
            s_io.buttonReleased[d][b] = !down && changed ? 1 : 0;
            if (down && changed) s_io.lastButton[d] = b + 1;
        }
        int current = 0;
        for (int b = 0; b < kIOButtons && current == 0; ++b)
            if (s_io.buttonDown[d][b]) current = b + 1;
        s_io.currentButton[d] = current;
        s_previousButtons[d] = w;
    }
    ApplyHostKeys();
}

}  // namespace

// ---- Desktop keyboard ------------------------------------------------------------

void IO_HostKey(int key, bool down)
{
    if (key < 0 || key >= kIOKeys) return;
    if (down) {
        if (s_hostDown[key]) return;  // a held key repeats nothing
        s_hostDown[key] = 1;
        s_hostPressed[key] = 1;
        s_hostLastKey = key;
        s_hostCurrentKey = key;
        if (key == kBackspace && s_hostCharCount < kPendingChars) s_hostChars[s_hostCharCount++] = kBackspace;
        return;
    }
    if (!s_hostDown[key]) return;
    s_hostDown[key] = 0;
    s_hostReleased[key] = 1;
    int current = s_hostCurrentKey >= 0 ? s_hostCurrentKey : s_io.currentKey;
    if (current != key) return;
    // Another key still held becomes the current one.
    s_hostCurrentKey = 0;
    for (int k = 0; k < kIOKeys && s_hostCurrentKey == 0; ++k)
        if (s_hostDown[k]) s_hostCurrentKey = k;
}

void IO_HostText(const char* utf8)
{
    if (utf8 == nullptr) return;
    while (*utf8 != '\0' && s_hostCharCount < kPendingChars) {
        u16 c = UTF8_GetChar(&utf8);
        if (c != 0 && c != kBackspace) s_hostChars[s_hostCharCount++] = c;
    }
}

void IO_HostWheel(int steps)
{
    s_hostWheel += steps;
}

void IO_HostReset()
{
    for (int k = 0; k < kIOKeys; ++k)
        if (s_hostDown[k]) IO_HostKey(k, false);
    s_hostCharCount = 0;
    s_hostWheel = 0;
}

// ---- Life cycle ------------------------------------------------------------------

void IO_Init()
{
    for (TouchEvent& e : g_IOTouchEvents) e = TouchEvent{};
    std::memset(s_previousButtons, 0, sizeof s_previousButtons);
    std::memset(s_tapPrevious, 0, sizeof s_tapPrevious);
    for (s64& t : s_tapTime) t = kNoTap;
    IO_HostReset();
    ClearText();
    ClearKeysAndDevice0();
    IO_ResetKeyMap();
    s_steps = 0;
    OpenInputFile();
    IO_VirtualButton_Get(0);  // makes the table when options.ini did not
}

void IO_Clear()
{
    ClearText();
    ClearKeysAndDevice0();
}

void IO_CloseFile()
{
    if (s_file != nullptr) std::fclose(s_file);
    s_file = nullptr;
    s_recording = s_playback = false;
}

int IO_StepCount()
{
    return s_steps;
}

void IO_Update()
{
    ++s_steps;
    std::memset(s_io.keyPressed, 0, sizeof s_io.keyPressed);
    std::memset(s_io.keyReleased, 0, sizeof s_io.keyReleased);
    std::memset(s_io.buttonPressed, 0, sizeof s_io.buttonPressed);
    std::memset(s_io.buttonReleased, 0, sizeof s_io.buttonReleased);
    std::memset(s_io.wheelUp, 0, sizeof s_io.wheelUp);
    std::memset(s_io.wheelDown, 0, sizeof s_io.wheelDown);
    if (s_playback) {
        PlaybackFrame();
        return;
    }
    if (s_doubleTapEnabled) DetectDoubleTaps();
    UpdateDevices();
    Gamepad_Update();
    IO_VirtualButton_ProcessTouches();
    if (s_recording && s_file != nullptr) RecordFrame();
}

// ---- Accessors ---------------------------------------------------------------------

u16 IO_GetLastChar()
{
    return s_io.lastChar;
}

void IO_SetLastChar(u16 c)
{
    s_io.lastChar = c;
}

const char* IO_GetKeyboardString()
{
    char* p = s_keyboardStringUtf8;
    for (int i = 0; i < s_keyboardStringLength; ++i) UTF8_PutChar(&p, s_io.keyboardString[i]);
    *p = '\0';
    return s_keyboardStringUtf8;
}

void IO_SetKeyboardString(const char* utf8)
{
    s_keyboardStringLength = 0;
    if (utf8 != nullptr) {
        while (*utf8 != '\0' && s_keyboardStringLength < kIOKeyboardStringMax) {
            u16 c = UTF8_GetChar(&utf8);
            if (c == 0) break;
            s_io.keyboardString[s_keyboardStringLength++] = c;
        }
    }
    s_io.keyboardString[s_keyboardStringLength] = 0;
}

int IO_GetLastKey()
{
    return s_io.lastKey;
}

void IO_SetLastKey(int key)
{
    if (key < kIOKeys) s_io.lastKey = key;
}

int IO_GetCurrentKey()
{
    return s_io.currentKey;
}

void IO_SetCurrentKey(int key)
{
    if (key < kIOKeys) s_io.currentKey = key;
}

bool IO_Key_Down(int key)
{
    return (unsigned)key < (unsigned)kIOKeys && s_io.keyDown[key] != 0;
}

bool IO_Key_Pressed(int key)
{
    return (unsigned)key < (unsigned)kIOKeys && s_io.keyPressed[key] != 0;
}

bool IO_Key_Released(int key)
{
    return (unsigned)key < (unsigned)kIOKeys && s_io.keyReleased[key] != 0;
}

void IO_Key_Clear(int key)
{
    if ((unsigned)key >= (unsigned)kIOKeys) return;
    s_io.keyDown[key] = s_io.keyPressed[key] = s_io.keyReleased[key] = 0;
}

int IO_GetLastButton(int device)
{
    return (unsigned)device < (unsigned)kTouchDevices ? s_io.lastButton[device] : 0;
}

int IO_GetCurrentButton(int device)
{
    return (unsigned)device < (unsigned)kTouchDevices ? s_io.currentButton[device] : 0;
}

void IO_SetLastButton(int button, int device)
{
    if (ButtonOk(button, device)) s_io.lastButton[device] = button;
}

void IO_SetCurrentButton(int button, int device)
{
    if (ButtonOk(button, device)) s_io.currentButton[device] = button;
}

bool IO_Button_Down(int button, int device)
{
    return ButtonOk(button, device) && s_io.buttonDown[device][button - 1] != 0;
}

bool IO_Button_Pressed(int button, int device)
{
    return ButtonOk(button, device) && s_io.buttonPressed[device][button - 1] != 0;
}

bool IO_Button_Released(int button, int device)
{
    return ButtonOk(button, device) && s_io.buttonReleased[device][button - 1] != 0;
}

void IO_Button_Clear(int button, int device)
{
    if (!ButtonOk(button, device)) return;
    s_io.buttonDown[device][button - 1] = 0;
    s_io.buttonPressed[device][button - 1] = 0;
    s_io.buttonReleased[device][button - 1] = 0;
}

bool IO_WheelUp(int device)
{
    return (unsigned)device < (unsigned)kTouchDevices && s_io.wheelUp[device] != 0;
}

bool IO_WheelDown(int device)
{
    return (unsigned)device < (unsigned)kTouchDevices && s_io.wheelDown[device] != 0;
}

int IO_GetKeyMap(int key)
{
    return (unsigned)key < (unsigned)kIOKeys ? (int)s_keyMap[key] : key;
}

void IO_SetKeyMap(int key, int value)
{
    if ((unsigned)key < (unsigned)kIOKeys) s_keyMap[key] = (u32)value;
}

void IO_ResetKeyMap()
{
    for (int k = 0; k < kIOKeys; ++k) s_keyMap[k] = (u32)k;
}

void IO_SetDoubleTapEnabled(bool enabled)
{
    s_doubleTapEnabled = enabled;
}

bool IO_DoubleTapEnabled()
{
    return s_doubleTapEnabled;
}

// Used by the virtual keys (IO_VirtualButton.cpp): OR-ing a key's or device
// 0's button flags.
void IO_OrKey(int key, bool pressed, bool held, bool released)
{
    if ((unsigned)key >= (unsigned)kIOKeys) return;
    if (pressed) s_io.keyPressed[key] = 1;
    if (held) s_io.keyDown[key] = 1;
    if (released) s_io.keyReleased[key] = 1;
}

void IO_OrButton(int button, bool pressed, bool held, bool released)
{
    if (!ButtonOk(button, 0)) return;
    if (pressed) s_io.buttonPressed[0][button - 1] = 1;
    if (held) s_io.buttonDown[0][button - 1] = 1;
    if (released) s_io.buttonReleased[0][button - 1] = 1;
}
