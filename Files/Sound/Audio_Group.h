// Audio groups: the AGRP chunk's groups, whose sounds lie in their own
// "audiogroup%d.dat" files and are loaded on demand. Group 0 is the game
// data's own AUDO chunk and is always loaded.
//
// Until audio groups are built, the bodies in Audio_Pending.cpp answer as a
// game without groups does: the table is empty, only group 0 exists and is
// loaded, nothing loads or unloads.
#pragma once

#include "Base/Types.h"

// AGRP (while the engine is on). Always true.
bool AudioGroup_Load(u8* payload, u32 length);
int AudioGroup_Count();
// Gives each group its sound list (part of Audio_Prepare).
void AudioGroup_CountSounds();
bool AudioGroup_StartLoad(int group);
bool AudioGroup_Unload(int group);
bool AudioGroup_IsLoaded(int group);
double AudioGroup_LoadProgress(int group);
// The group's name; "<undefined>" for an id that names no group.
const char* AudioGroup_GetName(int group);
// Every asset of the group fades (Audio_SoundGain).
void AudioGroup_SetGain(int group, float gain, int milliseconds);
// From the audio tick: finished loads and unloads.
void AudioGroup_Tick();
