// The audio engine's sounds that are not plain WAV assets: buffer sounds
// made from game buffers, play queues that play such buffers one after
// another (event 74 per finished buffer), streams from Ogg Vorbis files of
// the save area or the bundle, recording from capture devices (event 73 per
// block of samples); Ogg Vorbis sounds decoded whole or fed to their voices
// by the stream threads (COggAudio); synchronised groups; the debug views.
//
// Buffer sounds, queues, streams and recorders live in g_Audio's tables
// (Audio_Main.h); everything here is called on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Base/Types.h"

struct CAudioSound;
struct CAudioVoice;
struct HostCaptureDevice;

// ---- Buffer sounds, play queues, streams (Audio_Buffer.cpp) ----
// Game buffer data types a buffer sound takes, and its channel layouts.
constexpr int kAudioBufferU8 = 1;
constexpr int kAudioBufferS16 = 4;
enum AudioChannels : int { kAudioMono = 0, kAudioStereo = 1, kAudio3D = 2 };
constexpr int kAudioMinRate = 1000;
constexpr int kAudioMaxRate = 48000;

int Audio_CreateBufferSound(int buffer, int format, int rate, int offset, int length, int channels);
bool Audio_FreeBufferSound(int soundId);
int Audio_CreatePlayQueue(int format, int rate, int channels);
bool Audio_FreePlayQueue(int queueId);
// The queue voice's instance id; -1 when nothing was queued.
int Audio_QueueSound(int queueId, int buffer, int offset, int length);
// The play-queue service: from the tick (final false) and whenever a voice
// is stopped at once, released or reclaimed (final true).
void Audio_UpdatePlayQueue(CAudioVoice* voice, int queueId, bool final);
int Audio_CreateStream(const char* fileName);
int Audio_DestroyStream(int soundId);

// ---- Recording (Audio_Record.cpp) ----
// Recording format: 16000 samples a second, 16-bit mono.
constexpr int kRecordRate = 16000;
constexpr int kRecordCaptureSamples = 32000;
struct CAudioRecorder {
    int bufferSize = kRecordRate;  // samples
    std::string deviceName;
    bool recording = false;
    HostCaptureDevice* device = nullptr;
};
// Refreshes the table of capture-device names; their count.
int Audio_GetRecorderCount();
int Audio_GetRecorderInfo(int device);
int Audio_StartRecording(int device);
int Audio_StopRecording(int recorder);
// From the tick: the capture step of every recorder.
void Audio_RecordersTick();
// Closes every recorder (the engine's reset).
void AudioRecorders_Reset();

// ---- Synchronised groups (Audio_Sync.cpp) ----
// -1 with the engine off (no group, no worker).
int Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int group);
int Audio_PlayInSyncGroup(int group, int soundId);
void Audio_StartSyncGroup(int group);
void Audio_StopSyncGroup(int group);
void Audio_PauseSyncGroup(int group);
void Audio_ResumeSyncGroup(int group);
double Audio_SyncGroupGetTrackPos(int group);
bool Audio_SyncGroupIsPlaying(int group);

// ---- Debug views (Audio_Debug.cpp) ----
// Each sets the debug overlay's whole flags word.
void Audio_SetSyncGroupDebug(int group);
void Audio_SetDebugView(bool on);
// Drawn by the debug overlay at frame end while their bits are selected
// (Engine_Wire installs them); nothing while the engine is off.
void Audio_DrawSourceDebug();
void Audio_DrawSyncDebug();

// ---- Ogg Vorbis ----
// One OpenAL buffer decoded from the sound's Ogg bytes; 0 when decoding fails.
u32 DecompressOgg(CAudioSound* sound);

struct SOggChannel;  // Audio_Ogg.h

// What the sync-group debug view shows of one group.
struct SyncDebugChannel {
    const CAudioSound* sound = nullptr;  // null when it was taken out
    s64 decoderTotal = 0;  // the decoder's total while the source plays, pauses or stopped
    s64 total = 0;         // the channel's length in samples
    s64 position = 0;      // the group's position within it
};
struct SyncDebugInfo {
    int group = -1;
    int added = 0;
    int fails = 0;
    int queued = 0;  // buffers queued on the group's source
    int offset = 0;  // its sample offset
    int sourceState = 0;
    int firstChannels = 1;  // of the first sound
    std::vector<SyncDebugChannel> channels;
};

// The streaming front: the stream threads that feed stream voices, and the
// synchronised groups. Main thread only.
class COggAudio {
public:
    // Workers for sources sources, threads of them, none started yet.
    static void Init(int threads, int sources);
    // Ends every worker and sync group.
    static void Shutdown();
    // Prints the threads' messages, releases stream voices whose channel is
    // no longer busy, and hands the sync groups their sounds' gains.
    static void Tick(std::vector<std::unique_ptr<CAudioVoice>>& voices);
    // A stream voice's start on source (sync group -1), or a sound added to a
    // sync group: the channel slot, or -1 when the sound cannot be played.
    static int PlaySound(int source, CAudioSound* sound, bool loop, int syncGroup, float startSeconds);
    static void StopSound(int source);
    static void PauseSound(int source);
    static void ResumeSound(int source);
    static void SetPosition(int source, double seconds);
    // Fills the sound's length, sample rate, channels and total samples.
    static void LoadStreamInfo(CAudioSound* sound);
    static SOggChannel* GetChannel(int source, int syncGroup);
    // Returns once every started thread has acknowledged.
    static void SuspendThreads();
    static void ResumeThreads();
    // True while a stream thread or sync group has work pending: a request
    // not taken, a played buffer to refill, a source that stopped.
    static bool NeedsWorkers();

    static int CreateSyncGroup(bool loop);
    static void DestroySyncGroup(int group);
    static void StartSyncGroup(int group);
    static void StopSyncGroup(int group);
    static void PauseSyncGroup(int group);
    static void ResumeSyncGroup(int group);
    static bool IsSyncGroupPlaying(int group);
    // Seconds heard; -1 for no group.
    static float GetSyncGroupPosition(int group);
    // The group the sync debug view shows (-1: none).
    static void SetSyncDebug(int group);
    // False when the selected group does not exist.
    static bool GetSyncDebugInfo(SyncDebugInfo* out);
};
