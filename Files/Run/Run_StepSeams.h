// Services of areas not built yet that the frame, the game step, game start
// and end, room changes and saved games call. Each has a stand-in body in
// Run_StepSeams.cpp. The area that builds the real service moves the
// declaration to its own header, includes that header here in its place and
// deletes the stand-in body.
//
// What the stand-ins do: no instance collides with a point or another
// instance; no particle system, effect, sound or
// library initialisation code exists; the room
// draw runs the Draw event of every visible instance from the greatest depth
// down (nothing is drawn).
#pragma once

#include "Base/Types.h"
#include "Extension/Extension_Main.h"
#include "Graphics/Graphics_Window.h"
#include "IO/IO_Main.h"
#include "Networking/Network_Manager.h"
#include "Particle/Particle_Main.h"
#include "Platform/iPad/Platform_Service.h"
#include "Run/Run_Global.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"

// Particles (the per-step update, the effects' clearing at every room start):
// Particle/Particle_Main.h.

// ---- Audio, networking, platform ---------------------------------------

// The per-frame sound update (Sound_Tick) and the audio engine's stop at
// game end (Audio_StopAll): Sound/Sound_Main.h, Sound/Audio_Main.h.
// The per-step platform service and the request to run another game:
// Platform/iPad/Platform_Service.h.
// Compiles and runs the library initialisation codes.
void Library_RunInitCodes();

