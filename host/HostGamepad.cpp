/*
 * Keeps up to kHostGamepadSlots controllers, which are filled either by the SDL backend on each
 * poll or by the script calls while the source is Scripted. Poll turns each pad's held pause into
 * a single call of its pause handler, made on the press edge. Changing the source or resetting
 * drops every pad and closes SDL's side. A separate arcade delegate receives button bits directly.
 */
#include "host/HostGamepad.h"

#include <algorithm>
#include <memory>

#include "host/HostGamepad_SDL.h"

namespace {

HostGamepadSlots s_slots;
HostGamepadSource s_source = HostGamepadSource::SDL;
IHostArcadeDelegate* s_arcade = nullptr;

void DropAll()
{
    // Pads are dropped here before SDL is closed.
    for (auto& slot : s_slots) slot.reset();
    HostGamepadSDL_Close();
}

// The scripted controller in slot, or null (also for other sources).
HostGamepad* Scripted(int slot)
{
    // Returns null outside the Scripted source, so script calls cannot touch pads filled by SDL.
    if (s_source != HostGamepadSource::Scripted || slot < 0 || slot >= kHostGamepadSlots) return nullptr;
    return s_slots[slot].get();
}

}  // namespace

void HostGamepad_SetSource(HostGamepadSource source)
{
    DropAll();
    s_source = source;
}

HostGamepadSource HostGamepad_Source()
{
    return s_source;
}

void HostGamepad_Poll()
{
    if (s_source == HostGamepadSource::SDL) HostGamepadSDL_Poll(s_slots);
    for (auto& slot : s_slots) {
        HostGamepad* pad = slot.get();
        if (pad == nullptr) continue;
        // The handler runs once per press, not on every poll while pause is held. pauseWasHeld is
        // updated before the call, so a handler that polls again does not retrigger.
        bool pressed = pad->pauseHeld && !pad->pauseWasHeld;
        pad->pauseWasHeld = pad->pauseHeld;
        if (pressed && pad->pauseHandler != nullptr) pad->pauseHandler(pad);
    }
}

HostGamepad* HostGamepad_Slot(int slot)
{
    return slot >= 0 && slot < kHostGamepadSlots ? s_slots[slot].get() : nullptr;
}

void HostGamepad_Reset()
{
    DropAll();
    s_source = HostGamepadSource::SDL;
}

void HostGamepad_ScriptConnect(int slot, HostGamepadProfile profile)
{
    if (s_source != HostGamepadSource::Scripted || slot < 0 || slot >= kHostGamepadSlots) return;
    // Replaces any pad already in the slot with a fresh one in its default state.
    s_slots[slot] = std::make_unique<HostGamepad>();
    s_slots[slot]->profile = profile;
}

void HostGamepad_ScriptDisconnect(int slot)
{
    if (Scripted(slot) != nullptr) s_slots[slot].reset();
}

void HostGamepad_ScriptButton(int slot, HostGamepadButton button, float value)
{
    HostGamepad* pad = Scripted(slot);
    // An Other-profile pad accepts no buttons, and only Extended pads accept triggers. Values are
    // clamped, so 1.4 becomes 1.
    if (pad == nullptr || button < 0 || button >= kHostPadButtonCount || pad->profile == HostGamepadProfile::Other)
        return;
    bool trigger = button == kHostPadLeftTrigger || button == kHostPadRightTrigger;
    if (trigger && pad->profile != HostGamepadProfile::Extended) return;
    pad->buttons[button] = std::clamp(value, 0.0f, 1.0f);
}

void HostGamepad_ScriptAxis(int slot, HostGamepadAxis axis, float value)
{
    HostGamepad* pad = Scripted(slot);
    // Only Extended pads have axes. Values are clamped to the range -1 to 1.
    if (pad == nullptr || axis < 0 || axis >= kHostPadAxisCount || pad->profile != HostGamepadProfile::Extended)
        return;
    pad->axes[axis] = std::clamp(value, -1.0f, 1.0f);
}

void HostGamepad_ScriptPause(int slot, float value)
{
    HostGamepad* pad = Scripted(slot);
    // A value at or above kHostPadPressedValue counts as held. The press reaches the pad's handler
    // on the next HostGamepad_Poll.
    if (pad != nullptr && pad->profile != HostGamepadProfile::Other) pad->pauseHeld = value >= kHostPadPressedValue;
}

void HostArcade_SetDelegate(IHostArcadeDelegate* delegate)
{
    s_arcade = delegate;
}

IHostArcadeDelegate* HostArcade_Delegate()
{
    return s_arcade;
}

void HostArcade_Button(int bit, bool down)
{
    // Without a delegate, the button event is dropped.
    if (s_arcade == nullptr) return;
    if (down) s_arcade->ArcadeButtonDown(bit);
    else s_arcade->ArcadeButtonUp(bit);
}
