/*
 * Keeps the older sound layer's sound table and its slots in g_Sound. Sound_Init and Wave_Init
 * read SOND entries and wave payloads from the game file, and Sound_InitHardware creates the
 * SoundHardware and passes it to the audio engine. Each CSound gets a slot handle in Prepare,
 * either at load when preloaded or on its first GetHandle. File names ending in .mp3, .mid or
 * .midi go to the music player and become the current music file, which stop and playing queries
 * match against; any other name plays the slot's sample.
 */
#include "Sound/Sound_Main.h"

#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Base/Profile.h"
#include "Code/ResourceNames.h"
#include "Platform/LoadSave.h"
#include "Game/GameFile.h"
#include "Sound/Audio_Main.h"
#include "Sound/SoundHardware.h"
#include "Sound/Sound_Chunk.h"
#include "Sound/Sound_Backend.h"
#include "Sound/Sound_Output.h"
#include "Support/Support_Stream.h"

// Kept for the whole run: never destroyed, so nothing is torn down at exit.
SoundState& g_Sound = *new SoundState;

namespace {

char* CopyText(const char* text)
{
    // Null stays null instead of being copied.
    return text != nullptr ? MEM_STRDUP(text) : nullptr;
}

void FreeText(char** text)
{
    // The pointer is nulled so that Clear can run any number of times.
    MEM_FREE(*text);
    *text = nullptr;
}

bool EndsWith(const char* text, const char* tail)
{
    size_t n = std::strlen(text), m = std::strlen(tail);
    // Case-sensitive; a tail longer than the text never matches.
    return n >= m && std::memcmp(text + n - m, tail, m) == 0;
}

bool SlotInTable(int slot)
{
    return slot >= 0 && slot < (int)g_Sound.slots.size();
}

bool IsCurrentMusic(const char* fileName)
{
    return g_Sound.hasMusicFile && g_Sound.musicFile == fileName;
}

void SetCurrentMusic(const char* fileName)
{
    g_Sound.musicFile = fileName;
    g_Sound.hasMusicFile = true;
}

void FreeSlotSample(LegacySlot& slot)
{
    if (slot.sample != nullptr && g_Sound.hardware != nullptr) g_Sound.hardware->Free(slot.sample);
    slot.sample = nullptr;
}

void DestroySound(int index)
{
    delete g_Sound.sounds[(size_t)index];
    g_Sound.sounds[(size_t)index] = nullptr;
}

}  // namespace

// ---- CSound --------------------------------------------------------------------------------

CSound::~CSound()
{
    Clear();
}

void CSound::Clear()
{
    // Resets every field except waveData and waveIndex, and releases the slot so its sample is
    // freed.
    kind = kSoundKindNone;
    FreeText(&extension);
    FreeText(&fileName);
    effects = 0;
    volume = 1.0;
    pan = 0.0;
    preload = true;
    delete stream;
    stream = nullptr;
    ReleaseHandle();
}

bool CSound::LoadFromChunk(u32 entryOffset)
{
    Clear();
    u32 extensionRef = Sond_Word(entryOffset, kSondExtension);
    u32 fileRef = Sond_Word(entryOffset, kSondFileName);
    // Both text references are checked before anything is copied, so a failed load leaves the
    // sound cleared.
    if (!GameFile_TextOk(extensionRef) || !GameFile_TextOk(fileRef)) return false;
    kind = Sond_Int(entryOffset, kSondKind);
    extension = CopyText(GameFile_Text(extensionRef));
    fileName = CopyText(GameFile_Text(fileRef));
    effects = (int)Sond_Word(entryOffset, kSondEffects);
    volume = Sond_Real(entryOffset, kSondVolume);
    pan = Sond_Real(entryOffset, kSondPan);
    preload = Sond_Word(entryOffset, kSondPreload) != 0;
    // Only the index is kept here; Wave_Init later turns it into waveData.
    waveIndex = Sond_Int(entryOffset, kSondAudoIndex);
    return true;
}

bool CSound::LoadFromFile(const char* name, int soundKind, bool preloadIt)
{
    Clear();
    // A missing file fails and leaves the sound cleared.
    if (name == nullptr || !File_Exists(name)) return false;
    extension = ExtractFileExt(name);
    fileName = ExtractFileName(name);
    stream = new CStream();
    stream->LoadFromFile(name, 0);
    kind = soundKind;
    preload = preloadIt;
    if (preload) Prepare();
    return true;
}

void CSound::Prepare()
{
    ReleaseHandle();
    // Only the first four characters are compared, so ".mp3x" also matches. Such sounds get a slot
    // with no sample, and their file name sends them to the music player.
    if (kind != kSoundKindNormal && extension != nullptr && std::strncmp(extension, ".mp3", 4) == 0) {
        handle = Sound_LoadLegacyFile(nullptr, kind);
        return;
    }
    // A non-music sound with neither wave data nor a stream keeps handle -1.
    if (kind == kSoundKindMusic) handle = Sound_LoadLegacyFile(nullptr, kind);
    else if (waveData != nullptr) handle = Sound_LoadLegacyFile(waveData, kind);
    else if (stream != nullptr) handle = Sound_LoadLegacyStream(stream, kind);
    // Effects and pan have no effect on this platform.
    if (handle >= 0) Sound_SetVolumeLegacy(handle, 0, volume);
}

void CSound::PrepareIfPreload()
{
    if (preload) Prepare();
}

int CSound::GetHandle()
{
    // -1 means unprepared, so each call retries Prepare until a slot is obtained.
    if (handle == -1) Prepare();
    return handle;
}

int CSound::ReleaseHandle()
{
    int old = handle;
    // Only the sample is freed. The slot keeps inUse set, so its index is not handed out again
    // until Sound_InitHardware clears the table.
    if (SlotInTable(old)) FreeSlotSample(g_Sound.slots[(size_t)old]);
    handle = -1;
    return old;
}

// ---- State ---------------------------------------------------------------------------------

void Sound_Reset()
{
    // Order matters: the engine goes first, then the sounds (which free their slot samples through
    // the hardware), then the remaining slot samples. Only then is the hardware deleted and the
    // state replaced with defaults.
    Audio_Reset();
    Sound_FreeAll();
    for (LegacySlot& slot : g_Sound.slots) FreeSlotSample(slot);
    delete g_Sound.hardware;
    g_Sound = SoundState{};
    SoundOutput_Reset();
}

// ---- Start-up and loading ------------------------------------------------------------------

void Sound_EarlyInit() {}

void Sound_LoadOptions(IniFile* options)
{
    if (g_Sound.hardware != nullptr) g_Sound.hardware->LoadOptions(options);
}

void Sound_FreeAll()
{
    for (size_t i = 0; i < g_Sound.sounds.size(); ++i) {
        DestroySound((int)i);
        // names runs parallel to sounds, so both are indexed by i.
        FreeText(&g_Sound.names[i]);
    }
    g_Sound.sounds.clear();
    g_Sound.names.clear();
    // Registers Sound_Find as the resource lookup for sounds each time the table is emptied.
    Resource_SetFinder(RESOURCE_SOUND, Sound_Find);
}

bool Sound_Init(u8* payload, u32 length)
{
    DebugConsole->Output("Sound_Init()\n");
    u32 count = 0;
    // A bad list fails before the old table is freed.
    if (!GameFile_ListCount(payload, length, &count)) return false;
    Sound_FreeAll();
    g_Sound.sounds.assign(count, nullptr);
    g_Sound.names.assign(count, nullptr);
    for (u32 i = 0; i < count; ++i) {
        // Entry offsets are 32-bit words starting at byte 4 of the payload; a zero offset leaves
        // that index empty.
        u32 entry = Read_U32(payload + 4 + 4 * i);
        if (entry == 0) continue;
        // On a bad entry this returns false and keeps the entries read so far.
        if (!GameFile_Contains(entry, kSondEntryBytes) || !GameFile_TextOk(Sond_Word(entry, kSondName))) return false;
        CSound* sound = new CSound();
        // Stored before loading, so a sound whose LoadFromChunk fails is still owned by the table.
        g_Sound.sounds[i] = sound;
        if (!sound->LoadFromChunk(entry)) return false;
        g_Sound.names[i] = CopyText(GameFile_Text(Sond_Word(entry, kSondName)));
    }
    return true;
}

bool Wave_Init(u8* payload, u32 length)
{
    DebugConsole->Output("Wave_Init()\n");
    u32 count = 0;
    if (!GameFile_ListCount(payload, length, &count)) return false;
    for (CSound* sound : g_Sound.sounds) {
        if (sound == nullptr) continue;
        sound->waveData = nullptr;
        // An index outside the wave list leaves waveData null instead of failing.
        if (sound->waveIndex < 0 || (u32)sound->waveIndex >= count) continue;
        u32 entry = Read_U32(payload + 4 + 4 * (u32)sound->waveIndex);
        if (entry == 0) continue;
        u32 bytes = 0;
        if (!GameFile_ReadU32(entry, &bytes) || !GameFile_Contains(entry + 4, bytes)) return false;
        // Points at the length word inside the game file data; Sound_LoadLegacyFile reads the byte
        // count there and loads the bytes after it.
        sound->waveData = g_GameFile.data + entry;
    }
    return true;
}

void Sound_InitHardware()
{
    // Hardware is created only once; later calls just clear the slots and hand the hardware to the
    // engine again.
    if (g_Sound.hardware == nullptr) {
        g_Sound.hardware = new SoundHardware();
        g_Sound.hardware->Init();
    }
    for (LegacySlot& slot : g_Sound.slots) FreeSlotSample(slot);
    g_Sound.slots.clear();
    Audio_Init(g_Sound.hardware);
}

bool Sound_Prepare()
{
    for (CSound* sound : g_Sound.sounds)
        if (sound != nullptr) sound->PrepareIfPreload();
    return true;
}

void Sound_Tick()
{
    if (!Sound_Heard()) return;
    ProfileZone zone(eZone_SoundTick);
    // The hardware tick and its fades are skipped while the audio engine is suspended; the engine
    // still ticks.
    if (g_Sound.hardware != nullptr && !Audio_IsSuspended()) g_Sound.hardware->Tick();
    Audio_Tick();
}

// ---- The sound table -----------------------------------------------------------------------

int Sound_Count()
{
    return (int)g_Sound.sounds.size();
}

CSound* Sound_Data(int index)
{
    if (index < 0 || index >= Sound_Count()) return nullptr;
    return g_Sound.sounds[(size_t)index];
}

bool Sound_Exists(int index)
{
    return Sound_Data(index) != nullptr;
}

char* Sound_GetName(int index)
{
    // An unknown index gives a copy of "<undefined>"; a known sound without a name gives null.
    if (!Sound_Exists(index)) return MEM_STRDUP("<undefined>");
    return CopyText(g_Sound.names[(size_t)index]);
}

int Sound_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int i = 0; i < Sound_Count(); ++i) {
        const char* n = g_Sound.names[(size_t)i];
        // The first match wins, and deleted entries are skipped.
        if (g_Sound.sounds[(size_t)i] != nullptr && n != nullptr && std::strcmp(n, name) == 0) return i;
    }
    return -1;
}

int Sound_Add(const char* fileName, int kind, bool preload)
{
    int index = Sound_Count();
    CSound* sound = new CSound();
    g_Sound.sounds.push_back(sound);
    g_Sound.names.push_back(CopyText(fileName));
    return sound->LoadFromFile(fileName, kind, preload) ? index : -1;
}

bool Sound_Replace(int index, const char* fileName, int kind, bool preload)
{
    if (index < 0 || index >= Sound_Count()) return false;
    // The old name is kept, so Sound_Find still finds this index under it.
    DestroySound(index);
    CSound* sound = new CSound();
    g_Sound.sounds[(size_t)index] = sound;
    return sound->LoadFromFile(fileName, kind, preload);
}

bool Sound_Delete(int index)
{
    if (!Sound_Exists(index)) return false;
    DestroySound(index);
    // The entry stays in the table as null, so later indexes keep their positions.
    FreeText(&g_Sound.names[(size_t)index]);
    return true;
}

// ---- Legacy slots --------------------------------------------------------------------------

int Sound_AllocLegacySlot(int kind)
{
    size_t i = 0;
    while (i < g_Sound.slots.size() && g_Sound.slots[i].inUse) ++i;
    if (i == g_Sound.slots.size()) g_Sound.slots.emplace_back();
    LegacySlot& slot = g_Sound.slots[i];
    slot.inUse = true;
    // Music kind is stored as kSlotKindMusic; other kinds are stored as given.
    slot.kind = kind == kSoundKindMusic ? kSlotKindMusic : kind;
    slot.sample = nullptr;
    return (int)i;
}

int Sound_LoadLegacyFile(const u8* waveData, int kind)
{
    int i = Sound_AllocLegacySlot(kind);
    LegacySlot& slot = g_Sound.slots[(size_t)i];
    // Music slots never get a sample. The wave data begins with a 32-bit byte count, followed by
    // the file image passed to Load.
    if (slot.kind != kSlotKindMusic && waveData != nullptr && g_Sound.hardware != nullptr)
        slot.sample = g_Sound.hardware->Load(waveData + 4, (int)Read_U32(waveData));
    return i;
}

int Sound_LoadLegacyStream(CStream* stream, int kind)
{
    int i = Sound_AllocLegacySlot(kind);
    if (g_Sound.hardware != nullptr)
        g_Sound.slots[(size_t)i].sample = g_Sound.hardware->Load(stream->GetData(), stream->GetSize());
    return i;
}

void Sound_PlayLegacy(const char* fileName, int slot, bool loop)
{
    if (!Sound_Heard() || g_Sound.hardware == nullptr) return;
    if (fileName == nullptr) fileName = "";
    // Routing goes by file name, not by slot kind: "intro.mp3" goes to the music player and
    // becomes the current music.
    if (EndsWith(fileName, ".mp3")) {
        g_Sound.hardware->PlayMP3(fileName, loop);
        SetCurrentMusic(fileName);
    } else if (EndsWith(fileName, ".mid") || EndsWith(fileName, ".midi")) {
        g_Sound.hardware->PlayMIDI(fileName, loop);
        SetCurrentMusic(fileName);
    } else if (SlotInTable(slot)) {
        g_Sound.hardware->Play(g_Sound.slots[(size_t)slot].sample, loop);
    }
}

void Sound_StopLegacy(const char* fileName, int slot)
{
    if (!Sound_Heard() || g_Sound.hardware == nullptr) return;
    // Only the current music file is stopped through the player; any other name falls back to its
    // slot.
    if (IsCurrentMusic(fileName != nullptr ? fileName : "")) {
        g_Sound.hardware->StopMusic();
        g_Sound.hasMusicFile = false;
        g_Sound.musicFile.clear();
    } else if (SlotInTable(slot)) {
        g_Sound.hardware->Stop(g_Sound.slots[(size_t)slot].sample);
    }
}

bool Sound_IsPlayingLegacy(const char* fileName, int slot)
{
    if (!Sound_Heard() || g_Sound.hardware == nullptr) return false;
    if (IsCurrentMusic(fileName != nullptr ? fileName : "")) return g_Sound.hardware->PlayingMP3();
    if (SlotInTable(slot)) return g_Sound.hardware->Playing(g_Sound.slots[(size_t)slot].sample);
    return false;
}

void Sound_StopAllLegacy()
{
    if (!Sound_Heard() || g_Sound.hardware == nullptr) return;
    // Stop ignores null samples, so slots without a sample are skipped.
    for (LegacySlot& slot : g_Sound.slots) g_Sound.hardware->Stop(slot.sample);
    g_Sound.hardware->StopMusic();
}

void Sound_SetVolumeLegacy(int slot, int milliseconds, double volume)
{
    if (!Sound_Heard() || g_Sound.hardware == nullptr || !SlotInTable(slot)) return;
    LegacySlot& s = g_Sound.slots[(size_t)slot];
    // Music slots fade the music player; other slots fade their own sample.
    if (s.kind == kSlotKindMusic) g_Sound.hardware->SetMusicVolume((float)volume, milliseconds);
    else g_Sound.hardware->SetVolume(s.sample, (float)volume, milliseconds);
}
