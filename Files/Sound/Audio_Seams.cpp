// Stand-in bodies of Audio_Seams.h: each is deleted by the audio engine's
// area when it builds the real service.
#include "Sound/Audio_Seams.h"

bool Audio_Load(u8*, u32) { return true; }
bool AudioGroup_Load(u8*, u32) { return true; }
bool Audio_WAVs(u8*, u32) { return true; }

void Audio_Init(SoundHardware*) {}
void Audio_Prepare() {}
void Audio_Tick() {}
bool Audio_IsSuspended() { return false; }

void Audio_StopAll(bool) {}
void Audio_PauseAll() {}
void Audio_ResumeAll() {}
void Audio_Suspend() {}
void Audio_Unsuspend() {}
void Audio_PauseLegacyMusic() {}
void Audio_ResumeLegacyMusic() {}
