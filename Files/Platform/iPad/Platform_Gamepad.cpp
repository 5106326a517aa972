/*
 * Turns the host's controller slots into the runner's pad readings and maps the runner's gamepad
 * codes onto entries of those readings. Gamepad_PollIOS polls the host, clears each reading,
 * records each slot's kind in s_pads, and fills the buttons, plus the triggers and sticks for
 * extended pads. Pause arrives through a host callback that marks the slot; each poll turns the
 * mark into a one-poll press and clears it. The map functions read the kinds stored by the latest
 * poll, so a slot gives -1 until a poll has seen a recognised pad there.
 */
#include "Platform/iPad/Platform_Gamepad.h"

#include "host/HostGamepad.h"

namespace {

// Button entries of a reading.
enum PadEntry {
    kEntryA = 0,             // .. 5: analogue A, B, X, Y, shoulders
    kEntryPause = 6,
    kEntryUp = 7,            // .. 10: analogue d-pad
    kEntryPressedA = 11,     // .. 16: pressed A, B, X, Y, shoulders
    kEntryPressedUp = 17,    // .. 20: pressed d-pad
    kEntryLeftTrigger = 21,
    kEntryRightTrigger = 22,
};

// Per slot: the kind from the last poll, read by the map functions, and whether pause was pressed
// since that poll.
struct PlatformGamepadState {
    int kinds[kPlatformPadSlots] = {};
    bool pauseMarks[kPlatformPadSlots] = {};
};

PlatformGamepadState s_pads;

void OnPause(HostGamepad* pad)
{
    // An index outside the slots is ignored.
    if (pad->playerIndex >= 0 && pad->playerIndex < kPlatformPadSlots) s_pads.pauseMarks[pad->playerIndex] = true;
}

float Pressed(const HostGamepad& pad, int button)
{
    return HostGamepad_Pressed(pad, button) ? 1.0f : 0.0f;
}

// Analogue entries copy the host's button values and pressed entries hold 1 or 0. Standard pads
// stop after the pause entry, so their triggers and axes keep the zeros of the cleared reading.
// Both stick Y values are sign-flipped.
void Fill(const HostGamepad& pad, float pause, PlatformPadReading* r)
{
    const int face[] = {kHostPadA, kHostPadB, kHostPadX, kHostPadY, kHostPadLeftShoulder, kHostPadRightShoulder};
    const int dpad[] = {kHostPadUp, kHostPadDown, kHostPadLeft, kHostPadRight};
    for (int i = 0; i < 6; ++i) {
        r->buttons[kEntryA + i] = pad.buttons[face[i]];
        r->buttons[kEntryPressedA + i] = Pressed(pad, face[i]);
    }
    for (int i = 0; i < 4; ++i) {
        r->buttons[kEntryUp + i] = pad.buttons[dpad[i]];
        r->buttons[kEntryPressedUp + i] = Pressed(pad, dpad[i]);
    }
    r->buttons[kEntryPause] = pause;
    if (r->kind != kPadKindExtended) return;
    r->buttons[kEntryLeftTrigger] = pad.buttons[kHostPadLeftTrigger];
    r->buttons[kEntryRightTrigger] = pad.buttons[kHostPadRightTrigger];
    r->axes[0] = pad.axes[kHostPadLeftX];
    r->axes[1] = -pad.axes[kHostPadLeftY];
    r->axes[2] = pad.axes[kHostPadRightX];
    r->axes[3] = -pad.axes[kHostPadRightY];
}

}  // namespace

void Gamepad_PollIOS(PlatformPadReading readings[kPlatformPadSlots])
{
    HostGamepad_Poll();
    for (int i = 0; i < kPlatformPadSlots; ++i) {
        PlatformPadReading* r = &readings[i];
        *r = PlatformPadReading{};
        s_pads.kinds[i] = kPadKindNone;
        HostGamepad* pad = HostGamepad_Slot(i);
        if (pad == nullptr) {
            s_pads.pauseMarks[i] = false;
            continue;
        }
        // The handler and player index are installed once per host pad, when it is first seen; the
        // index is that first slot.
        if (pad->pauseHandler == nullptr) {
            pad->playerIndex = i;
            pad->pauseHandler = OnPause;
        }
        // A pause marked since the previous poll counts as held for this poll only.
        float pause = s_pads.pauseMarks[i] ? 1.0f : 0.0f;
        s_pads.pauseMarks[i] = false;
        r->present = true;
        switch (pad->profile) {
        case HostGamepadProfile::Extended:
            r->kind = kPadKindExtended;
            r->buttonCount = kPlatformPadButtons;
            r->axisCount = kPlatformPadAxes;
            r->description = "iOS Extended Controller";
            break;
        case HostGamepadProfile::Standard:
            r->kind = kPadKindStandard;
            r->buttonCount = kPlatformPadStandardButtons;
            r->description = "iOS Standard Controller";
            break;
        // Present with a description but no buttons, and the slot kind stays none, so mapping
        // gives -1 for it.
        case HostGamepadProfile::Other:
            r->description = "Unrecognised Controller";
            continue;
        }
        s_pads.kinds[i] = r->kind;
        Fill(*pad, pause, r);
    }
}

int Gamepad_MapButtonIOS(int device, int code)
{
    // Codes below kGamepadCodeFirst pass through unchanged, and device is 1-based. Face and d-pad
    // codes map to the pressed (0 or 1) entries; the lower shoulder codes reach the triggers only
    // on extended pads. Example: device 2 with kGpFace3 on a standard pad gives entry 13.
    if (code < kGamepadCodeFirst) return code;
    if (device < 1 || device > kPlatformPadSlots) return -1;
    int kind = s_pads.kinds[device - 1];
    if (kind == kPadKindNone) return -1;
    switch (code) {
    case kGpFace1: return kEntryPressedA;
    case kGpFace2: return kEntryPressedA + 1;
    case kGpFace3: return kEntryPressedA + 2;
    case kGpFace4: return kEntryPressedA + 3;
    case kGpShoulderL: return kEntryPressedA + 4;
    case kGpShoulderR: return kEntryPressedA + 5;
    case kGpShoulderLB: return kind == kPadKindExtended ? kEntryLeftTrigger : -1;
    case kGpShoulderRB: return kind == kPadKindExtended ? kEntryRightTrigger : -1;
    case kGpStart: return kEntryPause;
    case kGpPadU: return kEntryPressedUp;
    case kGpPadD: return kEntryPressedUp + 1;
    case kGpPadL: return kEntryPressedUp + 2;
    case kGpPadR: return kEntryPressedUp + 3;
    default: return -1;  // select, the stick buttons, axes, unknown codes
    }
}

int Gamepad_MapAxisIOS(int device, int code)
{
    if (code < kGamepadCodeFirst) return code;
    if (device < 1 || device > kPlatformPadSlots || s_pads.kinds[device - 1] != kPadKindExtended) return -1;
    // Only extended pads have axes; codes count from kGpAxisLH, so kGpAxisLH gives axis 0.
    if (code >= kGpAxisLH && code <= kGpAxisRV) return code - kGpAxisLH;
    return -1;
}

void IOSGamepad_Reset()
{
    // Clears the kinds and pause marks; handlers already installed on host pads stay installed.
    s_pads = PlatformGamepadState{};
}
