// Switches of the audio area that the game model sets: the game options'
// choice of the audio engine (the options chunk reader), "-noaudio" (the
// command line) and the current room's speed, which fades are counted in.
#pragma once

// The newer audio engine plays the game's sounds (else the older sound layer).
extern bool g_UseNewAudio;
// Sound is disabled: every sound operation tests it.
extern bool g_NoAudio;

// The current room's speed, 0 without a room (the game model installs the
// query; without one there is no room).
void Sound_SetRoomSpeedQuery(int (*query)());
int Sound_RoomSpeed();
