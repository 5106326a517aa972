/*
 * Holds all keyboard, mouse and touch input in g_IO and builds each step's flags from it. Host
 * keyboard calls latch into host fields between steps. Each IO_Update clears the edge flags, then
 * either replays one fixed-size record from the input file or rebuilds the state live: double taps
 * first, then device button words, host keys, gamepads and virtual buttons, and finally writing a
 * record when recording. IO_Init has to run before stepping, since it resets the tap and button
 * history and opens the record or playback file.
 */
#include "IO/IO_Main.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Base/Console.h"
#include "Base/EngineExit.h"
#include "Base/InputFile.h"
#include "Base/MemoryManager.h"
#include "Base/OutputFile.h"
#include "Base/UTF8.h"
#include "Graphics/Graphics_Window.h"
#include "IO/Gamepad_Class.h"
#include "Platform/LoadSave.h"
#include "Platform/Timing.h"
#include "Game/Runner_State.h"

IOState g_IO;
static_assert(kTouchDevices == kWindowTouchDevices, "the window converts every touch device");

namespace {

constexpr u16 kBackspace = 8;  // in the character queue: remove the last one
// The largest file played back (some 350,000 steps' records).
constexpr u64 kIOMaxPlaybackFile = u64(1) << 30;

bool ButtonOk(int button, int device)
{
    // Buttons are 1-based, from kIOButtonLeft to kIOButtons, and every array access below
    // subtracts one.
    return button >= kIOButtonLeft && button <= kIOButtons && device >= 0 && device < kTouchDevices;
}

void ClearKeysAndDevice0()
{
    // The key flags and the mouse device's button state are cleared. The other touch devices keep
    // theirs.
    std::memset(g_IO.step.keyDown, 0, sizeof g_IO.step.keyDown);
    std::memset(g_IO.step.keyPressed, 0, sizeof g_IO.step.keyPressed);
    std::memset(g_IO.step.keyReleased, 0, sizeof g_IO.step.keyReleased);
    g_IO.step.lastButton[kIOMouseDevice] = 0;
    g_IO.step.currentButton[kIOMouseDevice] = 0;
    std::memset(g_IO.step.buttonDown[kIOMouseDevice], 0, sizeof g_IO.step.buttonDown[kIOMouseDevice]);
    std::memset(g_IO.step.buttonPressed[kIOMouseDevice], 0, sizeof g_IO.step.buttonPressed[kIOMouseDevice]);
    std::memset(g_IO.step.buttonReleased[kIOMouseDevice], 0, sizeof g_IO.step.buttonReleased[kIOMouseDevice]);
    g_IO.step.wheelUp[kIOMouseDevice] = 0;
    g_IO.step.wheelDown[kIOMouseDevice] = 0;
}

void ClearText()
{
    g_IO.step.keyboardString[0] = 0;
    g_IO.keyboardStringLength = 0;
    g_IO.step.lastKey = 0;
    g_IO.step.currentKey = 0;
    g_IO.step.lastChar = 0;
}

// The save-area path of the input file's name ("" when it has none).
std::string InputFilePath()
{
    // An empty result tells OpenInputFile that there is nothing to open.
    if (g_Runner.inputFileName == nullptr || g_Runner.inputFileName[0] == '\0') return "";
    char path[kLoadSavePathMax];
    LoadSave_SaveFileName(path, sizeof path, g_Runner.inputFileName);
    return path;
}

void OpenInputFile()
{
    IO_CloseFile();
    g_IO.recording = g_Runner.inputRecording;
    g_IO.playback = g_Runner.inputPlayback;
    // Playback takes precedence when both modes are requested.
    if (g_IO.playback) g_IO.recording = false;
    if ((!g_IO.recording && !g_IO.playback) || g_Runner.inputFileName == nullptr || g_Runner.inputFileName[0] == '\0') {
        g_IO.recording = g_IO.playback = false;
        return;
    }
    std::string file = InputFilePath();
    const char* path = file.c_str();
    if (g_IO.playback && path[0] != '\0') {
        // Only a file is played back: a FIFO would hold the start.
        InputFileResult open;
        int fd = InputFile_Open(path, kIOMaxPlaybackFile, &open);
        // A missing file is not an error: the run continues without playback. Any other failure to
        // open ends the engine with the load-failed status.
        if (fd < 0 && open.status != InputFileStatus::Missing) {
            WarningConsole->Output("Cannot play back %s: %s\n", path, open.Why().c_str());
            g_IO.recording = g_IO.playback = false;
            Engine_Exit(EXIT_STATUS_LOAD_FAILED);
        }
        g_IO.file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
        // If fdopen fails, the descriptor is closed here, since no FILE owns it.
        if (g_IO.file == nullptr && fd >= 0) close(fd);
        // The run reads it: no output of the run writes it.
        if (g_IO.file != nullptr) OutputFile_ListRead(path);
    } else if (path[0] != '\0') {
        // Only written, and only to a regular file: a FIFO would hold the
        // start. Never a file the run reads or another output's.
        std::string why = OutputFile_Refusal(kIORecordOption, path);
        // An empty refusal reason means the path may be written. Otherwise the reason is printed
        // in the warning below.
        if (why.empty()) {
            ForceFileDirectories(path);
            g_IO.file = OutputFile_Open(path, &why);
        }
        if (g_IO.file == nullptr) WarningConsole->Output("Cannot record to %s: %s\n", path, why.c_str());
    }
    if (g_IO.file == nullptr) {
        g_IO.recording = g_IO.playback = false;
        return;
    }
    // Unbuffered, so each record reaches the file as it is written.
    std::setvbuf(g_IO.file, nullptr, _IONBF, 0);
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
        // Values are stored low byte first: 0x1234 becomes the bytes 34 12.
        m_p[0] = (u8)v;
        m_p[1] = (u8)(v >> 8);
        m_p += 2;
    }
    void S32(s32 v)
    {
        u32 u = (u32)v;
        // A negative value keeps its two's-complement bits: -1 becomes FF FF FF FF.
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
    // The field order here must match ReadRecord exactly, and the total size must equal
    // kIORecordSize.
    RecordWriter w(out);
    w.U16(g_IO.step.lastChar);
    for (u16 c : g_IO.step.keyboardString) w.U16(c);
    w.S32(g_IO.step.lastKey);
    w.S32(g_IO.step.currentKey);
    w.U8s(g_IO.step.keyDown, kIOKeys);
    w.U8s(g_IO.step.keyReleased, kIOKeys);
    w.U8s(g_IO.step.keyPressed, kIOKeys);
    for (s32 b : g_IO.step.lastButton) w.S32(b);
    for (s32 b : g_IO.step.currentButton) w.S32(b);
    w.U8s(&g_IO.step.buttonDown[0][0], kTouchDevices * kIOButtons);
    w.U8s(&g_IO.step.buttonReleased[0][0], kTouchDevices * kIOButtons);
    w.U8s(&g_IO.step.buttonPressed[0][0], kTouchDevices * kIOButtons);
    w.U8s(g_IO.step.wheelUp, kTouchDevices);
    w.U8s(g_IO.step.wheelDown, kTouchDevices);
    w.U8s(g_IO.step.reserved, 8);
    w.S32(g_IO.mouseX);
    w.S32(g_IO.mouseY);
}

void ReadRecord(const u8* in)
{
    RecordReader r(in);
    g_IO.step.lastChar = r.U16();
    for (u16& c : g_IO.step.keyboardString) c = r.U16();
    // The terminator is forced, because a record's text is not guaranteed to end in a 0. The
    // length is then counted again from the text.
    g_IO.step.keyboardString[kIOKeyboardStringMax] = 0;
    g_IO.keyboardStringLength = 0;
    while (g_IO.step.keyboardString[g_IO.keyboardStringLength] != 0) ++g_IO.keyboardStringLength;
    g_IO.step.lastKey = r.S32();
    g_IO.step.currentKey = r.S32();
    r.U8s(g_IO.step.keyDown, kIOKeys);
    r.U8s(g_IO.step.keyReleased, kIOKeys);
    r.U8s(g_IO.step.keyPressed, kIOKeys);
    for (s32& b : g_IO.step.lastButton) b = r.S32();
    for (s32& b : g_IO.step.currentButton) b = r.S32();
    r.U8s(&g_IO.step.buttonDown[0][0], kTouchDevices * kIOButtons);
    r.U8s(&g_IO.step.buttonReleased[0][0], kTouchDevices * kIOButtons);
    r.U8s(&g_IO.step.buttonPressed[0][0], kTouchDevices * kIOButtons);
    r.U8s(g_IO.step.wheelUp, kTouchDevices);
    r.U8s(g_IO.step.wheelDown, kTouchDevices);
    r.U8s(g_IO.step.reserved, 8);
    // The replayed position also becomes the mouse device's position.
    g_IO.mouseX = g_IO.deviceX[kIOMouseDevice] = r.S32();
    g_IO.mouseY = g_IO.deviceY[kIOMouseDevice] = r.S32();
}

void RecordFrame()
{
    u8 record[kIORecordSize];
    WriteRecord(record);
    if (std::fwrite(record, 1, sizeof record, g_IO.file) != sizeof record) {
        // A full disk ends the recording rather than leaving a torn record.
        IO_CloseFile();
        return;
    }
    std::fflush(g_IO.file);
}

void PlaybackFrame()
{
    u8 record[kIORecordSize];
    // At the end of the file, no record is read. Edge flags stay cleared by IO_Update, and the
    // held flags keep the last record's values.
    if (std::fread(record, 1, sizeof record, g_IO.file) != sizeof record) return;
    ReadRecord(record);
}

// ---- The step ------------------------------------------------------------------

void DetectDoubleTaps()
{
    s64 now = Timing_Time();
    for (int d = 0; d < kTouchDevices; ++d) {
        u32 w = g_IO.deviceButtons[d];
        u32 p = g_IO.tapPrevious[d];
        // The raw word is remembered before any replacement below.
        g_IO.tapPrevious[d] = w;
        u32 left = IO_ButtonBit(kIOButtonLeft);
        // Only a left button that has just gone down counts as a tap.
        if ((w & left) == 0 || (p & left) != 0) continue;
        // A second tap within kIODoubleTapMicroseconds replaces the whole word with
        // kIODoubleTapWord. The earlier tap time is kept, so a third tap is measured from the
        // first.
        if (now - g_IO.tapTime[d] < kIODoubleTapMicroseconds) g_IO.deviceButtons[d] = kIODoubleTapWord;
        else g_IO.tapTime[d] = now;
    }
}

void AppendChar(u16 c)
{
    g_IO.step.lastChar = c;
    // Characters beyond kIOKeyboardStringMax are dropped, but they still become lastChar.
    if (g_IO.keyboardStringLength < kIOKeyboardStringMax) {
        g_IO.step.keyboardString[g_IO.keyboardStringLength++] = c;
        g_IO.step.keyboardString[g_IO.keyboardStringLength] = 0;
    }
}

// The desktop keyboard's latched events into this step's flags.
void ApplyHostKeys()
{
    for (int k = 0; k < kIOKeys; ++k) {
        // Held keys only set flags. Pressed and released are latched and consumed once, so a press
        // between two steps is still seen.
        if (g_IO.hostDown[k]) g_IO.step.keyDown[k] = 1;
        if (g_IO.hostPressed[k]) g_IO.step.keyPressed[k] = 1;
        if (g_IO.hostReleased[k]) g_IO.step.keyReleased[k] = 1;
    }
    std::memset(g_IO.hostPressed, 0, sizeof g_IO.hostPressed);
    std::memset(g_IO.hostReleased, 0, sizeof g_IO.hostReleased);
    // A value of -1 means that no host key event arrived, so the step values are left as they
    // were.
    if (g_IO.hostLastKey >= 0) g_IO.step.lastKey = g_IO.hostLastKey;
    if (g_IO.hostCurrentKey >= 0) g_IO.step.currentKey = g_IO.hostCurrentKey;
    g_IO.hostLastKey = g_IO.hostCurrentKey = -1;
    for (int i = 0; i < g_IO.hostCharCount; ++i) {
        u16 c = g_IO.hostChars[i];
        // Queued characters are applied in order, and a backspace removes the last character of
        // the text.
        if (c != kBackspace) AppendChar(c);
        else if (g_IO.keyboardStringLength > 0) g_IO.step.keyboardString[--g_IO.keyboardStringLength] = 0;
    }
    g_IO.hostCharCount = 0;
    if (g_IO.hostWheel > 0) g_IO.step.wheelUp[kIOMouseDevice] = 1;
    if (g_IO.hostWheel < 0) g_IO.step.wheelDown[kIOMouseDevice] = 1;
    g_IO.hostWheel = 0;
}

void UpdateDevices()
{
    // Key flags start clear each step and are rebuilt only from host and virtual input.
    std::memset(g_IO.step.keyDown, 0, sizeof g_IO.step.keyDown);
    std::memset(g_IO.step.keyPressed, 0, sizeof g_IO.step.keyPressed);
    std::memset(g_IO.step.keyReleased, 0, sizeof g_IO.step.keyReleased);
    for (int d = 0; d < kTouchDevices; ++d) {
        u32 w = g_IO.deviceButtons[d];
        u32 p = g_IO.previousButtons[d];
        for (int b = 0; b < kIOButtons; ++b) {
            u32 bit = IO_ButtonBit(b + 1);
            bool down = (w & bit) != 0;
            bool changed = ((w ^ p) & bit) != 0;
            g_IO.step.buttonDown[d][b] = down ? 1 : 0;
            g_IO.step.buttonPressed[d][b] = down && changed ? 1 : 0;
            g_IO.step.buttonReleased[d][b] = !down && changed ? 1 : 0;
            // The loop ascends, so when several buttons go down together, the highest-numbered one
            // becomes lastButton.
            if (down && changed) g_IO.step.lastButton[d] = b + 1;
        }
        int current = 0;
        for (int b = 0; b < kIOButtons && current == 0; ++b)
            if (g_IO.step.buttonDown[d][b]) current = b + 1;
        g_IO.step.currentButton[d] = current;
        g_IO.previousButtons[d] = w;
    }
    ApplyHostKeys();
}

}  // namespace

// ---- Desktop keyboard ------------------------------------------------------------

void IO_HostKey(int key, bool down)
{
    if (key < 0 || key >= kIOKeys) return;
    if (down) {
        if (g_IO.hostDown[key]) return;  // a held key repeats nothing
        g_IO.hostDown[key] = 1;
        g_IO.hostPressed[key] = 1;
        g_IO.hostLastKey = key;
        g_IO.hostCurrentKey = key;
        // A backspace reaches the text queue only here, because IO_HostText drops it.
        if (key == kBackspace && g_IO.hostCharCount < kIOPendingChars)
            g_IO.hostChars[g_IO.hostCharCount++] = kBackspace;
        return;
    }
    if (!g_IO.hostDown[key]) return;
    g_IO.hostDown[key] = 0;
    g_IO.hostReleased[key] = 1;
    // Before this step has seen the pending key, the step's current key is the one compared.
    int current = g_IO.hostCurrentKey >= 0 ? g_IO.hostCurrentKey : g_IO.step.currentKey;
    if (current != key) return;
    // Another key still held becomes the current one.
    g_IO.hostCurrentKey = 0;
    // The lowest-numbered key still held, from 1 up, becomes current. If none is held, it is 0.
    for (int k = 0; k < kIOKeys && g_IO.hostCurrentKey == 0; ++k)
        if (g_IO.hostDown[k]) g_IO.hostCurrentKey = k;
}

void IO_HostText(const char* utf8)
{
    if (utf8 == nullptr) return;
    // Characters beyond the queue's capacity are dropped until the next step empties it.
    while (*utf8 != '\0' && g_IO.hostCharCount < kIOPendingChars) {
        u16 c = UTF8_GetChar(&utf8);
        if (c != 0 && c != kBackspace) g_IO.hostChars[g_IO.hostCharCount++] = c;
    }
}

void IO_HostWheel(int steps)
{
    g_IO.hostWheel += steps;
}

void IO_ForgetHostKeys()
{
    for (int k = 0; k < kIOKeys; ++k)
        if (g_IO.hostDown[k]) IO_HostKey(k, false);
    g_IO.hostCharCount = 0;
    g_IO.hostWheel = 0;
}

// ---- Life cycle ------------------------------------------------------------------

void IO_Reset()
{
    Gamepad_Reset();
    // The file is closed before the state is wiped, so the open handle is not lost.
    IO_CloseFile();
    MEM_FREE(g_IO.virtualKeyTexture);
    g_IO = IOState{};
}

std::string IO_RecordPath()
{
    // Matches OpenInputFile's precedence: no record path when playback was also requested.
    return g_Runner.inputRecording && !g_Runner.inputPlayback ? InputFilePath() : std::string();
}

void IO_Init()
{
    for (TouchEvent& e : g_IO.touchEvents) e = TouchEvent{};
    std::memset(g_IO.previousButtons, 0, sizeof g_IO.previousButtons);
    std::memset(g_IO.tapPrevious, 0, sizeof g_IO.tapPrevious);
    // Every device starts with no earlier tap, so the first tap cannot count as a double.
    for (s64& t : g_IO.tapTime) t = kIONoTap;
    IO_ForgetHostKeys();
    ClearText();
    ClearKeysAndDevice0();
    IO_ResetKeyMap();
    g_IO.steps = 0;
    // The file is opened after the state is cleared, so a recording starts from empty input.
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
    if (g_IO.file != nullptr) std::fclose(g_IO.file);
    g_IO.file = nullptr;
    g_IO.recording = g_IO.playback = false;
}

int IO_StepCount()
{
    return g_IO.steps;
}

void IO_Update()
{
    // Steps are counted during playback as well.
    ++g_IO.steps;
    std::memset(g_IO.step.keyPressed, 0, sizeof g_IO.step.keyPressed);
    std::memset(g_IO.step.keyReleased, 0, sizeof g_IO.step.keyReleased);
    std::memset(g_IO.step.buttonPressed, 0, sizeof g_IO.step.buttonPressed);
    std::memset(g_IO.step.buttonReleased, 0, sizeof g_IO.step.buttonReleased);
    std::memset(g_IO.step.wheelUp, 0, sizeof g_IO.step.wheelUp);
    std::memset(g_IO.step.wheelDown, 0, sizeof g_IO.step.wheelDown);
    // Playback replaces all live input, including gamepads and virtual buttons, for this step.
    if (g_IO.playback) {
        PlaybackFrame();
        return;
    }
    if (g_IO.doubleTapEnabled) DetectDoubleTaps();
    UpdateDevices();
    Gamepad_Update();
    IO_VirtualButton_ProcessTouches();
    // The record is written last, so it holds the virtual buttons' effects too.
    if (g_IO.recording && g_IO.file != nullptr) RecordFrame();
}

// ---- Accessors ---------------------------------------------------------------------

u16 IO_GetLastChar()
{
    return g_IO.step.lastChar;
}

void IO_SetLastChar(u16 c)
{
    g_IO.step.lastChar = c;
}

const char* IO_GetKeyboardString()
{
    char* p = g_IO.keyboardStringUtf8;
    // The text is encoded into one shared buffer, which is overwritten by the next call.
    for (int i = 0; i < g_IO.keyboardStringLength; ++i) UTF8_PutChar(&p, g_IO.step.keyboardString[i]);
    *p = '\0';
    return g_IO.keyboardStringUtf8;
}

void IO_SetKeyboardString(const char* utf8)
{
    g_IO.keyboardStringLength = 0;
    if (utf8 != nullptr) {
        while (*utf8 != '\0' && g_IO.keyboardStringLength < kIOKeyboardStringMax) {
            u16 c = UTF8_GetChar(&utf8);
            // Decoding stops at a 0 character or at kIOKeyboardStringMax, and lastChar is not
            // changed.
            if (c == 0) break;
            g_IO.step.keyboardString[g_IO.keyboardStringLength++] = c;
        }
    }
    g_IO.step.keyboardString[g_IO.keyboardStringLength] = 0;
}

int IO_GetLastKey()
{
    return g_IO.step.lastKey;
}

void IO_SetLastKey(int key)
{
    // Keys at or above kIOKeys are ignored.
    if (key < kIOKeys) g_IO.step.lastKey = key;
}

int IO_GetCurrentKey()
{
    return g_IO.step.currentKey;
}

void IO_SetCurrentKey(int key)
{
    if (key < kIOKeys) g_IO.step.currentKey = key;
}

bool IO_Key_Down(int key)
{
    // The unsigned compare also rejects negative keys, since -1 becomes a huge value.
    return (unsigned)key < (unsigned)kIOKeys && g_IO.step.keyDown[key] != 0;
}

bool IO_Key_Pressed(int key)
{
    return (unsigned)key < (unsigned)kIOKeys && g_IO.step.keyPressed[key] != 0;
}

bool IO_Key_Released(int key)
{
    return (unsigned)key < (unsigned)kIOKeys && g_IO.step.keyReleased[key] != 0;
}

void IO_Key_Clear(int key)
{
    if ((unsigned)key >= (unsigned)kIOKeys) return;
    g_IO.step.keyDown[key] = g_IO.step.keyPressed[key] = g_IO.step.keyReleased[key] = 0;
}

int IO_GetLastButton(int device)
{
    return (unsigned)device < (unsigned)kTouchDevices ? g_IO.step.lastButton[device] : 0;
}

int IO_GetCurrentButton(int device)
{
    return (unsigned)device < (unsigned)kTouchDevices ? g_IO.step.currentButton[device] : 0;
}

void IO_SetLastButton(int button, int device)
{
    if (ButtonOk(button, device)) g_IO.step.lastButton[device] = button;
}

void IO_SetCurrentButton(int button, int device)
{
    if (ButtonOk(button, device)) g_IO.step.currentButton[device] = button;
}

bool IO_Button_Down(int button, int device)
{
    return ButtonOk(button, device) && g_IO.step.buttonDown[device][button - 1] != 0;
}

bool IO_Button_Pressed(int button, int device)
{
    return ButtonOk(button, device) && g_IO.step.buttonPressed[device][button - 1] != 0;
}

bool IO_Button_Released(int button, int device)
{
    return ButtonOk(button, device) && g_IO.step.buttonReleased[device][button - 1] != 0;
}

void IO_Button_Clear(int button, int device)
{
    if (!ButtonOk(button, device)) return;
    g_IO.step.buttonDown[device][button - 1] = 0;
    g_IO.step.buttonPressed[device][button - 1] = 0;
    g_IO.step.buttonReleased[device][button - 1] = 0;
}

bool IO_WheelUp(int device)
{
    return (unsigned)device < (unsigned)kTouchDevices && g_IO.step.wheelUp[device] != 0;
}

bool IO_WheelDown(int device)
{
    return (unsigned)device < (unsigned)kTouchDevices && g_IO.step.wheelDown[device] != 0;
}

int IO_GetKeyMap(int key)
{
    // Keys out of range map to themselves, just as the identity table left by IO_ResetKeyMap does.
    return (unsigned)key < (unsigned)kIOKeys ? (int)g_IO.keyMap[key] : key;
}

void IO_SetKeyMap(int key, int value)
{
    if ((unsigned)key < (unsigned)kIOKeys) g_IO.keyMap[key] = (u32)value;
}

void IO_ResetKeyMap()
{
    for (int k = 0; k < kIOKeys; ++k) g_IO.keyMap[k] = (u32)k;
}

void IO_SetDoubleTapEnabled(bool enabled)
{
    g_IO.doubleTapEnabled = enabled;
}

bool IO_DoubleTapEnabled()
{
    return g_IO.doubleTapEnabled;
}

// Used by the virtual keys (IO_VirtualButton.cpp): OR-ing a key's or device
// 0's button flags.
void IO_OrKey(int key, bool pressed, bool held, bool released)
{
    if ((unsigned)key >= (unsigned)kIOKeys) return;
    // The flags are only ever set here, never cleared, so virtual keys add to what the keyboard
    // produced in the same step.
    if (pressed) g_IO.step.keyPressed[key] = 1;
    if (held) g_IO.step.keyDown[key] = 1;
    if (released) g_IO.step.keyReleased[key] = 1;
}

void IO_OrButton(int button, bool pressed, bool held, bool released)
{
    // Virtual buttons act on the mouse device only.
    if (!ButtonOk(button, kIOMouseDevice)) return;
    if (pressed) g_IO.step.buttonPressed[kIOMouseDevice][button - 1] = 1;
    if (held) g_IO.step.buttonDown[kIOMouseDevice][button - 1] = 1;
    if (released) g_IO.step.buttonReleased[kIOMouseDevice][button - 1] = 1;
}
