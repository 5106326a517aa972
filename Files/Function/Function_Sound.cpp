/*
 * Built-ins for the older sound layer, the CD-audio back end and MCI_command, plus the one table
 * that registers them together with the audio_* built-ins. Every sound_* built-in first asks
 * LayerOff, so nothing happens while that layer is not in use. It then resolves the first argument
 * to a sound through Sound_Data and calls the legacy back end or the sound's own handle. Arguments
 * are read through Real and Round, which give 0 for a missing position instead of reading past
 * argc. Registration walks kSoundFunctions from top to bottom, so the table's row order is the
 * order in which the names are registered.
 */
#include "Function/Function_Sound.h"

#include <cstdarg>

#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Function/Function_Audio.h"
#include "Sound/CD_Audio.h"
#include "Sound/SoundHardware.h"
#include "Sound/Sound_Backend.h"
#include "Sound/Sound_Main.h"

int Function_CheckArguments(int argc, const VMValue* args, int expected, ...)
{
    // The count is checked before any kind is read, so args is never indexed past expected. A
    // count mismatch makes one report and returns without starting the va_list.
    if (argc != expected) {
        ReportRuntimeError("Illegal argument count", false);
        return 0;
    }
    va_list kinds;
    va_start(kinds, expected);
    int ok = 1;
    for (int i = 0; i < expected; ++i) {
        // Each kind is read back as an int, so callers must pass the kinds as int-sized values. A
        // u32 that does not fit in an int reads back changed after the cast.
        u32 kind = (u32)va_arg(kinds, int);
        if (args[i].kind != kind) {
            ReportRuntimeError("Illegal argument type", false);
            ok = 0;
            // The loop stops at the first mismatch, which keeps it to at most one report. va_end
            // below still runs on that path.
            break;
        }
    }
    va_end(kinds);
    return ok;
}

namespace {

// Every built-in has the registry's five-parameter signature. Many of the bodies here ignore some
// or all of those parameters, so each one is marked maybe_unused.
#define SOUND_BUILTIN(name)                                                                             \
    void name([[maybe_unused]] VMValue* result, [[maybe_unused]] CInstance* self,                         \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] VMValue* args)

// Arguments are taken as reals without a check of their kind: integers
// converted, anything else 0. Indices and times are rounded to the nearest
// integer, halves to even.
double Real(const VMValue* args, int argc, int i)
{
    // A position past the supplied count reads as 0, never past args. For example, sound_fade
    // called with only two arguments gets a fade time of 0.
    if (i >= argc) return 0.0;
    const VMValue& v = args[i];
    switch (v.Kind()) {
    case VALUE_REAL: return v.real;
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return (double)v.v64;
    default: return 0.0;
    }
}

// Indices and times all come through here as 32-bit integers.
int Round(const VMValue* args, int argc, int i)
{
    return Math_RoundToInt32(Real(args, argc, i));
}

// The older layer's built-ins do nothing while sound is disabled or the
// audio engine plays the game's sounds.
bool LayerOff()
{
    // Every sound_* built-in except sound_3d velocity, distance and cone checks this first.
    return !Sound_OlderLayerOn();
}

// The sound of the first argument; null after reporting "Sound does not
// exist." when there is none.
CSound* Lookup(const VMValue* args, int argc)
{
    // The index is rounded before the lookup, so 2.4 selects sound 2.
    CSound* sound = Sound_Data(Round(args, argc, 0));
    if (sound == nullptr) ReportRuntimeError("Sound does not exist.", false);
    return sound;
}

// The sound of the first argument unless the layer is off.
CSound* Target(const VMValue* args, int argc)
{
    // When the layer is off this returns null without a report, so the caller silently does
    // nothing. The report comes only from Lookup.
    return LayerOff() ? nullptr : Lookup(args, argc);
}

void Play(const VMValue* args, int argc, bool loop)
{
    // A false return from play is reported as a missing sound. The loop flag is the only thing
    // that differs between sound_play and sound_loop.
    if (!LayerOff() && !g_SoundOlderLayer.play(Round(args, argc, 0), loop))
        ReportRuntimeError("Sound does not exist.", false);
}

SOUND_BUILTIN(F_SoundPlay)
{
    Play(args, argc, false);
}

SOUND_BUILTIN(F_SoundLoop)
{
    Play(args, argc, true);
}

SOUND_BUILTIN(F_SoundStop)
{
    // This has the same shape as Play. A false return from stop is reported as a missing sound.
    if (!LayerOff() && !g_SoundOlderLayer.stop(Round(args, argc, 0))) ReportRuntimeError("Sound does not exist.", false);
}

SOUND_BUILTIN(F_SoundStopAll)
{
    // This does nothing while the layer is off. Otherwise it stops every legacy sound, and it
    // takes no arguments.
    if (!LayerOff()) Sound_StopAllLegacy();
}

SOUND_BUILTIN(F_SoundIsplaying)
{
    // When the layer is off or the sound is missing, this returns without a report and leaves
    // result as the caller passed it.
    if (LayerOff()) return;
    CSound* sound = Sound_Data(Round(args, argc, 0));
    if (sound == nullptr) return;
    // The legacy query needs both the sound's file name and its handle. A true answer becomes 1,
    // anything else 0.
    Value_SetReal(result, Sound_IsPlayingLegacy(sound->fileName, sound->GetHandle()) ? 1 : 0);
}

SOUND_BUILTIN(F_SoundVolume)
{
    CSound* sound = Target(args, argc);
    if (sound == nullptr) return;
    // The new volume is stored on the sound before it is sent to the back end, so later reads of
    // sound->volume see it. sound_fade below does not store its volume this way.
    sound->volume = Real(args, argc, 1);
    Sound_SetVolumeLegacy(sound->GetHandle(), 1, sound->volume);
}

SOUND_BUILTIN(F_SoundFade)
{
    CSound* sound = Target(args, argc);
    if (sound == nullptr) return;
    // The fade time is argument 2, rounded, and the target volume is argument 1. Both go in the
    // same parameter positions that sound_volume fills with 1 and the volume.
    Sound_SetVolumeLegacy(sound->GetHandle(), Round(args, argc, 2), Real(args, argc, 1));
}

// Built-ins whose effect this platform lacks: they look the sound up and
// prepare it, nothing else.
SOUND_BUILTIN(F_SoundHandleOnly)
{
    // GetHandle is called only for its effect on the sound. Its return value is discarded and
    // result is left untouched.
    if (CSound* sound = Target(args, argc)) sound->GetHandle();
}

// The same without the test of the layer.
SOUND_BUILTIN(F_SoundHandleAlways)
{
    // This matches F_SoundHandleOnly except that it uses Lookup, so it still acts and reports
    // while the layer is off.
    if (CSound* sound = Lookup(args, argc)) sound->GetHandle();
}

// All arguments are ignored and result is left as the caller passed it.
SOUND_BUILTIN(F_SoundNothing) {}

SOUND_BUILTIN(F_SoundGlobalVolume)
{
    // The master volume is narrowed to float. It is skipped without a report when there is no
    // hardware object.
    if (!LayerOff() && g_Sound.hardware != nullptr) g_Sound.hardware->SetMasterVolume((float)Real(args, argc, 0));
}

// These aliases let each table row name its own built-in while several rows share one
// implementation. Renaming an alias changes only the table.
#define F_SoundPan F_SoundHandleOnly
#define F_SoundBackgroundTempo F_SoundNothing
#define F_SoundSetSearchDirectory F_SoundNothing
#define F_SoundEffectSet F_SoundHandleOnly
#define F_SoundEffectChorus F_SoundHandleOnly
#define F_SoundEffectCompressor F_SoundHandleOnly
#define F_SoundEffectEcho F_SoundHandleOnly
#define F_SoundEffectFlanger F_SoundHandleOnly
#define F_SoundEffectGargle F_SoundHandleOnly
#define F_SoundEffectEqualizer F_SoundHandleOnly
#define F_SoundEffectReverb F_SoundHandleOnly
#define F_Sound3DSetSoundPosition F_SoundHandleOnly
// Velocity, distance and cone map to the variant that skips the layer test, while position maps to
// the one that keeps it.
#define F_Sound3DSetSoundVelocity F_SoundHandleAlways
#define F_Sound3DSetSoundDistance F_SoundHandleAlways
#define F_Sound3DSetSoundCone F_SoundHandleAlways

// ---- CD audio ----

template <int (*Query)()>
SOUND_BUILTIN(F_CDQuery)
{
    // Each template instance is a separate built-in bound to one CD query. The int answer is
    // stored as a real.
    Value_SetReal(result, Query());
}

// Each command built-in runs its CD command, ignores every argument and leaves result untouched.
template <void (*Command)()>
SOUND_BUILTIN(F_CDCommand)
{
    Command();
}

SOUND_BUILTIN(F_CDTrackLength)
{
    // The track number is rounded before the query.
    Value_SetReal(result, CD_TrackLength(Round(args, argc, 0)));
}

SOUND_BUILTIN(F_CDPlay)
{
    // Arguments 0 and 1 are rounded and passed on in that order.
    CD_Play(Round(args, argc, 0), Round(args, argc, 1));
}

SOUND_BUILTIN(F_CDSetPosition)
{
    CD_SetPosition(Round(args, argc, 0));
}

SOUND_BUILTIN(F_CDSetTrackPosition)
{
    CD_SetTrackPosition(Round(args, argc, 0));
}

// Each alias selects a template instance, so every cd_* query or command row in the table gets its
// own function.
#define F_CDInit F_CDCommand<CD_Init>
#define F_CDPresent F_CDQuery<CD_Present>
#define F_CDNumber F_CDQuery<CD_Number>
#define F_CDPlaying F_CDQuery<CD_Playing>
#define F_CDPaused F_CDQuery<CD_Paused>
#define F_CDTrack F_CDQuery<CD_Track>
#define F_CDLength F_CDQuery<CD_Length>
#define F_CDPosition F_CDQuery<CD_Position>
#define F_CDTrackPosition F_CDQuery<CD_TrackPosition>
#define F_CDStop F_CDCommand<CD_Stop>
#define F_CDPause F_CDCommand<CD_Pause>
#define F_CDResume F_CDCommand<CD_Resume>
#define F_CDOpenDoor F_CDCommand<CD_OpenDoor>
#define F_CDCloseDoor F_CDCommand<CD_CloseDoor>

SOUND_BUILTIN(F_MCICommand)
{
    // Whatever result held is released before it is overwritten. The built-in ignores its argument
    // and always answers with an empty string.
    Value_Free(result);
    result->str = MEM_STRDUP("");
    // The flags are cleared so that no flag left from the earlier value stays on the new string.
    result->flags = 0;
    result->kind = VALUE_STRING;
}

// The group in registration order: name, function, argument count, flag.
const SoundFunctionEntry kSoundFunctions[] = {
    {"sound_play", F_SoundPlay, 1, false},
    {"sound_loop", F_SoundLoop, 1, false},
    {"sound_stop", F_SoundStop, 1, false},
    {"sound_stop_all", F_SoundStopAll, 0, false},
    {"sound_isplaying", F_SoundIsplaying, 1, false},
    {"sound_volume", F_SoundVolume, 2, false},
    {"sound_fade", F_SoundFade, 3, false},
    {"sound_pan", F_SoundPan, 2, false},
    {"sound_background_tempo", F_SoundBackgroundTempo, 1, false},
    {"sound_global_volume", F_SoundGlobalVolume, 1, false},
    {"sound_set_search_directory", F_SoundSetSearchDirectory, 1, false},
    {"sound_effect_set", F_SoundEffectSet, 2, true},
    {"sound_effect_chorus", F_SoundEffectChorus, 8, true},
    {"sound_effect_compressor", F_SoundEffectCompressor, 7, true},
    {"sound_effect_echo", F_SoundEffectEcho, 6, true},
    {"sound_effect_flanger", F_SoundEffectFlanger, 8, true},
    {"sound_effect_gargle", F_SoundEffectGargle, 3, true},
    {"sound_effect_equalizer", F_SoundEffectEqualizer, 4, true},
    {"sound_effect_reverb", F_SoundEffectReverb, 5, true},
    {"sound_3d_set_sound_position", F_Sound3DSetSoundPosition, 4, true},
    {"sound_3d_set_sound_velocity", F_Sound3DSetSoundVelocity, 4, true},
    {"sound_3d_set_sound_distance", F_Sound3DSetSoundDistance, 3, true},
    {"sound_3d_set_sound_cone", F_Sound3DSetSoundCone, 7, true},
    {"cd_init", F_CDInit, 0, true},
    {"cd_present", F_CDPresent, 0, true},
    {"cd_number", F_CDNumber, 0, true},
    {"cd_playing", F_CDPlaying, 0, true},
    {"cd_paused", F_CDPaused, 0, true},
    {"cd_track", F_CDTrack, 0, true},
    {"cd_length", F_CDLength, 0, true},
    {"cd_track_length", F_CDTrackLength, 1, true},
    {"cd_position", F_CDPosition, 0, true},
    {"cd_track_position", F_CDTrackPosition, 0, true},
    {"cd_play", F_CDPlay, 2, true},
    {"cd_stop", F_CDStop, 0, true},
    {"cd_pause", F_CDPause, 0, true},
    {"cd_resume", F_CDResume, 0, true},
    {"cd_set_position", F_CDSetPosition, 1, true},
    {"cd_set_track_position", F_CDSetTrackPosition, 1, true},
    {"cd_open_door", F_CDOpenDoor, 0, true},
    {"cd_close_door", F_CDCloseDoor, 0, true},
    {"MCI_command", F_MCICommand, 1, true},
    {"audio_listener_position", F_AudioListenerPosition, 3, true},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3, true},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6, true},
    {"audio_emitter_position", F_AudioEmitterPosition, 4, true},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4, true},
    {"audio_system", F_AudioSystem, 0, true},
    {"audio_emitter_create", F_AudioEmitterCreate, 0, true},
    {"audio_emitter_free", F_AudioEmitterFree, 1, true},
    {"audio_play_sound", F_AudioPlaySound, 3, true},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4, true},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9, true},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1, true},
    {"audio_stop_sound", F_AudioStopSound, 1, true},
    {"audio_pause_sound", F_AudioPauseSound, 1, true},
    {"audio_resume_sound", F_AudioResumeSound, 1, true},
    {"audio_pause_all", F_AudioPauseAll, 0, true},
    {"audio_resume_all", F_AudioResumeAll, 0, true},
    {"audio_is_playing", F_AudioIsPlaying, 1, true},
    {"audio_is_paused", F_AudioIsPaused, 1, true},
    {"audio_exists", F_AudioExists, 1, true},
    {"audio_master_gain", F_AudioMasterGain, 1, true},
    {"audio_emitter_exists", F_AudioEmitterExists, 1, true},
    {"audio_get_type", F_AudioGetType, 1, true},
    {"audio_emitter_gain", F_AudioEmitterGain, 2, true},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2, true},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4, true},
    {"audio_channel_num", F_AudioChannelNum, 1, true},
    {"audio_play_music", F_AudioPlayMusic, 2, false},
    {"audio_stop_music", F_AudioStopMusic, 0, true},
    {"audio_pause_music", F_AudioPauseMusic, 0, true},
    {"audio_resume_music", F_AudioResumeMusic, 0, true},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0, true},
    {"audio_music_gain", F_AudioMusicGain, 2, true},
    {"audio_sound_gain", F_AudioSoundGain, 3, true},
    {"audio_sound_pitch", F_AudioSoundPitch, 2, true},
    {"audio_stop_all", F_AudioStopAll, 0, true},
    {"audio_sound_length", F_AudioSoundLength, 1, true},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1, true},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1, true},
    {"audio_emitter_get_x", F_AudioEmitterGetX, 1, true},
    {"audio_emitter_get_y", F_AudioEmitterGetY, 1, true},
    {"audio_emitter_get_z", F_AudioEmitterGetZ, 1, true},
    {"audio_emitter_get_vx", F_AudioEmitterGetVx, 1, true},
    {"audio_emitter_get_vy", F_AudioEmitterGetVy, 1, true},
    {"audio_emitter_get_vz", F_AudioEmitterGetVz, 1, true},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4, true},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4, true},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7, true},
    {"audio_listener_get_data", F_AudioListenerGetData, 1, true},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2, true},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1, true},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1, true},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1, true},
    {"audio_get_name", F_AudioGetName, 1, true},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2, true},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1, true},
    {"audio_group_load", F_AudioGroupLoad, 1, false},
    {"audio_group_unload", F_AudioGroupUnload, 1, false},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1, false},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1, false},
    {"audio_group_name", F_AudioGroupName, 1, false},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1, false},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3, false},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6, false},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1, false},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3, false},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 1, false},
    {"audio_queue_sound", F_AudioQueueSound, 4, false},
    {"audio_start_recording", F_AudioStartRecording, 1, false},
    {"audio_stop_recording", F_AudioStopRecording, 1, false},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0, false},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1, false},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1, true},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2, true},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1, true},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2, true},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0, true},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1, true},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1, true},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0, true},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1, false},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1, false},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 2, false},
    {"audio_start_sync_group", F_AudioStartSyncGroup, 1, false},
    {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1, false},
    {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1, false},
    {"audio_stop_sync_group", F_AudioStopSyncGroup, 1, false},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1, false},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1, false},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1, false},
    {"audio_create_stream", F_AudioCreateStream, 1, false},
    {"audio_destroy_stream", F_AudioDestroyStream, 1, false},
    {"audio_debug", F_AudioDebug, 1, false},
};

}  // namespace

// The count is derived from the array's size, so it follows the table as rows are added or
// removed. count must point to writable storage.
const SoundFunctionEntry* SoundFunctions_Table(int* count)
{
    *count = (int)(sizeof kSoundFunctions / sizeof kSoundFunctions[0]);
    return kSoundFunctions;
}

void InitSoundFunctions()
{
    // Every row is registered in table order with its name, function, argument count and flag
    // exactly as listed.
    for (const SoundFunctionEntry& e : kSoundFunctions) Builtin_Register(e.name, e.function, e.argCount, e.flag);
}
