/*
 * Defines the three backend tables and stores the chosen one in g_Sound.backend. The older-layer
 * entries look a sound up in the table and drive its slot through the legacy calls. The engine
 * entries pass the index to the audio engine, and the none entries only answer lookups. The
 * queries at the end read g_Sound.backend, so it must be set before they run.
 */
#include "Sound/Sound_Backend.h"

#include "Base/MemoryManager.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"

namespace {

// ---- The older layer ----

bool OlderPlay(int index, bool loop)
{
    CSound* sound = Sound_Data(index);
    if (sound == nullptr) return false;
    // GetHandle prepares the sound's slot on first use, so a sound that was not preloaded is
    // loaded here.
    int handle = sound->GetHandle();
    Sound_PlayLegacy(sound->fileName, handle, loop);
    // A 1 ms fade, which Sound_FadeFrames rounds up to one frame.
    Sound_SetVolumeLegacy(handle, 1, sound->volume);
    return true;
}

bool OlderStop(int index)
{
    CSound* sound = Sound_Data(index);
    if (sound == nullptr) return false;
    Sound_StopLegacy(sound->fileName, sound->GetHandle());
    return true;
}

bool OlderPlaying(int index)
{
    CSound* sound = Sound_Data(index);
    return sound != nullptr && Sound_IsPlayingLegacy(sound->fileName, sound->GetHandle());
}

// ---- The audio engine ----

constexpr double kActionSoundPriority = 1.0;

bool EnginePlay(int index, bool loop)
{
    // Priority is fixed and loop maps to 1 or 0; success is reported whatever the engine does.
    Audio_PlaySimpleSound(index, kActionSoundPriority, loop ? 1 : 0);
    return true;
}

bool EngineStop(int index)
{
    Audio_StopSound(index);
    return true;
}

char* EngineName(int id)
{
    // Copies the engine's name into managed memory, so the caller frees it as it would a
    // Sound_GetName result.
    return MEM_STRDUP(Audio_GetName(id));
}

// ---- None: the older layer's lookups, nothing played ----

bool NoneStop(int index)
{
    // True for any existing sound, so callers report no error although nothing plays.
    return Sound_Data(index) != nullptr;
}

bool NonePlay(int index, bool)
{
    return NoneStop(index);
}

bool NonePlaying(int)
{
    return false;
}

}  // namespace

// name, heard, audio engine; play, stop, playing; exists, name of an id.
const SoundBackend g_SoundOlderLayer = {"older layer", true,  false, OlderPlay,    OlderStop,
                                        OlderPlaying,  Sound_Exists, Sound_GetName};
const SoundBackend g_SoundAudioEngine = {"audio engine",  true,         true,      EnginePlay, EngineStop,
                                         Audio_IsPlaying, Audio_Exists, EngineName};
const SoundBackend g_SoundNone = {"none", false, false, NonePlay, NoneStop, NonePlaying, Sound_Exists, Sound_GetName};

void Sound_ChooseBackend(bool audioEngine, bool noAudio)
{
    // noAudio takes precedence over audioEngine.
    g_Sound.backend = noAudio ? &g_SoundNone : audioEngine ? &g_SoundAudioEngine : &g_SoundOlderLayer;
}

const SoundBackend& Sound_Backend()
{
    return *g_Sound.backend;
}

bool Sound_Heard()
{
    return g_Sound.backend->heard;
}

bool Audio_EngineOn()
{
    return g_Sound.backend->audioEngine;
}

bool Sound_OlderLayerOn()
{
    // Compared by address, so only the g_SoundOlderLayer table counts.
    return g_Sound.backend == &g_SoundOlderLayer;
}
