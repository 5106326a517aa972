// The audio_* built-ins: game code's interface to the audio engine. The
// sound group registers them (Function_Sound.h). Until the engine's area
// defines them, Function_Audio_Pending.cpp holds stand-ins that keep their
// preset results (real 0; -1 for audio_play_sound, audio_create_buffer_sound
// and audio_create_play_queue) and do nothing: the area that builds one
// defines it and deletes its stand-in line (and the file with the last).
#pragma once

#include "Code/Builtin.h"

// Must keep the same parameter list as AUDIO_FN in Function_Audio.cpp; if the two differ, the
// definitions become separate overloads and these declarations are left with nothing that matches
// them.
#define AUDIO_BUILTIN(name) void name(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)

// Every entry has external linkage so the sound group can register it by address; each returns its
// value through result rather than as a C++ return value.
AUDIO_BUILTIN(F_AudioListenerPosition);
AUDIO_BUILTIN(F_AudioListenerVelocity);
AUDIO_BUILTIN(F_AudioListenerOrientation);
AUDIO_BUILTIN(F_AudioEmitterPosition);
AUDIO_BUILTIN(F_AudioEmitterVelocity);
AUDIO_BUILTIN(F_AudioSystem);
AUDIO_BUILTIN(F_AudioEmitterCreate);
AUDIO_BUILTIN(F_AudioEmitterFree);
// In Function_Audio.cpp this one uses the checked form: exactly three reals, or the result is -1.
AUDIO_BUILTIN(F_AudioPlaySound);
AUDIO_BUILTIN(F_AudioPlaySoundOn);
AUDIO_BUILTIN(F_AudioPlaySoundAt);
AUDIO_BUILTIN(F_AudioFalloffSetModel);
AUDIO_BUILTIN(F_AudioStopSound);
AUDIO_BUILTIN(F_AudioPauseSound);
AUDIO_BUILTIN(F_AudioResumeSound);
AUDIO_BUILTIN(F_AudioPauseAll);
AUDIO_BUILTIN(F_AudioResumeAll);
AUDIO_BUILTIN(F_AudioIsPlaying);
AUDIO_BUILTIN(F_AudioIsPaused);
AUDIO_BUILTIN(F_AudioExists);
AUDIO_BUILTIN(F_AudioMasterGain);
AUDIO_BUILTIN(F_AudioEmitterExists);
AUDIO_BUILTIN(F_AudioGetType);
AUDIO_BUILTIN(F_AudioEmitterGain);
AUDIO_BUILTIN(F_AudioEmitterPitch);
AUDIO_BUILTIN(F_AudioEmitterFalloff);
AUDIO_BUILTIN(F_AudioChannelNum);
// These six music built-ins only print a warning to WarningConsole and change nothing else.
AUDIO_BUILTIN(F_AudioPlayMusic);
AUDIO_BUILTIN(F_AudioStopMusic);
AUDIO_BUILTIN(F_AudioPauseMusic);
AUDIO_BUILTIN(F_AudioResumeMusic);
AUDIO_BUILTIN(F_AudioMusicIsPlaying);
AUDIO_BUILTIN(F_AudioMusicGain);
AUDIO_BUILTIN(F_AudioSoundGain);
AUDIO_BUILTIN(F_AudioSoundPitch);
AUDIO_BUILTIN(F_AudioStopAll);
AUDIO_BUILTIN(F_AudioSoundLength);
AUDIO_BUILTIN(F_AudioEmitterGetGain);
AUDIO_BUILTIN(F_AudioEmitterGetPitch);
// These six getters share one template and differ only in the engine getter and the component
// index (0, 1 or 2) they return.
AUDIO_BUILTIN(F_AudioEmitterGetX);
AUDIO_BUILTIN(F_AudioEmitterGetY);
AUDIO_BUILTIN(F_AudioEmitterGetZ);
AUDIO_BUILTIN(F_AudioEmitterGetVx);
AUDIO_BUILTIN(F_AudioEmitterGetVy);
AUDIO_BUILTIN(F_AudioEmitterGetVz);
AUDIO_BUILTIN(F_AudioListenerSetPosition);
AUDIO_BUILTIN(F_AudioListenerSetVelocity);
AUDIO_BUILTIN(F_AudioListenerSetOrientation);
AUDIO_BUILTIN(F_AudioListenerGetData);
AUDIO_BUILTIN(F_AudioSetMasterGain);
AUDIO_BUILTIN(F_AudioGetMasterGain);
AUDIO_BUILTIN(F_AudioSoundGetGain);
AUDIO_BUILTIN(F_AudioSoundGetPitch);
AUDIO_BUILTIN(F_AudioGetName);
AUDIO_BUILTIN(F_AudioSoundSetTrackPosition);
AUDIO_BUILTIN(F_AudioSoundGetTrackPosition);
AUDIO_BUILTIN(F_AudioGroupLoad);
AUDIO_BUILTIN(F_AudioGroupUnload);
AUDIO_BUILTIN(F_AudioGroupIsLoaded);
AUDIO_BUILTIN(F_AudioGroupLoadProgress);
AUDIO_BUILTIN(F_AudioGroupName);
AUDIO_BUILTIN(F_AudioGroupStopAll);
AUDIO_BUILTIN(F_AudioGroupSetGain);
// Needs exactly six reals, all rounded; F_AudioCreatePlayQueue below needs three.
AUDIO_BUILTIN(F_AudioCreateBufferSound);
AUDIO_BUILTIN(F_AudioFreeBufferSound);
AUDIO_BUILTIN(F_AudioCreatePlayQueue);
AUDIO_BUILTIN(F_AudioFreePlayQueue);
AUDIO_BUILTIN(F_AudioQueueSound);
AUDIO_BUILTIN(F_AudioStartRecording);
AUDIO_BUILTIN(F_AudioStopRecording);
AUDIO_BUILTIN(F_AudioGetRecorderCount);
AUDIO_BUILTIN(F_AudioGetRecorderInfo);
AUDIO_BUILTIN(F_AudioSoundGetListenerMask);
AUDIO_BUILTIN(F_AudioSoundSetListenerMask);
AUDIO_BUILTIN(F_AudioEmitterGetListenerMask);
AUDIO_BUILTIN(F_AudioEmitterSetListenerMask);
AUDIO_BUILTIN(F_AudioGetListenerMask);
AUDIO_BUILTIN(F_AudioSetListenerMask);
AUDIO_BUILTIN(F_AudioGetListenerInfo);
AUDIO_BUILTIN(F_AudioGetListenerCount);
// Each sync-group entry checks for exactly one real (two for F_AudioPlayInSyncGroup) and does
// nothing on failure.
AUDIO_BUILTIN(F_AudioCreateSyncGroup);
AUDIO_BUILTIN(F_AudioDestroySyncGroup);
AUDIO_BUILTIN(F_AudioPlayInSyncGroup);
AUDIO_BUILTIN(F_AudioStartSyncGroup);
AUDIO_BUILTIN(F_AudioPauseSyncGroup);
AUDIO_BUILTIN(F_AudioResumeSyncGroup);
AUDIO_BUILTIN(F_AudioStopSyncGroup);
AUDIO_BUILTIN(F_AudioSyncGroupGetTrackPos);
AUDIO_BUILTIN(F_AudioSyncGroupDebug);
AUDIO_BUILTIN(F_AudioSyncGroupIsPlaying);
AUDIO_BUILTIN(F_AudioCreateStream);
AUDIO_BUILTIN(F_AudioDestroyStream);
AUDIO_BUILTIN(F_AudioDebug);
