// The audio_* built-ins: each reads its arguments, calls one operation of the
// audio engine (Sound/Audio_Main.h, Audio_Group.h, Audio_Stream.h) and
// stores its result. The engine decides what happens with the engine off or
// sound disabled.
//
// Arguments are read three ways:
//  - plain: a number as the maths built-ins take it (a real as it is,
//    integers converted, another kind reported); ids, indices, counts, flags
//    and milliseconds are rounded to the nearest integer, halves to even;
//  - checked: Function_CheckArguments first (exact count, every argument a
//    real, or a string where named); on failure the preset result stays;
//  - typed: Arg_GetInt32 and Arg_GetString, which report a wrong kind.
#include "Function/Function_Audio.h"

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Function/Function_MathArgs.h"
#include "Function/Function_Sound.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Stream.h"

namespace {

// Gives every built-in the parameter list the VM calls with, matching AUDIO_BUILTIN in the header
// so each definition fits its declaration; [[maybe_unused]] lets bodies that ignore some
// parameters, such as the getters that read no arguments, compile without warnings.
#define AUDIO_FN(name)                                                                                       \
    void name([[maybe_unused]] VMValue* result, [[maybe_unused]] CInstance* self,                             \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] VMValue* args)

// ---- Readers ----

double Real(const VMValue* args, int argc, int i)
{
    // A missing argument reads as 0.0 and args is never indexed at or past argc, so a short call
    // still reaches the engine; for example F_AudioListenerPosition called with only 5 passes (0,
    // 5, 0, 0).
    return i < argc ? MathArg_Real(args, i) : 0.0;
}

int Int(const VMValue* args, int argc, int i)
{
    // Rounds whatever Real returns, so a missing argument becomes id 0; for example 2.5 gives 2,
    // 3.5 gives 4 and 2.4 gives 2.
    return Math_RoundToInt32(Real(args, argc, i));
}

int Typed(const VMValue* args, int argc, int i)
{
    // A missing argument gives 0 without calling Arg_GetInt32; a present one goes through
    // Arg_GetInt32, which is the step that can report a wrong kind, unlike Int, which converts
    // silently.
    return i < argc ? Arg_GetInt32(args, i) : 0;
}

// The checked form: every one of count arguments a real.
bool Reals(const VMValue* args, int argc, int count)
{
    // Function_CheckArguments takes one kind per argument, so each count needs its own call
    // listing that many VALUE_REAL kinds; the built-ins here ask only for 1, 2, 3, 4 or 6, and any
    // other count returns false, so the caller keeps its preset result.
    switch (count) {
    case 1: return Function_CheckArguments(argc, args, 1, VALUE_REAL) != 0;
    case 2: return Function_CheckArguments(argc, args, 2, VALUE_REAL, VALUE_REAL) != 0;
    case 3: return Function_CheckArguments(argc, args, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL) != 0;
    case 4: return Function_CheckArguments(argc, args, 4, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL) != 0;
    case 6:
        return Function_CheckArguments(argc, args, 6, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL,
                                       VALUE_REAL) != 0;
    default: return false;
    }
}

// Reads args[i].real with no bound or kind test, so call it only after Reals has confirmed the
// exact count and that every argument is a real.
int CheckedInt(const VMValue* args, int i)
{
    return Math_RoundToInt32(args[i].real);
}

// ---- Results ----

void SetText(VMValue* result, const char* text)
{
    // The old contents of result are released first because the fields below overwrite them.
    Value_Free(result);
    // A non-null name goes to MEM_STRDUP and its return is stored; a null name leaves str null
    // while the value is still marked as a string, so game code gets a string kind either way.
    result->str = text != nullptr ? MEM_STRDUP(text) : nullptr;
    result->flags = 0;
    result->kind = VALUE_STRING;
}

void SetFlag(VMValue* result, bool flag)
{
    // True and false reach game code as the reals 1 and 0.
    Value_SetReal(result, flag ? 1 : 0);
}

}  // namespace

// ---- The listener ----

AUDIO_FN(F_AudioListenerPosition)
{
    // The unsuffixed listener built-ins fix the engine's first parameter at 0; the
    // F_AudioListenerSet* forms below take it from argument 0 instead, shifting every other
    // argument up by one.
    Audio_ListenerPosition(0, Real(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2));
}

AUDIO_FN(F_AudioListenerVelocity)
{
    Audio_ListenerVelocity(0, Real(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2));
}

AUDIO_FN(F_AudioListenerOrientation)
{
    // Six reals are passed in argument order; any missing one is 0.
    Audio_ListenerOrientation(0, Real(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3),
                              Real(args, argc, 4), Real(args, argc, 5));
}

AUDIO_FN(F_AudioListenerSetPosition)
{
    Audio_ListenerPosition(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3));
}

AUDIO_FN(F_AudioListenerSetVelocity)
{
    Audio_ListenerVelocity(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3));
}

AUDIO_FN(F_AudioListenerSetOrientation)
{
    Audio_ListenerOrientation(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3),
                              Real(args, argc, 4), Real(args, argc, 5), Real(args, argc, 6));
}

AUDIO_FN(F_AudioListenerGetData)
{
    // The index is rounded with Int, and the engine's answer is stored as a real.
    Value_SetReal(result, Audio_GetListenerData(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioGetListenerCount)
{
    Value_SetReal(result, Audio_GetListenerCount());
}

AUDIO_FN(F_AudioGetListenerInfo)
{
    // The typed reader is used here, so a non-number index is reported instead of being converted.
    Value_SetReal(result, Audio_GetListenerInfo(Typed(args, argc, 0)));
}

AUDIO_FN(F_AudioGetListenerMask)
{
    Value_SetReal(result, Audio_GetListenerMask());
}

AUDIO_FN(F_AudioSetListenerMask)
{
    Audio_SetListenerMask(Typed(args, argc, 0));
}

AUDIO_FN(F_AudioMasterGain)
{
    // Passes 0 as the first parameter of Audio_SetMasterGain with the gain from argument 0;
    // F_AudioSetMasterGain takes that first parameter from argument 0 and the gain from argument
    // 1.
    Audio_SetMasterGain(0, Real(args, argc, 0));
}

AUDIO_FN(F_AudioSetMasterGain)
{
    Audio_SetMasterGain(Int(args, argc, 0), Real(args, argc, 1));
}

AUDIO_FN(F_AudioGetMasterGain)
{
    Value_SetReal(result, Audio_GetMasterGain(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioFalloffSetModel)
{
    Audio_FalloffSetModel(Int(args, argc, 0));
}

// ---- Emitters ----

AUDIO_FN(F_AudioEmitterCreate)
{
    // Reads no arguments; the engine's emitter handle is returned as a real.
    Value_SetReal(result, Audio_CreateEmitter());
}

AUDIO_FN(F_AudioEmitterFree)
{
    Audio_FreeEmitter(Int(args, argc, 0));
}

AUDIO_FN(F_AudioEmitterExists)
{
    SetFlag(result, Audio_EmitterExists(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioEmitterPosition)
{
    Audio_EmitterPosition(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3));
}

AUDIO_FN(F_AudioEmitterVelocity)
{
    Audio_EmitterVelocity(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3));
}

AUDIO_FN(F_AudioEmitterGain)
{
    Audio_EmitterGain(Int(args, argc, 0), Real(args, argc, 1));
}

AUDIO_FN(F_AudioEmitterPitch)
{
    Audio_EmitterPitch(Int(args, argc, 0), Real(args, argc, 1));
}

AUDIO_FN(F_AudioEmitterFalloff)
{
    Audio_EmitterFalloff(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3));
}

AUDIO_FN(F_AudioEmitterGetGain)
{
    Value_SetReal(result, Audio_EmitterGetGain(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioEmitterGetPitch)
{
    Value_SetReal(result, Audio_EmitterGetPitch(Int(args, argc, 0)));
}

namespace {

// Get fills three floats for the emitter named by argument 0, and Which (0, 1 or 2) picks the one
// returned; Get must write all three, since values is read without being initialised.
template <void (*Get)(int, float*), int Which>
AUDIO_FN(F_AudioEmitterGet)
{
    float values[3];
    Get(Int(args, argc, 0), values);
    Value_SetReal(result, values[Which]);
}

}  // namespace

// For example F_AudioEmitterGetY uses Audio_EmitterGetPosition with Which 1 and so returns
// values[1]; the velocity getters use Audio_EmitterGetVelocity the same way.
AUDIO_FN(F_AudioEmitterGetX) { F_AudioEmitterGet<Audio_EmitterGetPosition, 0>(result, self, other, argc, args); }
AUDIO_FN(F_AudioEmitterGetY) { F_AudioEmitterGet<Audio_EmitterGetPosition, 1>(result, self, other, argc, args); }
AUDIO_FN(F_AudioEmitterGetZ) { F_AudioEmitterGet<Audio_EmitterGetPosition, 2>(result, self, other, argc, args); }
AUDIO_FN(F_AudioEmitterGetVx) { F_AudioEmitterGet<Audio_EmitterGetVelocity, 0>(result, self, other, argc, args); }
AUDIO_FN(F_AudioEmitterGetVy) { F_AudioEmitterGet<Audio_EmitterGetVelocity, 1>(result, self, other, argc, args); }
AUDIO_FN(F_AudioEmitterGetVz) { F_AudioEmitterGet<Audio_EmitterGetVelocity, 2>(result, self, other, argc, args); }

AUDIO_FN(F_AudioEmitterGetListenerMask)
{
    Value_SetReal(result, Audio_EmitterGetListenerMask(Typed(args, argc, 0)));
}

AUDIO_FN(F_AudioEmitterSetListenerMask)
{
    // Reading argument 0 into a local first fixes the order of the two Typed calls and any reports
    // they make, which C++ leaves unspecified for the arguments of a single call.
    int emitter = Typed(args, argc, 0);
    Audio_EmitterSetListenerMask(emitter, Typed(args, argc, 1));
}

// ---- Playing, control and queries ----

AUDIO_FN(F_AudioPlaySound)
{
    // The -1 is set before the check, so any failed check returns -1; arguments 0 and 2 are
    // rounded but argument 1 stays a real, e.g. (3, 10.6, 1.5) calls (3, 10.6, 2).
    Value_SetReal(result, -1);
    if (!Reals(args, argc, 3)) return;
    Value_SetReal(result, Audio_PlaySimpleSound(CheckedInt(args, 0), args[1].real, CheckedInt(args, 2)));
}

AUDIO_FN(F_AudioPlaySoundOn)
{
    // Arguments 0 to 2 are rounded and argument 3 stays a real; missing ones are 0.
    Value_SetReal(result, Audio_PlaySound(Int(args, argc, 0), Int(args, argc, 1), Int(args, argc, 2),
                                          Real(args, argc, 3)));
}

AUDIO_FN(F_AudioPlaySoundAt)
{
    // Of the nine arguments, only 0 and 7 are rounded; the rest pass as reals, and missing ones
    // are 0.
    Value_SetReal(result, Audio_PlaySoundAt(Int(args, argc, 0), Real(args, argc, 1), Real(args, argc, 2),
                                            Real(args, argc, 3), Real(args, argc, 4), Real(args, argc, 5),
                                            Real(args, argc, 6), Int(args, argc, 7), Real(args, argc, 8)));
}

AUDIO_FN(F_AudioStopSound)
{
    Audio_StopSound(Int(args, argc, 0));
}

AUDIO_FN(F_AudioPauseSound)
{
    Audio_PauseSound(Int(args, argc, 0));
}

AUDIO_FN(F_AudioResumeSound)
{
    Audio_ResumeSound(Int(args, argc, 0));
}

AUDIO_FN(F_AudioPauseAll)
{
    Audio_PauseAll();
}

AUDIO_FN(F_AudioResumeAll)
{
    Audio_ResumeAll();
}

AUDIO_FN(F_AudioStopAll)
{
    // Takes no arguments and always passes false to Audio_StopAll.
    Audio_StopAll(false);
}

AUDIO_FN(F_AudioIsPlaying)
{
    SetFlag(result, Audio_IsPlaying(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioIsPaused)
{
    SetFlag(result, Audio_IsPaused(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioExists)
{
    SetFlag(result, Audio_Exists(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioGetType)
{
    Value_SetReal(result, Audio_GetType(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioGetName)
{
    // Goes through SetText, so a null name from the engine yields a string value, not a real.
    SetText(result, Audio_GetName(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioSystem)
{
    SetFlag(result, Audio_IsAvailable());
}

AUDIO_FN(F_AudioChannelNum)
{
    Audio_SetChannelCount(Int(args, argc, 0));
}

AUDIO_FN(F_AudioSoundSetTrackPosition)
{
    Audio_SetTrackPos(Int(args, argc, 0), Real(args, argc, 1));
}

AUDIO_FN(F_AudioSoundGetTrackPosition)
{
    Value_SetReal(result, Audio_GetTrackPos(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioSoundGetListenerMask)
{
    Value_SetReal(result, Audio_SoundGetListenerMask(Typed(args, argc, 0)));
}

AUDIO_FN(F_AudioSoundSetListenerMask)
{
    // Local first for the same reason as in F_AudioEmitterSetListenerMask: argument 0 is read and
    // reported before argument 1.
    int instance = Typed(args, argc, 0);
    Audio_SoundSetListenerMask(instance, Typed(args, argc, 1));
}

// ---- Gain, pitch and length ----

AUDIO_FN(F_AudioSoundGain)
{
    // The gain is narrowed to float before the call, and the third argument is rounded.
    Audio_SoundGain(Int(args, argc, 0), (float)Real(args, argc, 1), Int(args, argc, 2));
}

AUDIO_FN(F_AudioSoundPitch)
{
    Audio_SoundPitch(Int(args, argc, 0), Real(args, argc, 1));
}

AUDIO_FN(F_AudioSoundGetGain)
{
    Value_SetReal(result, Audio_SoundGetGain(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioSoundGetPitch)
{
    Value_SetReal(result, Audio_SoundGetPitch(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioSoundLength)
{
    Value_SetReal(result, Audio_SoundLength(Int(args, argc, 0)));
}

// ---- Audio groups ----

AUDIO_FN(F_AudioGroupLoad)
{
    SetFlag(result, AudioGroup_StartLoad(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioGroupUnload)
{
    SetFlag(result, AudioGroup_Unload(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioGroupIsLoaded)
{
    SetFlag(result, AudioGroup_IsLoaded(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioGroupLoadProgress)
{
    Value_SetReal(result, AudioGroup_LoadProgress(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioGroupName)
{
    SetText(result, AudioGroup_GetName(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioGroupStopAll)
{
    AudioGroup_StopAll(Int(args, argc, 0));
}

AUDIO_FN(F_AudioGroupSetGain)
{
    // No result is set here, so a failed check returns without calling AudioGroup_SetGain and the
    // result stays as preset; the gain is narrowed to float.
    if (!Reals(args, argc, 3)) return;
    AudioGroup_SetGain(CheckedInt(args, 0), (float)args[1].real, CheckedInt(args, 2));
}

// ---- Buffer sounds, play queues, recording and streams ----

AUDIO_FN(F_AudioCreateBufferSound)
{
    // Every one of the six arguments must be a real and is rounded; any failure returns -1.
    Value_SetReal(result, -1);
    if (!Reals(args, argc, 6)) return;
    Value_SetReal(result, Audio_CreateBufferSound(CheckedInt(args, 0), CheckedInt(args, 1), CheckedInt(args, 2),
                                                  CheckedInt(args, 3), CheckedInt(args, 4), CheckedInt(args, 5)));
}

AUDIO_FN(F_AudioFreeBufferSound)
{
    SetFlag(result, Audio_FreeBufferSound(Int(args, argc, 0)));
}

AUDIO_FN(F_AudioCreatePlayQueue)
{
    Value_SetReal(result, -1);
    if (!Reals(args, argc, 3)) return;
    Value_SetReal(result, Audio_CreatePlayQueue(CheckedInt(args, 0), CheckedInt(args, 1), CheckedInt(args, 2)));
}

AUDIO_FN(F_AudioFreePlayQueue)
{
    if (Reals(args, argc, 1)) SetFlag(result, Audio_FreePlayQueue(CheckedInt(args, 0)));
}

AUDIO_FN(F_AudioQueueSound)
{
    if (!Reals(args, argc, 4)) return;
    // No -1 is preset here, unlike the create calls, so a failed check leaves the result as it
    // came in.
    Value_SetReal(result, Audio_QueueSound(CheckedInt(args, 0), CheckedInt(args, 1), CheckedInt(args, 2),
                                           CheckedInt(args, 3)));
}

AUDIO_FN(F_AudioStartRecording)
{
    if (Reals(args, argc, 1)) Value_SetReal(result, Audio_StartRecording(CheckedInt(args, 0)));
}

AUDIO_FN(F_AudioStopRecording)
{
    if (Reals(args, argc, 1)) Value_SetReal(result, Audio_StopRecording(CheckedInt(args, 0)));
}

AUDIO_FN(F_AudioGetRecorderCount)
{
    Value_SetReal(result, Audio_GetRecorderCount());
}

AUDIO_FN(F_AudioGetRecorderInfo)
{
    if (Reals(args, argc, 1)) Value_SetReal(result, Audio_GetRecorderInfo(CheckedInt(args, 0)));
}

AUDIO_FN(F_AudioCreateStream)
{
    // The one check here that asks for a string: exactly one argument, and it must be a string,
    // before Arg_GetString reads it.
    if (!Function_CheckArguments(argc, args, 1, VALUE_STRING)) return;
    Value_SetReal(result, Audio_CreateStream(Arg_GetString(args, 0)));
}

AUDIO_FN(F_AudioDestroyStream)
{
    // The check demands a real, but the value is read with Arg_GetInt32, not CheckedInt, so its
    // conversion applies instead of round-to-nearest.
    if (Reals(args, argc, 1)) Value_SetReal(result, Audio_DestroyStream(Arg_GetInt32(args, 0)));
}

// ---- Sync groups and debug views ----

AUDIO_FN(F_AudioCreateSyncGroup)
{
    // The argument is rounded and then compared with 0, so 0.4 and 0.5 give false while 0.6 gives
    // true.
    if (Reals(args, argc, 1)) Value_SetReal(result, Audio_CreateSyncGroup(CheckedInt(args, 0) != 0));
}

AUDIO_FN(F_AudioDestroySyncGroup)
{
    if (Reals(args, argc, 1)) Audio_DestroySyncGroup(CheckedInt(args, 0));
}

AUDIO_FN(F_AudioPlayInSyncGroup)
{
    if (Reals(args, argc, 2)) Value_SetReal(result, Audio_PlayInSyncGroup(CheckedInt(args, 0), CheckedInt(args, 1)));
}

AUDIO_FN(F_AudioStartSyncGroup)
{
    if (Reals(args, argc, 1)) Audio_StartSyncGroup(CheckedInt(args, 0));
}

AUDIO_FN(F_AudioStopSyncGroup)
{
    if (Reals(args, argc, 1)) Audio_StopSyncGroup(CheckedInt(args, 0));
}

AUDIO_FN(F_AudioPauseSyncGroup)
{
    if (Reals(args, argc, 1)) Audio_PauseSyncGroup(CheckedInt(args, 0));
}

AUDIO_FN(F_AudioResumeSyncGroup)
{
    if (Reals(args, argc, 1)) Audio_ResumeSyncGroup(CheckedInt(args, 0));
}

AUDIO_FN(F_AudioSyncGroupGetTrackPos)
{
    if (Reals(args, argc, 1)) Value_SetReal(result, Audio_SyncGroupGetTrackPos(CheckedInt(args, 0)));
}

AUDIO_FN(F_AudioSyncGroupIsPlaying)
{
    if (Reals(args, argc, 1)) SetFlag(result, Audio_SyncGroupIsPlaying(CheckedInt(args, 0)));
}

AUDIO_FN(F_AudioSyncGroupDebug)
{
    if (Reals(args, argc, 1)) Audio_SetSyncGroupDebug(CheckedInt(args, 0));
}

AUDIO_FN(F_AudioDebug)
{
    // The same rounding rule as F_AudioCreateSyncGroup decides on or off.
    if (Reals(args, argc, 1)) Audio_SetDebugView(CheckedInt(args, 0) != 0);
}

// ---- The music built-ins of an earlier interface ----

namespace {

// Line is the address of a namespace-scope character array, which is static storage and so can be
// a template argument; each instantiation prints its own text and leaves result untouched.
template <const char* Line>
AUDIO_FN(F_AudioDeprecated)
{
    // The text is passed as a "%s" argument rather than as the format, so it is printed as data.
    WarningConsole->Output("%s", Line);
}

constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";

}  // namespace

// Each of these six ignores its arguments and only prints its warning, so the caller's preset
// result is what game code receives.
AUDIO_FN(F_AudioPlayMusic) { F_AudioDeprecated<kPlayMusic>(result, self, other, argc, args); }
AUDIO_FN(F_AudioStopMusic) { F_AudioDeprecated<kStopMusic>(result, self, other, argc, args); }
AUDIO_FN(F_AudioPauseMusic) { F_AudioDeprecated<kPauseMusic>(result, self, other, argc, args); }
AUDIO_FN(F_AudioResumeMusic) { F_AudioDeprecated<kResumeMusic>(result, self, other, argc, args); }
AUDIO_FN(F_AudioMusicIsPlaying) { F_AudioDeprecated<kMusicIsPlaying>(result, self, other, argc, args); }
AUDIO_FN(F_AudioMusicGain) { F_AudioDeprecated<kMusicGain>(result, self, other, argc, args); }
