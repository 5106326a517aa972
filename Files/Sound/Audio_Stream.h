// The audio engine's sounds that are not plain WAV assets: buffer sounds,
// play queues, streams and recording; Ogg Vorbis sounds decoded whole or fed
// to their voices by the stream threads (COggAudio); synchronised groups; the
// debug views.
//
// Until these are built, the bodies in Audio_Pending.cpp answer "nothing
// there": nothing is made (-1), nothing is found, a stream sound does not
// start (COggAudio::PlaySound answers -1) and its length stays unknown.
#pragma once

#include <vector>
#include <memory>

#include "Base/Types.h"

struct CAudioSound;
struct CAudioVoice;

// ---- Buffer sounds, play queues, streams, recording ----
int Audio_CreateBufferSound(int buffer, int format, int rate, int offset, int length, int channels);
bool Audio_FreeBufferSound(int soundId);
int Audio_CreatePlayQueue(int format, int rate, int channels);
bool Audio_FreePlayQueue(int queueId);
int Audio_QueueSound(int queueId, int buffer, int offset, int length);
// The play-queue service: from the tick (final false) and whenever a voice
// is stopped at once, released or reclaimed (final true).
void Audio_UpdatePlayQueue(CAudioVoice* voice, int queueId, bool final);
int Audio_CreateStream(const char* fileName);
int Audio_DestroyStream(int soundId);
int Audio_GetRecorderCount();
int Audio_GetRecorderInfo(int device);
int Audio_StartRecording(int device);
int Audio_StopRecording(int recorder);
// From the tick: the capture step of every recorder.
void Audio_RecordersTick();

// ---- Synchronised groups ----
int Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int group);
int Audio_PlayInSyncGroup(int group, int soundId);
void Audio_StartSyncGroup(int group);
void Audio_StopSyncGroup(int group);
void Audio_PauseSyncGroup(int group);
void Audio_ResumeSyncGroup(int group);
double Audio_SyncGroupGetTrackPos(int group);
bool Audio_SyncGroupIsPlaying(int group);

// ---- Debug views ----
void Audio_SetSyncGroupDebug(int group);
void Audio_SetDebugView(bool on);

// ---- Ogg Vorbis ----
// One OpenAL buffer decoded from the sound's Ogg bytes; 0 when decoding fails.
u32 DecompressOgg(CAudioSound* sound);

// A stream thread's channel as the engine reads it for track positions.
struct SOggChannel {
    int consumedBuffers = 0;
    double seekSeconds = 0;
};

// The streaming front: the stream threads that feed stream voices.
class COggAudio {
public:
    static void Init(int threads, int sources);
    static void Shutdown();
    // Flushes the threads' messages and releases stream voices whose channel
    // is no longer busy.
    static void Tick(std::vector<std::unique_ptr<CAudioVoice>>& voices);
    // -1 when the sound cannot be played.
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
};
