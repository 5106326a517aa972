// Stand-in bodies of Audio_Group.h and Audio_Stream.h: a game without audio
// groups, and nothing made, found or streamed. The area that builds one
// replaces its body and deletes it here (and the file with the last).
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Stream.h"
#include "Sound/Sound_Flags.h"

// ---- Audio groups ----
bool AudioGroup_Load(u8*, u32) { return true; }
int AudioGroup_Count() { return 0; }
void AudioGroup_CountSounds() {}
bool AudioGroup_StartLoad(int) { return false; }
bool AudioGroup_Unload(int) { return false; }
bool AudioGroup_IsLoaded(int group) { return group == 0; }
double AudioGroup_LoadProgress(int group) { return group == 0 ? 100.0 : 0.0; }
const char* AudioGroup_GetName(int) { return "<undefined>"; }
void AudioGroup_Tick() {}

// ---- Buffer sounds, play queues, streams, recording ----
int Audio_CreateBufferSound(int, int, int, int, int, int) { return -1; }
bool Audio_FreeBufferSound(int) { return false; }
int Audio_CreatePlayQueue(int, int, int) { return -1; }
bool Audio_FreePlayQueue(int) { return false; }
int Audio_QueueSound(int, int, int, int) { return -1; }
void Audio_UpdatePlayQueue(CAudioVoice*, int, bool) {}
int Audio_CreateStream(const char*) { return -1; }
int Audio_DestroyStream(int) { return -1; }
int Audio_GetRecorderCount() { return 0; }
int Audio_GetRecorderInfo(int) { return -1; }
int Audio_StartRecording(int) { return -1; }
int Audio_StopRecording(int) { return -1; }
void Audio_RecordersTick() {}

// ---- Synchronised groups and debug views ----
int Audio_CreateSyncGroup(bool) { return -1; }
void Audio_DestroySyncGroup(int) {}
int Audio_PlayInSyncGroup(int, int) { return -1; }
void Audio_StartSyncGroup(int) {}
void Audio_StopSyncGroup(int) {}
void Audio_PauseSyncGroup(int) {}
void Audio_ResumeSyncGroup(int) {}
double Audio_SyncGroupGetTrackPos(int) { return -1.0; }
bool Audio_SyncGroupIsPlaying(int) { return false; }
void Audio_SetSyncGroupDebug(int) {}
void Audio_SetDebugView(bool) {}

// ---- Ogg Vorbis ----
u32 DecompressOgg(CAudioSound*) { return 0; }
void COggAudio::Init(int, int) {}
void COggAudio::Shutdown() {}
void COggAudio::Tick(std::vector<std::unique_ptr<CAudioVoice>>&) {}
int COggAudio::PlaySound(int, CAudioSound*, bool, int, float) { return -1; }
void COggAudio::StopSound(int) {}
void COggAudio::PauseSound(int) {}
void COggAudio::ResumeSound(int) {}
void COggAudio::SetPosition(int, double) {}
void COggAudio::LoadStreamInfo(CAudioSound*) {}
SOggChannel* COggAudio::GetChannel(int, int) { return nullptr; }
void COggAudio::SuspendThreads() {}
void COggAudio::ResumeThreads() {}
