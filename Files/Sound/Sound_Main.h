// The older sound layer: the sound table (CSound assets read from the game
// data's SOND and AUDO chunks, or added at run time from files) and the
// legacy instance table whose slots hold the samples of the sound hardware
// (SoundHardware.h) or mark a sound as music. Games whose options select the
// audio engine leave this table empty (Sound_Backend.h).
//
// Chunk layouts (all little-endian, offsets from the start of the game data
// file): SOND is a count and that many entry offsets (0: an empty slot);
// an entry is nine words: name (text), kind, extension (text), file name
// (text), effects, volume (f32), pan (f32), preload (non-zero: preload; the
// audio engine reads this word as the audio group), AUDO index. AUDO is a
// count and that many entry offsets (0: none); an entry is a u32 byte count
// and that many bytes of a whole WAV (or Ogg Vorbis) file.
//
// A sound is prepared into a slot once (at preparation when it preloads,
// else on first use) and keeps it until its handle is released. Slots are
// never given back; releasing a handle frees the slot's sample.
#pragma once

#include <string>
#include <vector>

#include "Base/Types.h"
#include "Sound/Sound_Backend.h"

class CStream;
class IniFile;
class SoundHardware;
struct SoundSample;

// Kinds of sounds and of legacy slots.
constexpr int kSoundKindNone = -1;
constexpr int kSoundKindNormal = 0;
constexpr int kSoundKindMusic = 3;    // a sound kind
constexpr int kSlotKindMusic = 1;     // a slot kind (sound kinds 1 and 3)

class CSound {
public:
    CSound() = default;
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Back to an empty sound; releases the handle.
    void Clear();
    // From a SOND entry at offset in the game data; false when a text
    // reference of it is bad.
    bool LoadFromChunk(u32 entryOffset);
    // From a file (save area first, then bundle); false when it exists in
    // neither. Prepares the sound at once when preload is set.
    bool LoadFromFile(const char* fileName, int kind, bool preload);
    // Takes a legacy slot for the sound (music, its wave data or its file's
    // bytes) and sets the slot's volume; a sound already prepared gives its
    // old slot up first.
    void Prepare();
    void PrepareIfPreload();
    // The slot, prepared first when there is none.
    int GetHandle();
    // The old slot; the sound has none afterwards and the slot's sample is
    // freed (the slot stays taken).
    int ReleaseHandle();

    int kind = kSoundKindNone;
    char* extension = nullptr;  // with its dot
    char* fileName = nullptr;   // without folders
    CStream* stream = nullptr;  // the bytes of a file added at run time
    bool preload = true;
    int effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int handle = -1;
    const u8* waveData = nullptr;  // the AUDO entry: byte count, then bytes
    int waveIndex = 0;
};

struct LegacySlot {
    bool inUse = false;
    int kind = 0;  // kSlotKindMusic for music
    SoundSample* sample = nullptr;
};

// The whole state of the older layer, with one reset.
struct SoundState {
    std::vector<CSound*> sounds;  // owned; null: an empty slot
    std::vector<char*> names;     // managed texts, parallel to sounds
    std::vector<LegacySlot> slots;
    std::string musicFile;        // the file name last played as music
    bool hasMusicFile = false;
    SoundHardware* hardware = nullptr;
    const SoundBackend* backend = &g_SoundOlderLayer;
};
extern SoundState& g_Sound;

// Resets the audio engine, frees the sounds, the slots and the hardware, and
// closes the sound output (tests; the runner keeps them for the run).
void Sound_Reset();

// ---- Start-up and loading (the game model) ----
void Sound_EarlyInit();
void Sound_LoadOptions(IniFile* options);
// The first step of loading game data: empties the sound table.
void Sound_FreeAll();
// SOND and AUDO (when the options do not select the audio engine). False
// for a payload whose offsets or texts lie outside the file.
bool Sound_Init(u8* payload, u32 length);
bool Wave_Init(u8* payload, u32 length);
// At game preparation: the hardware (made once and kept), its output, an
// empty slot table, then the audio engine's start.
void Sound_InitHardware();
// Prepares every sound that preloads. Always true.
bool Sound_Prepare();
// Every frame, also while the debugger holds the game: the hardware's tick
// (unless the audio engine is suspended), then the audio engine's.
void Sound_Tick();

// ---- The sound table ----
int Sound_Count();
// Null for an index outside the table or an empty slot.
CSound* Sound_Data(int index);
bool Sound_Exists(int index);
// A new managed text the caller frees: the name, "<undefined>" when the
// index names no sound, null when the sound has no name.
char* Sound_GetName(int index);
// The first sound named exactly name (case-sensitive), or -1.
int Sound_Find(const char* name);
// A new slot named fileName (as passed) loaded from the file: its index, or
// -1 when the file does not load (the slot stays, holding an unloaded sound).
int Sound_Add(const char* fileName, int kind, bool preload);
// Replaces the slot's sound with one loaded from the file, keeping the name;
// false for an index outside the table or a file that does not load.
bool Sound_Replace(int index, const char* fileName, int kind, bool preload);
// Destroys the sound and its name; the slot stays, empty. False for an index
// outside the table or an empty slot.
bool Sound_Delete(int index);

// ---- Legacy slots ----
// The first slot not in use, else a new one; marked in use with no sample.
int Sound_AllocLegacySlot(int kind);
// A slot whose sample (unless it is a music slot or there is no wave data)
// is loaded from the AUDO entry.
int Sound_LoadLegacyFile(const u8* waveData, int kind);
// A slot whose sample is loaded from the stream's bytes, whatever the kind.
int Sound_LoadLegacyStream(CStream* stream, int kind);
// File names ending in ".mp3" play as music, ".mid" and ".midi" as MIDI
// music (an MP3 of the same base name); others play the slot's sample.
void Sound_PlayLegacy(const char* fileName, int slot, bool loop);
void Sound_StopLegacy(const char* fileName, int slot);
bool Sound_IsPlayingLegacy(const char* fileName, int slot);
void Sound_StopAllLegacy();
// Fades the slot's sample, or the music for a music slot.
void Sound_SetVolumeLegacy(int slot, int milliseconds, double volume);
