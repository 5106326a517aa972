// Services of the audio engine (the newer audio system, its groups and
// streams) that the older sound layer, the game model and the platform call.
// Each has a stand-in body in Audio_Seams.cpp that behaves as the engine does
// when the game's options do not select it: the readers accept their chunk
// and read nothing, every other operation does nothing. The engine's area
// moves each declaration to its own header, includes that header here in its
// place and deletes the stand-in.
#pragma once

#include "Base/Types.h"

class SoundHardware;

// ---- Game data (the game loader, while g_UseNewAudio is set) ----
bool Audio_Load(u8* payload, u32 length);       // SOND
bool AudioGroup_Load(u8* payload, u32 length);  // AGRP
bool Audio_WAVs(u8* payload, u32 length);       // AUDO, sounds of audio group 0

// ---- Start-up and the frame ----
// Keeps the hardware and starts the engine (Sound_InitHardware, after the
// output is open).
void Audio_Init(SoundHardware* hardware);
// Once, after the older layer's own preparation.
void Audio_Prepare();
// The engine's per-frame update (Sound_Tick, after the hardware's tick).
void Audio_Tick();
// While suspended, the hardware's tick does not run either.
bool Audio_IsSuspended();

// ---- Game end, interruptions and advertisements ----
void Audio_StopAll(bool immediately);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_Suspend();
void Audio_Unsuspend();
// The older layer's music across an interruption (engine off only).
void Audio_PauseLegacyMusic();
void Audio_ResumeLegacyMusic();
