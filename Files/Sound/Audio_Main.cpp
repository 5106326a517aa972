/*
 * Holds the engine's single state, g_Audio, and fills it in order. Audio_Load reads the SOND asset
 * records, Audio_WAVs binds them to their AUDO bytes, and Audio_PrepareSound turns those bytes
 * into OpenAL buffers or keeps them as Ogg data; Audio_Init then makes the listener and the source
 * pool. Log lines from loader threads are collected per thread instead of going to the consoles,
 * and the main thread prints them later. Lookups map an id onto the asset table or the
 * buffer-sound, queue and stream tables. Audio_Reset joins the threads and frees everything before
 * replacing the state with defaults.
 */
#include "Sound/Audio_Main.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "Base/Console.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/ResourceNames.h"
#include "Game/GameFile.h"
#include "Platform/LoadSave.h"
#include "Platform/Thread.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Stream.h"
#include "Sound/SoundHardware.h"
#include "Sound/Sound_Chunk.h"
#include "Sound/Sound_Backend.h"
#include "Sound/Sound_Output.h"

// Kept for the whole run: never destroyed, so nothing is torn down at exit.
AudioState& g_Audio = *new AudioState;

namespace {

// The number of stream threads COggAudio::Init gets; it is also given the count of sources
// actually made.
constexpr int kStreamThreads = 4;
constexpr int kBundlePathMax = 1024;

// Kinds: below 100 a positive kind is streamed from its own file, any other
// plays from WAV bytes; from 100 on the kind names the way.
constexpr int kKindStreamedFile = 100;
constexpr int kKindWav = 101;
constexpr int kKindCompressed = 102;
constexpr int kKindDecompressAtLoad = 103;

// For example, kind 5 or 100 is streamed and compressed, 102 is compressed only, 103 is
// decompressed at load only, and 101, 0 or a negative kind sets none of the flags and plays from
// WAV bytes.
void SetKind(CAudioSound* s, int kind)
{
    s->streamed = kind == kKindStreamedFile || (kind < kKindStreamedFile && kind > 0);
    s->compressed = s->streamed || kind == kKindCompressed;
    s->decompressAtLoad = kind == kKindDecompressAtLoad;
}

bool HasContext()
{
    return alcGetCurrentContext() != nullptr;
}

// Each source is stopped and detached from its buffer before deletion; without a context the names
// are only forgotten. Setting maxVoices to 0 leaves no sources for voices.
void DeleteSources()
{
    if (!g_Audio.sources.empty() && HasContext()) {
        for (u32 source : g_Audio.sources) {
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
        }
        alDeleteSources((ALsizei)g_Audio.sources.size(), g_Audio.sources.data());
    }
    g_Audio.sources.clear();
    g_Audio.maxVoices = 0;
}

// Every voice record goes: no emitter may keep one.
void DeleteVoices()
{
    // Emitters hold raw pointers to voice records, so their lists are emptied before the records
    // are destroyed.
    for (auto& e : g_Audio.emitters)
        if (e != nullptr) e->voices.clear();
    g_Audio.voices.clear();
}

void FreeBuffers(std::vector<std::unique_ptr<CAudioSound>>& table)
{
    for (auto& s : table)
        if (s != nullptr) Audio_FreeSoundBuffer(s.get());
}

}  // namespace

void Audio_StopThreads()
{
    COggAudio::Shutdown();
    // Loaders are joined, but the groups keep their states and files.
    for (auto& g : g_Audio.groups)
        if (g != nullptr && g->loader != nullptr) Thread_Join(g->loader.get());
}

void Audio_Reset()
{
    // The threads first: they use the sources, buffers and group files.
    Audio_StopThreads();
    AudioGroup_Reset();
    AudioRecorders_Reset();
    // Sources go before voices and buffers, so no source still plays a buffer when the buffer is
    // deleted.
    DeleteSources();
    DeleteVoices();
    FreeBuffers(g_Audio.sounds);
    FreeBuffers(g_Audio.bufferSounds);
    // Each buffer sound drops the use it holds on its game buffer.
    for (auto& s : g_Audio.bufferSounds)
        if (s != nullptr)
            if (IBuffer* source = Buffer_Get(s->sourceBuffer)) source->ReleaseUse();
    FreeBuffers(g_Audio.queues);
    FreeBuffers(g_Audio.streams);
    // Defaults return: sourceCount goes back to the default, and instance ids start over from
    // kAudioFirstInstanceId.
    g_Audio = AudioState{};
    // Name lookups stop reaching the emptied asset table.
    Resource_SetFinder(RESOURCE_AUDIO, nullptr);
}

// ---- Diagnostics ---------------------------------------------------------------------------

namespace {

// Null on threads that do not collect lines, so their messages go straight to the consoles.
thread_local std::string* t_logLines = nullptr;

void LogV(tagIConsole* console, const char* format, va_list args)
{
    if (t_logLines == nullptr) {
        static_cast<TConsole*>(console)->OutputV(format, args);
        return;
    }
    // While collecting, the text is formatted into a fixed buffer of kConsoleFormatBytes. A
    // warning is prefixed with kAudioWarningMark so that Audio_PrintLines can send it to
    // WarningConsole, and empty text adds nothing.
    char text[kConsoleFormatBytes];
    size_t length = Console_FormatV(text, format, args);
    if (length == 0) return;
    if (console == WarningConsole) *t_logLines += kAudioWarningMark;
    t_logLines->append(text, length);
}

}  // namespace

void Audio_Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(DebugConsole, format, args);
    va_end(args);
}

void Audio_Warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(WarningConsole, format, args);
    va_end(args);
}

void Audio_SetThreadLog(std::string* lines)
{
    t_logLines = lines;
}

// Lines are split at each newline, and a final piece without a newline is printed too. For
// example, "A\n" then a mark followed by "B\n" print A as a debug line and B as a warning, each
// after the prefix.
void Audio_PrintLines(std::string* lines, const char* prefix)
{
    size_t at = 0;
    while (at < lines->size()) {
        size_t end = lines->find('\n', at);
        if (end == std::string::npos) end = lines->size();
        bool warning = (*lines)[at] == kAudioWarningMark;
        if (warning) ++at;
        (warning ? WarningConsole : DebugConsole)->Output("%s%.*s\n", prefix, (int)(end - at), lines->c_str() + at);
        at = end + 1;
    }
    lines->clear();
}

// ---- Game data -----------------------------------------------------------------------------

bool Audio_Load(u8* payload, u32 length)
{
    // Replaces the asset tables: the old buffers are freed, then both tables are resized to count
    // with null slots, and a zero entry leaves its slot null. A failure partway returns false with
    // the tables partly filled.
    DebugConsole->Output("Audio_Load()\n");
    u32 count = 0;
    if (!GameFile_ListCount(payload, length, &count)) return false;
    FreeBuffers(g_Audio.sounds);
    g_Audio.sounds.clear();
    g_Audio.names.clear();
    g_Audio.sounds.resize(count);
    g_Audio.names.resize(count);
    for (u32 i = 0; i < count; ++i) {
        u32 entry = Read_U32(payload + 4 + 4 * i);
        if (entry == 0) continue;
        // The entry must hold a whole SOND record inside the file before any of its fields is
        // read.
        if (!GameFile_Contains(entry, kSondEntryBytes)) return false;
        u32 nameRef = Sond_Word(entry, kSondName), fileRef = Sond_Word(entry, kSondFileName);
        if (!GameFile_TextOk(nameRef) || !GameFile_TextOk(fileRef)) return false;
        auto s = std::make_unique<CAudioSound>();
        if (const char* file = GameFile_Text(fileRef)) s->fileName = file;
        s->gain = Sond_Real(entry, kSondVolume);
        s->audoIndex = Sond_Int(entry, kSondAudoIndex);
        // The SOND preload field holds the sound's audio group.
        s->group = Sond_Int(entry, kSondPreload);
        SetKind(s.get(), Sond_Int(entry, kSondKind));
        if (const char* name = GameFile_Text(nameRef)) g_Audio.names[i] = name;
        g_Audio.sounds[i] = std::move(s);
    }
    // The name finder is installed only after the whole table has been read.
    Resource_SetFinder(RESOURCE_AUDIO, Audio_Find);
    return true;
}

bool Audio_WAVs(const u8* payload, u32 length, const u8* base, u32 size, int group)
{
    DebugConsole->Output("Audio_WAVs()\n");
    // Entries the table would hold past the payload are absent.
    u32 count = length >= 4 ? std::min(Read_U32(payload), (length - 4) / 4) : 0;
    bool noGroups = AudioGroup_Count() == 0;
    for (size_t id = 0; id < g_Audio.sounds.size(); ++id) {
        CAudioSound* s = g_Audio.sounds[id].get();
        if (s == nullptr) continue;
        // With no AGRP groups, every sound is treated as part of group 0.
        if (noGroups) s->group = 0;
        if (s->group != group) continue;
        // Sounds of the group lose their old data first, so a missing or bad entry leaves them
        // without data.
        s->data = nullptr;
        s->dataSize = 0;
        if (s->audoIndex < 0 || (u32)s->audoIndex >= count) continue;
        u32 entry = Read_U32(payload + 4 + 4 * (u32)s->audoIndex);
        if (entry == 0) continue;
        // The offset must lie in the file with room for the 4-byte count, and the count must fit
        // in the bytes after it. For example, with size 1000 and entry 990, bytes may be at most
        // 6. Each subtraction runs only after entry <= size has been checked, so unsigned values
        // never wrap.
        u32 bytes = entry <= size && size - entry >= 4 ? Read_U32(base + entry) : 0;
        if (entry > size || size - entry < 4 || bytes > size - entry - 4) {
            WarningConsole->Output("Audio_WAVs: the data of sound %d lies outside the file\n", (int)id);
            continue;
        }
        s->data = base + entry;
        s->dataSize = bytes;
    }
    return true;
}

void Audio_Prepare()
{
    if (!Audio_EngineOn()) return;
    // The groups' sound lists are built before group 0's sounds are prepared.
    AudioGroup_CountSounds();
    for (auto& s : g_Audio.sounds)
        if (s != nullptr) Audio_PrepareSound(s.get(), 0);
}

// Runs for group 0 from Audio_Prepare and for other groups on their loader threads. Sounds with no
// data or from another group are skipped. A streamed sound only has its path cleared, so
// Audio_ResolveStreamFile looks it up again; the audio bytes start after the 4-byte count.
void Audio_PrepareSound(CAudioSound* sound, int group)
{
    if (!Sound_Heard() || sound->data == nullptr) return;
    if (AudioGroup_Count() == 0) sound->group = 0;
    else if (sound->group != group) return;
    if (sound->streamed) {
        sound->filePath.clear();
        return;
    }
    const u8* bytes = sound->data + 4;
    if (sound->decompressAtLoad) {
        sound->oggData = bytes;
        sound->oggSize = sound->dataSize;
        // The decoded result is stored directly as the sound's buffer name.
        sound->alBuffer = DecompressOgg(sound);
        return;
    }
    if (sound->compressed) {
        sound->oggData = bytes;
        sound->oggSize = sound->dataSize;
        return;
    }
    // Plain WAV bytes need a current context to become a buffer.
    if (!HasContext()) return;
    // freealut keeps its error in one global: loaders take turns.
    static Mutex alutMutex("AlutMutex");
    alutMutex.Lock();
    // Both error states are cleared inside the lock, so the reads after creation see only this
    // call's errors.
    alGetError();
    alutGetError();
    ALuint buffer = alutCreateBufferFromFileImage(bytes, (ALsizei)sound->dataSize);
    ALenum alut = alutGetError();
    ALenum al = alGetError();
    alutMutex.Unlock();
    if (alut != ALUT_ERROR_NO_ERROR || al != AL_NO_ERROR || buffer == AL_NONE) {
        Audio_Warn("Audio_PrepareSound: the WAV data of \"%s\" does not load (%s)\n", sound->fileName.c_str(),
                  alut != ALUT_ERROR_NO_ERROR ? alutGetErrorString(alut) : "OpenAL error");
        // A buffer made despite an error is deleted, and the sound is left with no buffer (0).
        if (buffer != AL_NONE && alIsBuffer(buffer)) alDeleteBuffers(1, &buffer);
        sound->alBuffer = kAudioNoBuffer;
        return;
    }
    sound->alBuffer = buffer;
}

// Deletes only a positive name that OpenAL still recognizes, then marks it -1, so a second call
// does nothing; without a context the name is kept.
void Audio_FreeSoundBuffer(CAudioSound* sound)
{
    if (sound->alBuffer > 0 && HasContext()) {
        ALuint buffer = (ALuint)sound->alBuffer;
        if (alIsBuffer(buffer)) {
            alDeleteBuffers(1, &buffer);
            sound->alBuffer = kAudioReleasedBuffer;
        }
    }
}

// ---- Start-up and the source pool --------------------------------------------------------------

void Audio_Init(SoundHardware* hardware)
{
    // The hardware is kept even when the engine is off.
    g_Audio.hardware = hardware;
    if (!Audio_EngineOn()) return;
    SoundOutput_Ready();
    // The listener and the pool are made only once; later calls keep them.
    if (g_Audio.listener == nullptr) g_Audio.listener = std::make_unique<CAudioListener>();
    if (g_Audio.sources.empty()) Audio_CreateSources(g_Audio.sourceCount);
    if (!HasContext()) return;
    alDistanceModel(AL_INVERSE_DISTANCE);
    // Looks along +z with +y up, matching CAudioListener's default orientation.
    const float orientation[6] = {0, 0, 1, 0, 1, 0};
    alListener3f(AL_POSITION, 0, 0, 0);
    alListenerfv(AL_ORIENTATION, orientation);
    // Forces the next listener Update to push every value again, since the listener was just set
    // directly.
    g_Audio.listener->pushedValid = false;
    Audio_CheckALError("Audio_Init");
}

// Sources are made one at a time, so a count beyond what the device offers
// gives the pool the sources it could make.
void Audio_CreateSources(int count)
{
    // sourceCount records the count asked for, even when fewer sources are made; maxVoices holds
    // the number actually made.
    g_Audio.sourceCount = count;
    g_Audio.sources.clear();
    if (HasContext()) {
        alGetError();
        // The reservation is capped at 1024, however large the count is.
        g_Audio.sources.reserve((size_t)std::min(count, 1024));
        for (int i = 0; i < count; ++i) {
            ALuint source = 0;
            alGenSources(1, &source);
            ALenum error = alGetError();
            if (error != AL_NO_ERROR) {
                WarningConsole->Output("Error creating audio sources %d\n", error);
                break;
            }
            g_Audio.sources.push_back(source);
        }
    }
    COggAudio::Init(kStreamThreads, (int)g_Audio.sources.size());
    g_Audio.maxVoices = (int)g_Audio.sources.size();
    Audio_CheckALError("Audio_CreateSources");
}

void Audio_SetChannelCount(int count)
{
    // For example, 1 becomes 2. Asking for the current count changes nothing.
    if (count < kAudioMinSources) count = kAudioMinSources;
    if (!Audio_EngineOn() || count == g_Audio.sourceCount) return;
    DebugConsole->Output("Audio setting channel count to %d\n", count);
    // Voices are stopped immediately and the stream threads are shut down before the sources they
    // use are deleted.
    if (Sound_Heard())
        for (auto& v : g_Audio.voices) Audio_StopVoice(v.get(), true);
    COggAudio::Shutdown();
    DeleteSources();
    DeleteVoices();
    Audio_CreateSources(count);
}

bool Audio_ResolveStreamFile(CAudioSound* sound, std::string* tried)
{
    // Only the first successful call searches the bundle; *tried is filled even when the file is
    // missing.
    if (!sound->filePath.empty()) return true;
    char path[kBundlePathMax];
    LoadSave_BundleFileName(path, (int)sizeof path, sound->fileName.c_str());
    if (tried != nullptr) *tried = path;
    if (!File_Exists(path)) return false;
    sound->filePath = path;
    return true;
}

// ---- Lookups -------------------------------------------------------------------------------

bool Audio_IsAvailable()
{
    return Audio_EngineOn();
}

CAudioSound* Audio_GetSound(int id)
{
    // Assets are found by slot, and other ids by their range. For example, 200003 names queue slot
    // 3; an id that no table covers gives null.
    if (id >= 0 && id < (int)g_Audio.sounds.size()) return g_Audio.sounds[(size_t)id].get();
    struct Range {
        std::vector<std::unique_ptr<CAudioSound>>* table;
        int base;
    };
    const Range ranges[] = {{&g_Audio.bufferSounds, kAudioBufferSoundBase},
                            {&g_Audio.queues, kAudioQueueBase},
                            {&g_Audio.streams, kAudioStreamBase}};
    for (const Range& r : ranges) {
        // The subtraction is done in 64 bits, so it cannot overflow for any int id.
        s64 slot = (s64)id - r.base;
        if (slot >= 0 && slot < (s64)r.table->size()) return (*r.table)[(size_t)slot].get();
    }
    return nullptr;
}

int Audio_AssetCount()
{
    return (int)g_Audio.sounds.size();
}

int Audio_Find(const char* name)
{
    // Every slot is scanned and the last match wins, so duplicate names give the highest index.
    if (name == nullptr || *name == '\0') return -1;
    int found = -1;
    for (size_t i = 0; i < g_Audio.sounds.size(); ++i)
        if (g_Audio.sounds[i] != nullptr && g_Audio.names[i] == name) found = (int)i;
    return found;
}

const char* Audio_GetName(int id)
{
    if (!Audio_EngineOn()) return "<undefined>";
    if (Audio_IsInstanceId(id)) {
        CAudioVoice* voice = Audio_FindVoice(id);
        if (voice == nullptr) return "<undefined>";
        id = voice->soundId;
    }
    // Only asset ids have names here, so buffer sounds, queues and streams give "<undefined>".
    if (id < 0 || id >= Audio_AssetCount() || g_Audio.sounds[(size_t)id] == nullptr) return "<undefined>";
    return g_Audio.names[(size_t)id].c_str();
}

bool Audio_Exists(int id)
{
    if (!Sound_Heard()) return false;
    if (Audio_IsInstanceId(id)) {
        CAudioVoice* voice = Audio_FindVoice(id);
        // An instance id whose voice is found answers with that voice's liveness; otherwise it
        // falls through to the asset-range check.
        if (voice != nullptr) return Audio_VoiceIsLive(voice);
    }
    return id >= 0 && id < Audio_AssetCount() && g_Audio.sounds[(size_t)id] != nullptr;
}

const char* Audio_SoundName(const CAudioSound* sound)
{
    // Searches the asset table by pointer, in slot order.
    for (size_t i = 0; i < g_Audio.sounds.size(); ++i)
        if (g_Audio.sounds[i].get() == sound) return g_Audio.names[i].c_str();
    return sound->fileName.c_str();
}

int Audio_GetType(int id)
{
    // Instance ids give -1; other ids go through every range, so buffer sounds, queues and streams
    // report their streamed flag too.
    if (!Sound_Heard() || Audio_IsInstanceId(id)) return -1;
    CAudioSound* s = Audio_GetSound(id);
    return s == nullptr ? -1 : s->streamed ? 1 : 0;
}
