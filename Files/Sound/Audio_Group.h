// Audio groups: the AGRP chunk's groups, whose sounds lie in their own
// "audiogroup%d.dat" files beside the game and are loaded on demand. Group 0
// is the game data's own AUDO chunk and is always loaded.
//
// A load reads the whole file on the main thread, binds the group's sounds
// to its AUDO entries and starts a loader thread that prepares them (OpenAL
// buffers from WAV bytes, Ogg Vorbis decoded or kept for streaming); the
// tick after the thread has finished marks the group loaded and raises the
// Save-Load event (72). An unload fades the group's voices and frees its
// buffers and file once none of them plays.
//
// Group files are checked like the game file: "AUDO" at byte 8, a payload
// size that is not 0 and lies inside the file, entries inside the file.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Base/Types.h"
#include "Platform/Thread.h"

struct CAudioSound;

enum AudioGroupState : int {
    kGroupUnloaded = 0,
    kGroupLoading = 1,
    kGroupLoaded = 2,
    kGroupUnloading = 3,
};

struct CAudioGroup {
    int state = kGroupUnloaded;  // main thread
    int id = 0;
    int soundCount = 0;
    int soundListFill = 0;
    int preparedCount = 0;          // the loader's
    std::atomic<int> progress{0};   // percent, written by the loader
    u8* file = nullptr;             // the whole group file (memory manager), or null
    u32 fileSize = 0;
    bool hasName = false;
    std::string name;
    std::unique_ptr<ThreadRecord> loader;  // made at the first load, kept
    std::string loaderLines;        // what the loader logged, printed by the tick
    std::vector<CAudioSound*> sounds;
};

// AGRP (while the engine is on): the group table with the groups' names.
// False for entries or names outside the file (the game is refused).
bool AudioGroup_Load(u8* payload, u32 length);
int AudioGroup_Count();
CAudioGroup* AudioGroup_Get(int group);
// Gives each group its sound list (part of Audio_Prepare).
void AudioGroup_CountSounds();
bool AudioGroup_StartLoad(int group);
bool AudioGroup_Unload(int group);
bool AudioGroup_IsLoaded(int group);
// True while the group's loader prepares its sounds.
bool AudioGroup_IsLoading(int group);
double AudioGroup_LoadProgress(int group);
// The group's name (null when its AGRP entry has none); "<undefined>" for an
// id that names no group.
const char* AudioGroup_GetName(int group);
// Every asset of the group fades (Audio_SoundGain).
void AudioGroup_SetGain(int group, float gain, int milliseconds);
// No active voice plays a sound of the group.
bool AudioGroup_IsIdle(int group);
// From the audio tick: finished loads and unloads.
void AudioGroup_Tick();
// Waits until every loader has finished; the next tick marks their groups
// loaded (the shell, between frames run back to back).
void AudioGroup_WaitLoaders();
// Waits for every loader and frees every group file (the engine's reset).
void AudioGroup_Reset();
