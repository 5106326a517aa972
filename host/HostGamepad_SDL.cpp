/*
 * Feeds the four gamepad slots from SDL2 by polling rather than by events. Start brings SDL2's
 * game-controller subsystem up on first use and remembers a hard failure. Each poll then drops
 * devices SDL2 no longer reports attached, opens untracked devices into free slots, and reads the
 * values of the recognised controllers. s_devices runs parallel to the caller's slots: an entry
 * holding a joystick marks its slot as taken, and the HostGamepad at the same index receives that
 * device's values.
 */
#include "host/HostGamepad_SDL.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "host/HostLog.h"
#include "host/HostSDL.h"

namespace {

// What a slot holds of SDL2: a game controller (its joystick inside) or a
// joystick of unknown layout.
struct Device {
    // SDL2's instance id for the device, which is what Tracked compares; it stays the same while
    // the device is attached, unlike its device index.
    SDL_JoystickID id = -1;
    // Set only for devices SDL2 knows the layout of; the controller owns the joystick below, so
    // Close then closes only the controller.
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;
};

Device s_devices[kHostGamepadSlots];
bool s_started = false;
// Set when SDL2 cannot be loaded or its subsystem fails; Start then returns false at once on every
// poll until HostGamepadSDL_Close clears it.
bool s_unavailable = false;

// SDL2's buttons in the order of HostGamepadButton, so entry i of the pad's buttons reads
// kButtons[i]; the triggers are axes in SDL2 and are read separately.
const SDL_GameControllerButton kButtons[] = {
    SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_DPAD_UP,   SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};
static_assert(sizeof kButtons / sizeof kButtons[0] == kHostPadLeftTrigger, "the digital buttons come first");

// Where the kernel lists input devices: without it no controller can come.
constexpr const char* kInputDevices = "/dev/input";

bool Start()
{
    if (s_started) return true;
    if (s_unavailable) return false;
    // SDL2 is loaded once a controller could be there (the machine has input
    // devices) or is in the process already (a window, or the program's own).
    if (!HostSDL_Present()) {
        // No /dev/input yet: return without marking SDL2 unavailable, so a later poll tries again
        // once input devices exist.
        if (access(kInputDevices, F_OK) != 0) return false;
        if (!HostSDL_Load()) {
            s_unavailable = true;
            return false;
        }
    }
    // The run loop handles SIGINT and SIGTERM itself.
    if (HostSDL().SDL_WasInit(SDL_INIT_EVENTS) == 0) HostSDL().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (HostSDL().SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::string line = std::string("SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER): ") + HostSDL().SDL_GetError();
        HostLog_WriteAt(ConsoleLevel::Warning, line.c_str());
        s_unavailable = true;
        return false;
    }
    // Polled: nothing is queued for an event loop that may not run.
    HostSDL().SDL_GameControllerEventState(SDL_IGNORE);
    HostSDL().SDL_JoystickEventState(SDL_IGNORE);
    s_started = true;
    return true;
}

void Close(Device* d)
{
    if (d->controller != nullptr) HostSDL().SDL_GameControllerClose(d->controller);
    else if (d->joystick != nullptr) HostSDL().SDL_JoystickClose(d->joystick);
    *d = Device{};
}

float Unit(Sint16 v)
{
    // Maps SDL2's -32768..32767 onto -1..1; -32768 alone would give about -1.00003, hence the
    // clamp.
    return std::clamp((float)v / 32767.0f, -1.0f, 1.0f);
}

void Read(SDL_GameController* c, HostGamepad* pad)
{
    const HostSdlApi& sdl = HostSDL();
    for (int i = 0; i < kHostPadLeftTrigger; ++i)
        pad->buttons[i] = sdl.SDL_GameControllerGetButton(c, kButtons[i]) ? 1.0f : 0.0f;
    // Trigger axes run 0..32767, so they come out 0..1; max keeps any negative reading at 0.
    pad->buttons[kHostPadLeftTrigger] =
        std::max(0.0f, Unit(sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT)));
    pad->buttons[kHostPadRightTrigger] =
        std::max(0.0f, Unit(sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)));
    // SDL2's sticks are down positive.
    pad->axes[kHostPadLeftX] = Unit(sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    // Negated so up is positive: a stick pushed fully up reads -32768 in SDL2, Unit gives -1, and
    // 1 is stored.
    pad->axes[kHostPadLeftY] = -Unit(sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    pad->axes[kHostPadRightX] = Unit(sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
    pad->axes[kHostPadRightY] = -Unit(sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    // Start is the pause button; only its held state is stored, and it takes no place in buttons.
    pad->pauseHeld = sdl.SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_START) != 0;
}

bool Tracked(SDL_JoystickID id)
{
    for (const Device& d : s_devices)
        if (d.joystick != nullptr && d.id == id) return true;
    return false;
}

int FreeSlot()
{
    for (int s = 0; s < kHostGamepadSlots; ++s)
        if (s_devices[s].joystick == nullptr) return s;
    return -1;
}

// Opens SDL2's device index into slot; false when it cannot be opened.
bool Open(int index, int slot, HostGamepadSlots& slots)
{
    Device d;
    // Taken before opening so Tracked recognises the device on later polls.
    d.id = HostSDL().SDL_JoystickGetDeviceInstanceID(index);
    HostGamepadProfile profile = HostGamepadProfile::Other;
    if (HostSDL().SDL_IsGameController(index)) {
        d.controller = HostSDL().SDL_GameControllerOpen(index);
        // Nothing is stored on failure, so the slot stays free and the device is tried again on
        // the next poll.
        if (d.controller == nullptr) return false;
        d.joystick = HostSDL().SDL_GameControllerGetJoystick(d.controller);
        profile = HostGamepadProfile::Extended;
    } else {
        d.joystick = HostSDL().SDL_JoystickOpen(index);
        if (d.joystick == nullptr) return false;
    }
    s_devices[slot] = d;
    // A fresh pad replaces whatever the slot held, all values 0; an unknown joystick keeps it that
    // way, since Read is called only for controllers.
    slots[slot] = std::make_unique<HostGamepad>();
    slots[slot]->profile = profile;
    return true;
}

}  // namespace

void HostGamepadSDL_Poll(HostGamepadSlots& slots)
{
    if (!Start()) return;
    HostSDL().SDL_GameControllerUpdate();
    for (int s = 0; s < kHostGamepadSlots; ++s) {
        // Gone devices are dropped first so their slots are free for devices found in the same
        // poll.
        if (s_devices[s].joystick != nullptr && !HostSDL().SDL_JoystickGetAttached(s_devices[s].joystick)) {
            Close(&s_devices[s]);
            slots[s].reset();
        }
    }
    int count = HostSDL().SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        SDL_JoystickID id = HostSDL().SDL_JoystickGetDeviceInstanceID(i);
        // A negative id means SDL2 could not resolve the index; a device already tracked keeps its
        // slot.
        if (id < 0 || Tracked(id)) continue;
        int slot = FreeSlot();
        // All four slots taken: the remaining devices wait until one leaves.
        if (slot < 0) break;
        Open(i, slot, slots);
    }
    // Only recognised controllers are read, and only while the caller's slot still holds a pad.
    for (int s = 0; s < kHostGamepadSlots; ++s)
        if (s_devices[s].controller != nullptr && slots[s] != nullptr) Read(s_devices[s].controller, slots[s].get());
}

void HostGamepadSDL_Close()
{
    for (Device& d : s_devices) Close(&d);
    if (s_started) HostSDL().SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_started = false;
    // Cleared so that the next poll tries to start SDL2 again.
    s_unavailable = false;
}
