// The SDL2 source of host/HostGamepad.h.
#pragma once

#include <memory>

#include "host/HostGamepad.h"

using HostGamepadSlots = std::unique_ptr<HostGamepad>[kHostGamepadSlots];

// Starts SDL2's game controllers on the first call that finds input devices
// on the machine or SDL2 in the process (false, logged once, when they cannot
// be had; until then no controller is there), then brings the slots up to
// date: controllers gone
// leave their slots, new ones take the first free slots in SDL2's device
// order, and every controller's values are read.
void HostGamepadSDL_Poll(HostGamepadSlots& slots);
// Closes every controller and SDL2's game controllers.
void HostGamepadSDL_Close();
