// The audio engine: the game's sounds played on a pool of OpenAL sources
// when the game's options select it (Sound_Backend.h); else the
// older sound layer (Sound_Main.h) plays them and every operation here does
// nothing and answers its "off" value.
//
// Sound ids name records through fixed ranges: assets from 0, buffer sounds
// from 100000, play queues from 200000, streams from 300000. A playing
// instance (a voice) gets an id above 400000 from a counter that only grows;
// every id of 400000 or more is an instance id. A voice plays on the source
// of its position in the voice table for its whole life.
//
// The per-frame update is Audio_Tick (Audio_Tick.cpp): fades of sounds and
// voices advance once per frame in frames of the room speed, a voice that is
// stopped goes silent at once and its source stops on the next tick, and the
// gain a source gets is sound gain x voice gain x emitter gain. Positional
// sound uses OpenAL's distance models; emitters carry a position, falloff,
// gain and pitch that their voices follow; the one listener carries the
// master gain.
//
// Everything here runs on the main thread, but for the preparation of an
// audio group's sounds on its loader thread. The whole state is g_Audio,
// reset by Audio_Reset. Audio groups, buffer sounds, play queues,
// streams, recording and Ogg Vorbis sounds are Audio_Group.h and
// Audio_Stream.h.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Base/Types.h"

class SoundHardware;
struct CAudioEmitter;
struct CAudioGroup;
struct CAudioRecorder;

// ---- Sound ids -------------------------------------------------------------
constexpr int kAudioBufferSoundBase = 100000;
constexpr int kAudioQueueBase = 200000;
constexpr int kAudioStreamBase = 300000;
constexpr int kAudioInstanceBase = 400000;
constexpr int kAudioRangeSize = 100000;  // ids of one kind of record
constexpr int kAudioFirstInstanceId = kAudioInstanceBase + 1;

inline bool Audio_IsInstanceId(int id)
{
    return id >= kAudioInstanceBase;
}
inline bool Audio_IsQueueId(int id)
{
    return (u32)id - (u32)kAudioQueueBase < (u32)kAudioRangeSize;
}

// The pool's size at start, and the smallest audio_channel_num takes.
constexpr int kAudioDefaultSources = 128;
constexpr int kAudioMinSources = 2;

// ---- Records ---------------------------------------------------------------

// An OpenAL buffer name field: 0 none yet, -1 released (Audio_FreeSoundBuffer).
constexpr s64 kAudioNoBuffer = 0;
constexpr s64 kAudioReleasedBuffer = -1;

// One sound: an asset, a buffer sound, a play queue or a stream.
struct CAudioSound {
    std::string fileName;  // an asset's SOND file name; a stream's path
    float gain = 1.0f;
    float pitch = 1.0f;
    const u8* data = nullptr;  // the AUDO entry (u32 byte count, then bytes)
    u32 dataSize = 0;          // the byte count, checked against the file
    int sourceBuffer = -1;     // the game buffer of a buffer sound
    int audoIndex = 0;
    s64 alBuffer = kAudioNoBuffer;
    float fadeStep = 0.0f;    // added to gain once per frame
    int fadeFrames = 0;       // frames of fading left
    float fadeTarget = 0.0f;  // the gain the last frame sets
    bool streamed = false;
    bool compressed = false;
    bool decompressAtLoad = false;
    const u8* oggData = nullptr;
    u32 oggSize = 0;
    std::string filePath;  // a streamed sound's resolved path, empty until needed
    float length = -1.0f;  // seconds, -1 while unknown
    int sampleRate = 0;
    int channels = 1;
    s64 totalSamples = 0;
    float startPosition = 0.0f;  // where a voice of the sound starts, seconds
    int group = 0;               // the audio group holding its bytes
    // Play queues only.
    int queueFormat = 0;
    int queueChannels = 0;
    int queueVoice = -1;
    bool reuseVoice = false;

    // Its voices are fed by the stream threads.
    bool IsStream() const { return streamed || compressed; }
};

// A voice's stop counter: a fade-stopped voice is silent for one frame, then
// its source is stopped (Audio_Tick).
enum VoiceStop : int {
    kVoicePlaying = 0,
    kVoiceFadingOut = 1,
    kVoiceStopping = 2,
};
// The priority of a fade-stopped voice: the first to be stolen.
constexpr float kAudioStoppingPriority = -1000000000.0f;

struct CAudioVoice {
    bool loop = false;
    bool active = false;  // plays or holds a sound
    int stopCounter = kVoicePlaying;
    bool streamVoice = false;          // fed by a stream thread
    bool streamStopRequested = false;  // an immediate stop awaits the thread
    int sourceIndex = -1;
    int instanceId = 0;
    int soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;  // the voice's own factor
    float fadeStep = 0.0f;
    int fadeFrames = 0;
    float fadeTarget = 0.0f;
    int syncGroup = -1;
    int listenerMask = 1;
    CAudioEmitter* emitter = nullptr;
    // The AL_GAIN its source was last given (NaN: not known), so the tick
    // sets only gains that changed.
    float sourceGain = std::numeric_limits<float>::quiet_NaN();
};

struct CAudioEmitter {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool active = false;
    float falloffReference = 100.0f;
    float falloffMaximum = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int listenerMask = 1;
    std::vector<CAudioVoice*> voices;  // played on it; null entries are free

    void AddVoice(CAudioVoice* voice);
    void RemoveVoice(CAudioVoice* voice);
};

struct CAudioListener {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    // Look-at x, y, z, then up x, y, z, as AL_ORIENTATION takes them.
    float orientation[6] = {0, 0, 1, 0, 1, 0};
    float gain = 1.0f;  // the master gain

    // Pushes position, velocity and orientation to OpenAL when they changed
    // since they were last pushed.
    void Update();
    void SetGain(float g);
    // What OpenAL's listener holds (valid: something was pushed since the
    // context's listener was last set elsewhere).
    bool pushedValid = false;
    float pushed[12] = {};
};

// ---- The engine's state ------------------------------------------------------
struct AudioState {
    SoundHardware* hardware = nullptr;  // handed to Audio_Init
    bool suspended = false;

    // Null slots are free.
    std::vector<std::unique_ptr<CAudioSound>> sounds;  // assets: id = slot
    std::vector<std::string> names;                    // parallel to sounds
    std::vector<std::unique_ptr<CAudioSound>> bufferSounds;
    std::vector<std::unique_ptr<CAudioSound>> queues;
    std::vector<std::unique_ptr<CAudioSound>> streams;

    std::vector<std::unique_ptr<CAudioGroup>> groups;      // the AGRP groups: id = slot
    std::vector<std::unique_ptr<CAudioRecorder>> recorders;  // recorder index = slot
    std::vector<std::string> recorderNames;  // capture devices of the last count

    std::vector<std::unique_ptr<CAudioVoice>> voices;      // voice k plays on source k
    std::vector<std::unique_ptr<CAudioEmitter>> emitters;  // emitter id = slot; never deleted
    std::unique_ptr<CAudioListener> listener;              // made by Audio_Init
    int defaultListenerMask = 1;

    std::vector<u32> sources;  // the pool's OpenAL source names
    int sourceCount = kAudioDefaultSources;  // the count asked for
    int maxVoices = 0;                       // the sources made

    int nextInstanceId = kAudioFirstInstanceId;
};
extern AudioState& g_Audio;

// Stops every worker thread, closes the recorders, deletes every voice,
// source, sound buffer and record: the engine as at program start (tests;
// the runner keeps the engine for the run).
void Audio_Reset();

// Ends every thread of the engine (stream threads, sync groups, group
// loaders), before the output closes.
void Audio_StopThreads();

// The engine's diagnostics (Audio_Log) and its warnings (Audio_Warn): their
// consoles, or, on a thread that collects its lines (Audio_SetThreadLog),
// that collection, which the main thread prints whole. A collected warning
// starts with kAudioWarningMark.
void Audio_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Audio_Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Audio_SetThreadLog(std::string* lines);
constexpr char kAudioWarningMark = '\x01';
// Prints collected lines one console entry per line, a line that starts
// with kAudioWarningMark as a warning, and empties them.
void Audio_PrintLines(std::string* lines, const char* prefix);

// ---- Game data and start-up (Audio_Main.cpp) -----------------------------------
// SOND: the sound assets. False for a payload whose offsets or texts lie
// outside the file (the game is refused).
bool Audio_Load(u8* payload, u32 length);
// AUDO of the file at base (size bytes): binds the sounds of group to their
// entries. An entry whose offset or byte count reaches outside the file
// leaves its sound without data. Always true.
bool Audio_WAVs(const u8* payload, u32 length, const u8* base, u32 size, int group);
// The sounds of group 0 prepared (OpenAL buffers made from WAV bytes); once,
// at game preparation.
void Audio_Prepare();
void Audio_PrepareSound(CAudioSound* sound, int group);
void Audio_FreeSoundBuffer(CAudioSound* sound);
// Keeps the hardware and starts the engine: the listener, the source pool,
// the inverse-distance model.
void Audio_Init(SoundHardware* hardware);
// audio_channel_num: rebuilds the pool with count sources (at least 2).
void Audio_SetChannelCount(int count);
void Audio_CreateSources(int count);

// A streamed sound's file path, looked up in the bundle while it is empty:
// false when there is no such file (the path tried in *tried when given).
bool Audio_ResolveStreamFile(CAudioSound* sound, std::string* tried = nullptr);

// ---- Lookups -------------------------------------------------------------------
bool Audio_IsAvailable();
// The record an id names through the id ranges; null for none.
CAudioSound* Audio_GetSound(int id);
int Audio_AssetCount();
// The last asset named exactly name (case-sensitive), or -1.
int Audio_Find(const char* name);
// The asset's name (an instance id: its sound's); "<undefined>" when the id
// names no asset.
const char* Audio_GetName(int id);
bool Audio_Exists(int id);
// An asset's name, else the record's file name (buffer sounds, queues, streams).
const char* Audio_SoundName(const CAudioSound* sound);
// The streamed flag (0 or 1); -1 when the id names nothing.
int Audio_GetType(int id);

// ---- Voices and playback (Audio_Voice.cpp) ---------------------------------------
// The voice an instance id names: the first active, not stopping voice that
// carries it.
CAudioVoice* Audio_FindVoice(int instanceId);
u32 Audio_VoiceSource(const CAudioVoice* voice);
// Every AL_GAIN of a voice's source is set through this.
void Audio_SetSourceGain(CAudioVoice* voice, float gain);
CAudioVoice* Audio_AllocVoice(int soundId, float priority);
// A voice taken for a new play: its new instance id and sound, at full gain,
// on no emitter. A new instance reports its sound's pitch until its own is
// set.
void Audio_TakeVoice(CAudioVoice* voice, int soundId, const CAudioSound* sound, int loop, double priority);
// A sound heard without position: the default listener mask; its source at
// the listener, with the sound's gain and pitch, fading out to 100000.
void Audio_SetPlainSource(CAudioVoice* voice, const CAudioSound* sound);
bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice);
// Instance id; -1 engine off or no voice (or the sound's group not loaded);
// 0 no such sound.
// A loop above 0 repeats the sound.
int Audio_PlaySimpleSound(int soundId, double priority, int loop);
int Audio_PlaySoundAt(int soundId, double x, double y, double z, double reference, double maximum,
                      double factor, int loop, double priority);
int Audio_PlaySound(int emitter, int soundId, int loop, double priority);
void Audio_StopVoice(CAudioVoice* voice, bool immediate);
// Silences at once; the source stops on the next tick.
void Audio_FadeStopVoice(CAudioVoice* voice);
void Audio_StopSound(int id);
void Audio_StopAll(bool immediately);
void AudioGroup_StopAll(int group);
void Audio_ReleaseVoice(CAudioVoice* voice);
void Audio_PauseVoice(CAudioVoice* voice);
void Audio_ResumeVoice(CAudioVoice* voice);
void Audio_PauseSound(int id);
void Audio_ResumeSound(int id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_VoiceIsLive(const CAudioVoice* voice);
bool Audio_IsPlaying(int id);
bool Audio_IsPaused(int id);
void Audio_SetTrackPos(int id, double seconds);
double Audio_GetTrackPos(int id);

// ---- The tick, suspension and interruptions (Audio_Tick.cpp) --------------------
void Audio_Tick();
bool Audio_IsSuspended();
void Audio_Suspend();
void Audio_Unsuspend();
// The older layer's music across an interruption (engine off only).
void Audio_PauseLegacyMusic();
void Audio_ResumeLegacyMusic();

// ---- Emitters and the listener (Audio_Emitter.cpp) ------------------------------------
int Audio_CreateEmitter();
void Audio_FreeEmitter(int emitter);
bool Audio_EmitterExists(int emitter);
void Audio_EmitterPosition(int emitter, double x, double y, double z);
void Audio_EmitterVelocity(int emitter, double vx, double vy, double vz);
// Zeros for a bad emitter.
void Audio_EmitterGetPosition(int emitter, float out[3]);
void Audio_EmitterGetVelocity(int emitter, float out[3]);
void Audio_EmitterFalloff(int emitter, double reference, double maximum, double factor);
void Audio_EmitterGain(int emitter, double gain);
float Audio_EmitterGetGain(int emitter);
void Audio_EmitterPitch(int emitter, double pitch);
float Audio_EmitterGetPitch(int emitter);
void Audio_EmitterSetListenerMask(int emitter, int mask);
int Audio_EmitterGetListenerMask(int emitter);
int Audio_SoundGetListenerMask(int instanceId);
void Audio_SoundSetListenerMask(int instanceId, int mask);

void Audio_ListenerPosition(int index, double x, double y, double z);
void Audio_ListenerVelocity(int index, double vx, double vy, double vz);
void Audio_ListenerOrientation(int index, double lx, double ly, double lz, double ux, double uy, double uz);
// A new ds_map, or -1.
int Audio_GetListenerData(int index);
int Audio_GetListenerCount();
int Audio_GetListenerInfo(int index);
int Audio_GetListenerMask();
void Audio_SetListenerMask(int mask);
void Audio_SetMasterGain(int index, double gain);
float Audio_GetMasterGain(int index);
// audio_falloff_set_model: 0 none, 1 inverse distance, 2 clamped, 3 linear,
// 4 clamped, 5 exponent, 6 clamped.
void Audio_FalloffSetModel(int model);

// ---- Gain, pitch and length (Audio_Gain.cpp) -------------------------------------
void Audio_SoundGain(int id, float gain, int milliseconds);
float Audio_SoundGetGain(int id);
void Audio_UpdateVoiceGain(CAudioVoice* voice);
void Audio_UpdateSoundGain(int soundId);
// sound gain x voice gain x emitter gain.
float Audio_EffectiveGain(const CAudioVoice* voice);
void Audio_SoundPitch(int id, double pitch);
float Audio_SoundGetPitch(int id);
double Audio_SoundLength(int id);
