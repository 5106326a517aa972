/*
 * Keeps the gamepad table in g_IO.gamepads and the per-device state of CGamepad. Each step,
 * Gamepad_Update copies the arcade arrays into device 0 and applies the platform poll's slot
 * readings to devices 1 onward. CGamepad::Update shifts the current values into the previous
 * arrays, and every Pressed or Released query compares those two snapshots against
 * buttonThreshold. Connection changes raise an asynchronous system event. Codes from game code
 * pass through Gamepad_MapButton or Gamepad_MapAxis before they reach the CGamepad queries.
 */
#include "IO/Gamepad_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "IO/IO_Main.h"
#include "Platform/iPad/Platform_Gamepad.h"
#include "Support/Support_Async.h"
#include "Support/Support_AsyncEvents.h"
#include "Support/Support_DSNative.h"

namespace {

constexpr int kPlatformDeviceButtons = 23;
constexpr int kPlatformDeviceAxes = 4;

float* NewValues(int count)
{
    // A count of zero or less allocates nothing and yields null. The value accessors check the
    // counts, so they never index a null array.
    return count > 0 ? (float*)MEM_ALLOC(sizeof(float) * (size_t)count) : nullptr;
}

// A block of count values keeping the first of old (old count oldCount).
float* Resize(float* old, int oldCount, int count)
{
    // New slots past oldCount are not written here. When the block shrinks to zero, old is still
    // freed and null is returned.
    float* values = NewValues(count);
    if (old != nullptr && values != nullptr)
        std::memcpy(values, old, sizeof(float) * (size_t)std::min(oldCount, count));
    MEM_FREE(old);
    return values;
}

void Clear(float* values, int count)
{
    if (values != nullptr) std::memset(values, 0, sizeof(float) * (size_t)count);
}

int DeviceIndex(const CGamepad* pad)
{
    // Returns -1 for a pad that is not yet in the table, which is then the pad_index its
    // connection event reports.
    for (int i = 0; i < g_IO.gamepads.count; ++i)
        if (g_IO.gamepads.devices[i] == pad) return i;
    return -1;
}

void SetDeviceCount(int count)
{
    auto* devices = (CGamepad**)MEM_ALLOC(sizeof(CGamepad*) * (size_t)count);
    // Kept pointers are copied across, and devices past the new count are deleted. Slots beyond
    // the old count are left for the caller to fill, as Gamepad_Init does.
    for (int i = 0; i < std::min(count, g_IO.gamepads.count); ++i) devices[i] = g_IO.gamepads.devices[i];
    for (int i = count; i < g_IO.gamepads.count; ++i) delete g_IO.gamepads.devices[i];
    MEM_FREE(g_IO.gamepads.devices);
    g_IO.gamepads.devices = devices;
    g_IO.gamepads.count = count;
}

// One platform slot as the poll read it.
void Apply(CGamepad* pad, const PlatformPadReading& r)
{
    // A vanished controller clears its description and disconnects only once, so a single "gamepad
    // lost" event is raised.
    if (!r.present) {
        if (pad->Connected()) {
            pad->SetDescription("");
            pad->SetConnected(false);
        }
        return;
    }
    // The counts are resized before Update, because Update copies exactly buttonCount and
    // axisCount values out of the reading.
    if (r.kind != kPadKindNone) pad->SetButtonAxisCounts(r.buttonCount, r.axisCount);
    if (!pad->Connected()) {
        pad->SetDescription(r.description);
        pad->SetConnected(true);
    }
    // A reading with kind kPadKindNone connects the pad but leaves its values as they are.
    if (r.kind != kPadKindNone) pad->Update(r.buttons, r.axes);
}

}  // namespace

// ---- CGamepad ---------------------------------------------------------------------

CGamepad::CGamepad(int buttons, int axes)
{
    // Starting from zero counts, every array is allocated here and zero-filled by the Resize path
    // only where memory was copied. The counts come from the arguments, with negative values
    // clamped to 0.
    SetButtonAxisCounts(buttons, axes);
    DebugConsole->Output("GAMEPAD: %d axis values (last) at 0x%x\n", m_axisCount,
                         (unsigned)(uintptr_t)m_previousAxes);
}

CGamepad::~CGamepad()
{
    MEM_FREE(m_previousButtons);
    MEM_FREE(m_buttons);
    MEM_FREE(m_axes);
    MEM_FREE(m_previousAxes);
}

void CGamepad::SetConnected(bool connected)
{
    // The event is raised only on a change. The value clearing below happens on every disconnected
    // call.
    if (connected != m_connected) {
        m_connected = connected;
        int map = CreateDsMap({
            {"event_type", 0, connected ? "gamepad discovered" : "gamepad lost"},
            {"pad_index", (double)DeviceIndex(this), nullptr},
        });
        CreateAsyncEventWithDSMap(map, kAsyncEventSystem);
    }
    if (!m_connected) {
        // All four arrays are zeroed, so a lost pad cannot leave a button held or report a press
        // or release when it reconnects.
        Clear(m_previousButtons, m_buttonCount);
        Clear(m_buttons, m_buttonCount);
        Clear(m_axes, m_axisCount);
        Clear(m_previousAxes, m_axisCount);
    }
}

void CGamepad::SetDescription(const char* text)
{
    if (text == nullptr) text = "";
    // At most kGamepadDescriptionMax characters are compared, matching the copy length, so an
    // over-long text equal in its first 511 characters counts as unchanged.
    if (std::strncmp(text, m_description, kGamepadDescriptionMax) == 0) return;
    std::strncpy(m_description, text, kGamepadDescriptionMax);
    // strncpy does not terminate a text of 511 or more characters, so the last byte is set
    // explicitly.
    m_description[kGamepadDescriptionMax] = '\0';
}

void CGamepad::SetButtonAxisCounts(int buttons, int axes)
{
    // Negative counts are treated as 0, which frees the arrays.
    buttons = std::max(buttons, 0);
    axes = std::max(axes, 0);
    if (buttons != m_buttonCount) {
        m_previousButtons = Resize(m_previousButtons, m_buttonCount, buttons);
        m_buttons = Resize(m_buttons, m_buttonCount, buttons);
        m_buttonCount = buttons;
    }
    if (axes != m_axisCount) {
        m_axes = Resize(m_axes, m_axisCount, axes);
        m_previousAxes = Resize(m_previousAxes, m_axisCount, axes);
        m_axisCount = axes;
    }
}

void CGamepad::Update(const float* buttons, const float* axes)
{
    if (m_buttonCount > 0) {
        // The previous values are taken even when the input pointer is null. The current values
        // then stay as they were, so the next Pressed or Released query sees no change.
        std::memcpy(m_previousButtons, m_buttons, sizeof(float) * (size_t)m_buttonCount);
        if (buttons != nullptr) std::memcpy(m_buttons, buttons, sizeof(float) * (size_t)m_buttonCount);
    }
    if (m_axisCount > 0) {
        std::memcpy(m_previousAxes, m_axes, sizeof(float) * (size_t)m_axisCount);
        if (axes != nullptr) std::memcpy(m_axes, axes, sizeof(float) * (size_t)m_axisCount);
    }
}

float CGamepad::Value(int index, bool previous) const
{
    if (index < 0) return 0.0f;
    if ((index & kGamepadAxisAsButton) != 0) {
        // The direction flags are masked off to leave the axis number. For example, 0x3001 is axis
        // 1 read in its negative direction.
        int axis = index & ~(kGamepadAxisAsButton | kGamepadAxisNegative | kGamepadAxisPositive);
        if (axis >= m_axisCount) return 0.0f;
        float a = (previous ? m_previousAxes : m_axes)[axis];
        float d = axisDeadzone;
        // With a dead zone of 0.2, an axis at -0.7 read negatively gives 0.7, and one at -0.1
        // gives 0. Without kGamepadAxisNegative, only values above the dead zone count.
        if ((index & kGamepadAxisNegative) != 0) return a < -d ? std::fabs(a) : 0.0f;
        return a > d ? a : 0.0f;
    }
    if (index >= m_buttonCount) return 0.0f;
    return (previous ? m_previousButtons : m_buttons)[index];
}

bool CGamepad::ButtonDown(int index) const
{
    return index >= 0 && Value(index, false) >= buttonThreshold;
}

bool CGamepad::ButtonPressed(int index) const
{
    // With threshold 0.5, a button at 0.3 in the previous step and 0.8 now is pressed for this
    // step only.
    return index >= 0 && Value(index, false) >= buttonThreshold && Value(index, true) < buttonThreshold;
}

bool CGamepad::ButtonReleased(int index) const
{
    return index >= 0 && Value(index, false) < buttonThreshold && Value(index, true) >= buttonThreshold;
}

float CGamepad::ButtonValue(int index) const
{
    return Value(index, false);
}

float CGamepad::AxisValue(int index) const
{
    if (index < 0) return 0.0f;
    // The inversion bit is taken out before the range checks, so 0x8001 reads axis 1 with its sign
    // flipped.
    float sign = (index & kGamepadAxisInverted) != 0 ? -1.0f : 1.0f;
    index &= ~kGamepadAxisInverted;
    if ((index & kGamepadAxisAsButton) != 0) {
        int button = index & ~kGamepadAxisAsButton;
        // A button read as an axis gives its raw current value.
        return button < m_buttonCount ? m_buttons[button] : 0.0f;
    }
    if (index >= m_axisCount) return 0.0f;
    float a = m_axes[index];
    float d = axisDeadzone;
    if (d <= 0.0f) return sign * a;
    if (d >= 1.0f || std::fabs(a) < d) return 0.0f;
    // The part beyond the dead zone is rescaled to 0..1 and keeps its sign. For d = 0.2, a = 0.6
    // gives (0.6 - 0.2) / 0.8 = 0.5, a = -0.6 gives -0.5, and the inverted bit flips either
    // result.
    return sign * (a < 0.0f ? -1.0f : 1.0f) * (std::fabs(a) - d) / (1.0f - d);
}

void CGamepad::SetVibration(float left, float right)
{
    m_vibrationLeft = std::clamp(left, 0.0f, 1.0f);
    m_vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

// ---- The device table --------------------------------------------------------------

void Gamepad_Reset()
{
    // Each device is deleted before the table block is freed. Resetting to a default GamepadState
    // also zeroes the arcade arrays.
    for (int i = 0; i < g_IO.gamepads.count; ++i) delete g_IO.gamepads.devices[i];
    MEM_FREE(g_IO.gamepads.devices);
    g_IO.gamepads = GamepadState{};
    IOSGamepad_Reset();
}

void Gamepad_Init()
{
    // Resetting first lets Init be called again without leaking the earlier devices.
    Gamepad_Reset();
    SetDeviceCount(kGamepadDevices);
    // Device 0 is stored before SetConnected, so its "gamepad discovered" event reports pad_index
    // 0.
    g_IO.gamepads.devices[0] = new CGamepad(kGamepadArcadeButtons, kGamepadArcadeAxes);
    g_IO.gamepads.devices[0]->SetConnected(true);
    for (int i = 1; i < kGamepadDevices; ++i)
        g_IO.gamepads.devices[i] = new CGamepad(kPlatformDeviceButtons, kPlatformDeviceAxes);
}

void Gamepad_Update()
{
    if (CGamepad* arcade = Gamepad_Get(0)) {
        // The arcade counts are reasserted every step, because Update copies that many values out
        // of the fixed-size arcade arrays.
        arcade->SetButtonAxisCounts(kGamepadArcadeButtons, kGamepadArcadeAxes);
        arcade->Update(g_IO.gamepads.arcadeButtons, g_IO.gamepads.arcadeAxes);
    }
    // Without platform devices in the table, the platform is not polled.
    if (g_IO.gamepads.count <= 1) return;
    PlatformPadReading readings[kPlatformPadSlots];
    Gamepad_PollIOS(readings);
    for (int i = 0; i < kPlatformPadSlots; ++i)
        if (CGamepad* pad = Gamepad_Get(i + 1)) Apply(pad, readings[i]);
}

CGamepad* Gamepad_Get(int device)
{
    return device >= 0 && device < g_IO.gamepads.count ? g_IO.gamepads.devices[device] : nullptr;
}

int Gamepad_MapButton(int device, int code)
{
    // Codes below kGamepadCodeFirst are already raw indexes and pass through unchanged for every
    // device.
    if (code < kGamepadCodeFirst) return code;
    // On device 0, the gp_ button codes from kGpFace1 through kGpShoulderRB map to consecutive
    // button indexes starting at 0.
    if (device == 0) return code >= kGpFace1 && code <= kGpShoulderRB ? code - kGpFace1 : -1;
    return Gamepad_MapButtonIOS(device, code);
}

int Gamepad_MapAxis(int device, int code)
{
    if (code < kGamepadCodeFirst) return code;
    if (device == 0) {
        if (code == kGpAxisLH) return 0;
        // On device 0, the vertical left axis is axis 1 read inverted.
        if (code == kGpAxisLV) return 1 | kGamepadAxisInverted;
        return -1;
    }
    return Gamepad_MapAxisIOS(device, code);
}

float Gamepad_ArcadeButton(int bit, bool pressed)
{
    float value = pressed ? 1.0f : 0.0f;
    float step = pressed ? 1.0f : -1.0f;
    float* axes = g_IO.gamepads.arcadeAxes;
    float* buttons = g_IO.gamepads.arcadeButtons;
    switch (bit) {
    // The direction bits add or subtract 1 on an axis, so a press and its release cancel out. Bits
    // 1 and 4 push axis 1 in opposite directions, and holding both gives 0.
    case 1: return axes[1] += step;
    case 2: return axes[0] += step;
    case 4: return axes[1] -= step;
    case 8: return axes[0] -= step;
    // The higher bits set buttons directly as 1 or 0: bit 16 sets button 2, 32 sets button 0, 64
    // sets button 3, 128 sets button 1, and 256 through 2048 set buttons 4 to 7.
    case 16: return buttons[2] = value;
    case 32: return buttons[0] = value;
    case 64: return buttons[3] = value;
    case 128: return buttons[1] = value;
    case 256: return buttons[4] = value;
    case 512: return buttons[5] = value;
    case 1024: return buttons[6] = value;
    case 2048: return buttons[7] = value;
    default: return 0.0f;
    }
}
