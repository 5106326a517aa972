// Who plays the game's sounds: the older layer (Sound_Main.h), the audio
// engine (Audio_Main.h) or none. The game model chooses once, before the
// hardware opens (Sound_ChooseBackend), from the game's options and
// "-noaudio"; until then the older layer. With none nothing is heard and the
// older layer's table answers the lookups (the loader filled the table the
// options name).
#pragma once

struct SoundBackend {
    const char* name;  // "older layer", "audio engine", "none"
    bool heard;        // false: nothing reaches the hardware
    bool audioEngine;  // the audio engine holds and plays the game's sounds
    // The actions' sound by index: play (looping or not), stop, and whether
    // it plays. Play and stop answer false when the older layer has no such
    // sound (the caller reports it).
    bool (*play)(int index, bool loop);
    bool (*stop)(int index);
    bool (*playing)(int index);
    // sound_exists and sound_get_name: a new managed text the caller frees
    // ("<undefined>" for no sound; null for a sound without a name).
    bool (*exists)(int id);
    char* (*getName)(int id);
};

extern const SoundBackend g_SoundOlderLayer;
extern const SoundBackend g_SoundAudioEngine;
extern const SoundBackend g_SoundNone;

// None with "-noaudio", else the audio engine when the game's options select
// it, else the older layer.
void Sound_ChooseBackend(bool audioEngine, bool noAudio);
const SoundBackend& Sound_Backend();

// Anything is heard (the backend is not none).
bool Sound_Heard();
// The audio engine plays the game's sounds.
bool Audio_EngineOn();
// The older layer plays the game's sounds (and its built-ins answer).
bool Sound_OlderLayerOn();
