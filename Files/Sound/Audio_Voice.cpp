// Voices: finding one for a new sound (reuse, free, finished, new, or stolen
// by priority), starting it, the three ways of playing, the two-stage stop,
// pause and resume, and track positions.
#include <AL/al.h>

#include <climits>
#include <cmath>

#include "Base/Console.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Stream.h"
#include "Sound/SoundHardware.h"
#include "Sound/Sound_Backend.h"

namespace {

// Set on every non-positional play; those sources sit at the listener-relative origin.
constexpr float kPlainMaxDistance = 100000.0f;
// A stream channel's buffers: bytes of 16-bit samples.
constexpr int kStreamBufferBytes = 65536;

bool EngineOff()
{
    return !Audio_EngineOn();
}

// The state starts as AL_STOPPED, so a source that cannot be queried reads as stopped.
ALint SourceState(const CAudioVoice* voice)
{
    ALint state = AL_STOPPED;
    alGetSourcei(Audio_VoiceSource(voice), AL_SOURCE_STATE, &state);
    return state;
}

// Leaves the emitter's voice list first, then clears the back pointer, so neither side still names
// the other.
void Detach(CAudioVoice* voice)
{
    if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
    voice->emitter = nullptr;
}

// The voice holds nothing any more: inactive, off its emitter, its queue told,
// its source without a buffer.
void Deactivate(CAudioVoice* voice)
{
    // Resetting stopCounter and streamStopRequested lets Audio_AllocVoice and Audio_FindVoice
    // treat the voice as free and playable again.
    voice->active = false;
    voice->stopCounter = kVoicePlaying;
    voice->streamStopRequested = false;
    Detach(voice);
    // The play queue is told, with final true, while soundId still names it and before the source
    // loses its buffer.
    Audio_UpdatePlayQueue(voice, voice->soundId, true);
    alSourcei(Audio_VoiceSource(voice), AL_BUFFER, 0);
}

}  // namespace

void Audio_TakeVoice(CAudioVoice* voice, int soundId, const CAudioSound* sound, int loop, double priority)
{
    // Detaching first keeps a reused or stolen voice off the emitter of its previous play. Any
    // running fade is cancelled and the gain restarts at 1; the voice loops only for a positive
    // loop argument.
    Detach(voice);
    voice->instanceId = g_Audio.nextInstanceId;
    // After 2^31 - 400001 plays the ids start again.
    g_Audio.nextInstanceId = voice->instanceId == INT_MAX ? kAudioFirstInstanceId : voice->instanceId + 1;
    voice->soundId = soundId;
    voice->loop = loop > 0;
    voice->priority = (float)priority;
    voice->gain = 1.0f;
    voice->fadeFrames = 0;
    voice->pitch = sound->pitch;
}

namespace {

// The record of a play, or the play's failure result after its message:
// 0 for a missing sound, notLoaded for a sound whose group is not loaded.
CAudioSound* PlayableSound(int soundId, int notLoaded, int* failure)
{
    CAudioSound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        WarningConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        *failure = 0;
        return nullptr;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        WarningConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
        *failure = notLoaded;
        return nullptr;
    }
    return sound;
}

void LogPendingError(const char* format)
{
    // Reads and clears the OpenAL error flag, so a later check sees only errors raised after this
    // one.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) WarningConsole->Output(format, error);
}

void LogIfError(const char* text)
{
    if (alGetError() != AL_NO_ERROR) WarningConsole->Output("%s", text);
}

}  // namespace

// Only active voices that are not stopping are found. Once a stop begins, the instance id no
// longer reaches the voice, so later stop, pause or position calls on that id do nothing.
CAudioVoice* Audio_FindVoice(int instanceId)
{
    for (auto& v : g_Audio.voices)
        if (v->active && v->stopCounter == kVoicePlaying && v->instanceId == instanceId) return v.get();
    return nullptr;
}

// A voice's sourceIndex is its position in the voice table when it was created; an index outside
// the source table gives source 0.
u32 Audio_VoiceSource(const CAudioVoice* voice)
{
    int k = voice->sourceIndex;
    return k >= 0 && k < (int)g_Audio.sources.size() ? g_Audio.sources[(size_t)k] : 0;
}

void Audio_SetSourceGain(CAudioVoice* voice, float gain)
{
    // OpenAL recomputes a source's mix for every property set, changed or not.
    if (gain == voice->sourceGain) return;
    voice->sourceGain = gain;
    alSourcef(Audio_VoiceSource(voice), AL_GAIN, gain);
}

// ---- Finding and starting a voice -------------------------------------------------------------

CAudioVoice* Audio_AllocVoice(int soundId, float priority)
{
    // Tries, in order: a voice already playing this sound when the sound reuses its voice; the
    // first free voice, finished voice, or stream voice whose stop was requested; a new voice
    // while the table is below maxVoices; and last, a stolen voice. Returns null when nothing is
    // heard or the sound is missing.
    if (!Sound_Heard()) return nullptr;
    CAudioSound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) return nullptr;
    bool streamRequest = sound->IsStream();
    if (sound->reuseVoice)
        for (auto& v : g_Audio.voices)
            if (v->stopCounter == kVoicePlaying && v->soundId == soundId) return v.get();

    for (auto& owned : g_Audio.voices) {
        CAudioVoice* v = owned.get();
        if (Audio_IsQueueId(v->soundId)) {
            ALint queued = -1;
            alGetSourcei(Audio_VoiceSource(v), AL_BUFFERS_QUEUED, &queued);
            // A failed query counts as nothing queued, so the voice is not skipped.
            if (alGetError() != AL_NO_ERROR) queued = -1;
            // A queue voice with buffers still queued is never taken, even while inactive.
            if (queued > 0) continue;
        }
        if (!v->active) return v;
        if (!v->streamVoice) {
            ALint state = SourceState(v);
            if (state == AL_INITIAL || state == AL_STOPPED) {
                // A finished plain voice is cleared through Deactivate before it is reused.
                Deactivate(v);
                return v;
            }
        } else if (v->streamStopRequested && v->stopCounter == kVoicePlaying && streamRequest) {
            Detach(v);
            return v;
        }
    }

    if ((int)g_Audio.voices.size() < g_Audio.maxVoices) {
        auto v = std::make_unique<CAudioVoice>();
        // The new voice uses the source at its own table position.
        v->sourceIndex = (int)g_Audio.voices.size();
        v->listenerMask = g_Audio.defaultListenerMask;
        g_Audio.voices.push_back(std::move(v));
        return g_Audio.voices.back().get();
    }

    // Steal the lowest priority below the request's; a plain sound never
    // takes a stream voice.
    CAudioVoice* victim = nullptr;
    // Example: with priorities 5, 2 and 3, a request at 4 steals the voice at 2, while a request
    // at 2 finds none and returns null.
    for (auto& v : g_Audio.voices) {
        if (!streamRequest && v->streamVoice) continue;
        if (v->priority < priority && (victim == nullptr || v->priority < victim->priority)) victim = v.get();
    }
    // The victim is stopped at once and handed to the caller for the new play.
    if (victim != nullptr) Audio_StopVoice(victim, true);
    return victim;
}

bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice)
{
    // Returns false and leaves the voice as it was when nothing is heard, a plain sound has no
    // OpenAL buffer, or the stream front refuses the sound.
    if (!Sound_Heard()) return false;
    u32 source = Audio_VoiceSource(voice);
    if (sound->reuseVoice) {
        // A reused voice replays its source as it stands, keeping the buffer and looping setting
        // it already has.
        alSourcePlay(source);
    } else if (!sound->IsStream()) {
        if (sound->alBuffer <= 0) return false;
        alSourcei(source, AL_BUFFER, (ALint)sound->alBuffer);
        LogIfError("Error setting sample buffer\n");
        alSourcei(source, AL_LOOPING, voice->loop ? AL_TRUE : AL_FALSE);
        // A start position set through Audio_SetTrackPos on the sound id applies to every later
        // plain play.
        if (sound->startPosition > 0) {
            alSourcef(source, AL_SEC_OFFSET, sound->startPosition);
            Audio_CheckALError("set track position offset failed");
        }
        alSourcePlay(source);
    } else {
        if (sound->streamed) Audio_ResolveStreamFile(sound);
        // A stream voice is handed to the stream front by source index and sync group, and it also
        // starts at the sound's start position.
        if (COggAudio::PlaySound(voice->sourceIndex, sound, voice->loop, voice->syncGroup, sound->startPosition) == -1)
            return false;
    }
    // Cleared here so that a reused stream voice whose stop was requested counts as playing again.
    voice->streamStopRequested = false;
    voice->streamVoice = sound->IsStream();
    voice->active = true;
    return true;
}

// ---- Playing -----------------------------------------------------------------------------------

void Audio_SetPlainSource(CAudioVoice* voice, const CAudioSound* sound)
{
    // Plays the sound at the listener: the source is listener-relative at the origin with no
    // velocity, so position never attenuates it, and the default listener mask is restored.
    voice->listenerMask = g_Audio.defaultListenerMask;
    u32 source = Audio_VoiceSource(voice);
    alSourcef(source, AL_MAX_DISTANCE, kPlainMaxDistance);
    Audio_SetSourceGain(voice, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
}

int Audio_PlaySimpleSound(int soundId, double priority, int loop)
{
    // Returns -1 both for a missing sound and for an unloaded group; on success it returns the new
    // instance id.
    if (EngineOff()) return -1;
    int failure = -1;
    CAudioSound* sound = PlayableSound(soundId, -1, &failure);
    if (sound == nullptr) return failure;
    CAudioVoice* voice = Audio_AllocVoice(soundId, (float)priority);
    if (voice == nullptr) return -1;
    // A play queue that is already playing on the chosen voice is not started again.
    if (Audio_IsQueueId(soundId)) {
        ALint state = AL_STOPPED;
        alGetSourcei(Audio_VoiceSource(voice), AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) return -1;
    }
    // Clears any earlier OpenAL error, so the report after the start belongs to this play.
    LogPendingError("Error before playing sample %d\n");
    Audio_TakeVoice(voice, soundId, sound, loop, priority);
    Audio_SetPlainSource(voice, sound);
    Audio_StartVoice(sound, voice);
    LogPendingError("Error playing simple sound %d\n");
    return voice->instanceId;
}

int Audio_PlaySoundAt(int soundId, double x, double y, double z, double reference, double maximum, double factor,
                      int loop, double priority)
{
    // A world-positioned play: the source is not listener-relative, and reference, maximum and
    // factor become its distance rolloff settings. Returns 0 for a missing sound or unloaded group
    // and -1 when no voice is found.
    if (EngineOff()) return -1;
    int failure = 0;
    CAudioSound* sound = PlayableSound(soundId, 0, &failure);
    if (sound == nullptr) return failure;
    CAudioVoice* voice = Audio_AllocVoice(soundId, (float)priority);
    if (voice == nullptr) return -1;
    Audio_TakeVoice(voice, soundId, sound, loop, priority);
    LogIfError("Error prior to playing sample\n");
    u32 source = Audio_VoiceSource(voice);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    Audio_SetSourceGain(voice, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    LogIfError("Error setting sample buffer\n");
    alSourcef(source, AL_MAX_DISTANCE, (float)maximum);
    LogIfError("Error playing sample\n");
    alSourcef(source, AL_REFERENCE_DISTANCE, (float)reference);
    alSourcef(source, AL_ROLLOFF_FACTOR, (float)factor);
    alSource3f(source, AL_POSITION, (float)x, (float)y, (float)z);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    LogIfError("Error updating sample position\n");
    Audio_StartVoice(sound, voice);
    return voice->instanceId;
}

int Audio_PlaySound(int emitterId, int soundId, int loop, double priority)
{
    // Plays on an emitter whose gain and pitch multiply the sound's, so a sound gain of 0.5 on an
    // emitter gain of 0.8 sets 0.4. The voice joins the emitter, so TickEmitter moves it each
    // frame.
    if (EngineOff()) return -1;
    LogPendingError("Error prior to playing sample 2 %d\n");
    if (emitterId < 0 || emitterId >= (int)g_Audio.emitters.size()) return -1;
    CAudioEmitter* emitter = g_Audio.emitters[(size_t)emitterId].get();
    if (emitter == nullptr || !emitter->active) {
        WarningConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterId);
        return -1;
    }
    int failure = 0;
    CAudioSound* sound = PlayableSound(soundId, 0, &failure);
    if (sound == nullptr) return failure;
    CAudioVoice* voice = Audio_AllocVoice(soundId, (float)priority);
    if (voice == nullptr) return -1;
    Audio_TakeVoice(voice, soundId, sound, loop, priority);
    emitter->AddVoice(voice);
    LogPendingError("Error prior to playing sample %d\n");
    u32 source = Audio_VoiceSource(voice);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_MAX_DISTANCE, emitter->falloffMaximum);
    Audio_SetSourceGain(voice, sound->gain * emitter->gain);
    alSourcef(source, AL_PITCH, sound->pitch * emitter->pitch);
    alSourcef(source, AL_REFERENCE_DISTANCE, emitter->falloffReference);
    alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
    alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
    alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
    Audio_StartVoice(sound, voice);
    LogPendingError("Error playing sample %d\n");
    return voice->instanceId;
}

// ---- Stopping ----------------------------------------------------------------------------------

void Audio_FadeStopVoice(CAudioVoice* voice)
{
    // The first stage of a stop. The voice is silenced at once rather than ramped down, and
    // Audio_Tick advances its counter to kVoiceStopping before the real stop.
    // kAudioStoppingPriority lets any request above that priority steal it.
    voice->stopCounter = kVoiceFadingOut;
    voice->gain = 0.0f;
    voice->priority = kAudioStoppingPriority;
    Audio_SetSourceGain(voice, 0.0f);
}

void Audio_StopVoice(CAudioVoice* voice, bool immediate)
{
    // A non-immediate stop only begins the two-stage stop, and only from playing. An immediate
    // stop marks the stream stop: a stream voice is left active for the stream front, while a
    // plain voice is stopped and deactivated. A queue voice gets through even while inactive.
    if (!Sound_Heard() || voice == nullptr) return;
    if (!voice->active && !Audio_IsQueueId(voice->soundId)) return;
    if (!immediate) {
        if (voice->stopCounter == kVoicePlaying) Audio_FadeStopVoice(voice);
        return;
    }
    voice->streamStopRequested = true;
    CAudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound != nullptr && sound->IsStream()) {
        COggAudio::StopSound(voice->sourceIndex);
        return;
    }
    alSourceStop(Audio_VoiceSource(voice));
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) WarningConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
    Deactivate(voice);
}

void Audio_ReleaseVoice(CAudioVoice* voice)
{
    Deactivate(voice);
}

void Audio_StopSound(int id)
{
    // An instance id stops its one voice. Any other id stops every voice of that sound or queue
    // that is not already stopping, inactive queue voices included. Every stop here is the
    // two-stage kind.
    if (EngineOff()) return;
    if (Audio_IsInstanceId(id)) {
        if (CAudioVoice* voice = Audio_FindVoice(id)) Audio_FadeStopVoice(voice);
        return;
    }
    bool queue = Audio_IsQueueId(id);
    for (auto& v : g_Audio.voices)
        if (v->soundId == id && !v->streamStopRequested && v->stopCounter == kVoicePlaying && (v->active || queue))
            Audio_FadeStopVoice(v.get());
}

void Audio_StopAll(bool immediately)
{
    if (EngineOff()) return;
    // Applies the given stop mode to each voice; Audio_StopVoice itself returns early for inactive
    // voices.
    for (auto& v : g_Audio.voices) Audio_StopVoice(v.get(), immediately);
}

void AudioGroup_StopAll(int group)
{
    // Begins the two-stage stop of each active voice that is not already stopping and whose sound
    // belongs to the group.
    if (EngineOff()) return;
    for (auto& v : g_Audio.voices) {
        if (!v->active || v->stopCounter != kVoicePlaying) continue;
        CAudioSound* sound = Audio_GetSound(v->soundId);
        if (sound != nullptr && sound->group == group) Audio_FadeStopVoice(v.get());
    }
}

// ---- Pause and resume --------------------------------------------------------------------------

namespace {

// A buffer-backed voice pauses only while playing and resumes only while
// paused; a stream voice asks its stream thread.
void PauseOrResume(CAudioVoice* voice, bool pause)
{
    if (!Sound_Heard() || voice == nullptr || !voice->active) return;
    CAudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound == nullptr) return;
    if (sound->IsStream()) {
        if (pause) COggAudio::PauseSound(voice->sourceIndex);
        else COggAudio::ResumeSound(voice->sourceIndex);
        return;
    }
    // The state check stops a resume from restarting a stopped source, which alSourcePlay would
    // play from the beginning.
    if (SourceState(voice) != (pause ? AL_PLAYING : AL_PAUSED)) return;
    if (pause) alSourcePause(Audio_VoiceSource(voice));
    else alSourcePlay(Audio_VoiceSource(voice));
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        WarningConsole->Output(pause ? "Error pausing sound %d error code %d\n"
                                     : "Error resuming sound %d error code %d\n",
                               voice->soundId, error);
}

}  // namespace

void Audio_PauseVoice(CAudioVoice* voice)
{
    PauseOrResume(voice, true);
}

void Audio_ResumeVoice(CAudioVoice* voice)
{
    PauseOrResume(voice, false);
}

namespace {

template <void (*Operation)(CAudioVoice*)>
void ForSound(int id)
{
    // Applies the operation to the one voice of an instance id, possibly null, or to every voice
    // of a sound id. PauseOrResume ignores null and inactive voices.
    if (EngineOff()) return;
    if (Audio_IsInstanceId(id)) {
        Operation(Audio_FindVoice(id));
        return;
    }
    for (auto& v : g_Audio.voices)
        if (v->soundId == id) Operation(v.get());
}

}  // namespace

void Audio_PauseSound(int id)
{
    ForSound<Audio_PauseVoice>(id);
}

void Audio_ResumeSound(int id)
{
    ForSound<Audio_ResumeVoice>(id);
}

void Audio_PauseAll()
{
    // There is no engine check here; PauseOrResume returns when nothing is heard.
    for (auto& v : g_Audio.voices)
        if (v->active) Audio_PauseVoice(v.get());
}

void Audio_ResumeAll()
{
    for (auto& v : g_Audio.voices)
        if (v->active) Audio_ResumeVoice(v.get());
}

// ---- Queries -----------------------------------------------------------------------------------

bool Audio_VoiceIsLive(const CAudioVoice* voice)
{
    // An active stream voice counts as live whatever its source state; a plain voice counts only
    // while its source is playing or paused.
    if (voice == nullptr || !voice->active) return false;
    if (voice->streamVoice) return true;
    ALint state = SourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_IsPlaying(int id)
{
    if (EngineOff()) return false;
    if (Audio_IsInstanceId(id)) return Audio_VoiceIsLive(Audio_FindVoice(id));
    for (auto& v : g_Audio.voices)
        if (v->soundId == id && Audio_VoiceIsLive(v.get())) return true;
    return false;
}

bool Audio_IsPaused(int id)
{
    if (EngineOff()) return false;
    if (Audio_IsInstanceId(id)) {
        CAudioVoice* voice = Audio_FindVoice(id);
        // A stream voice is also judged by its source state here.
        return voice != nullptr && SourceState(voice) == AL_PAUSED;
    }
    for (auto& v : g_Audio.voices)
        if (v->active && v->soundId == id && SourceState(v.get()) == AL_PAUSED) return true;
    return false;
}

// ---- Track positions ---------------------------------------------------------------------------

void Audio_SetTrackPos(int id, double seconds)
{
    // Negative seconds become 0. A sound id sets the start position of later plays, and only when
    // it lies before the sound's length. An instance id seeks its stream, or moves a live plain
    // source immediately.
    if (seconds < 0) seconds = 0;
    if (Audio_IsQueueId(id)) {
        WarningConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (!Audio_IsInstanceId(id)) {
        CAudioSound* sound = Audio_GetSound(id);
        if (sound != nullptr && seconds < Audio_SoundLength(id)) sound->startPosition = (float)seconds;
        return;
    }
    CAudioVoice* voice = Audio_FindVoice(id);
    if (voice == nullptr) return;
    CAudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound != nullptr && sound->IsStream()) {
        COggAudio::SetPosition(voice->sourceIndex, seconds);
    } else if (Audio_VoiceIsLive(voice)) {
        alSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, (float)seconds);
        Audio_CheckALError("Set track position failed");
    }
}

double Audio_GetTrackPos(int id)
{
    // Queue ids use their first voice that is not stopping, sound ids return the stored start
    // position, and instance ids use their own voice; the result is 0 when nothing matches.
    CAudioVoice* voice = nullptr;
    if (Audio_IsQueueId(id)) {
        for (auto& v : g_Audio.voices)
            if (v->stopCounter == kVoicePlaying && v->soundId == id) {
                voice = v.get();
                break;
            }
    } else if (!Audio_IsInstanceId(id)) {
        CAudioSound* sound = Audio_GetSound(id);
        return sound != nullptr ? sound->startPosition : 0.0;
    } else {
        voice = Audio_FindVoice(id);
    }
    if (voice == nullptr) return 0.0;
    CAudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound == nullptr) return 0.0;
    u32 source = Audio_VoiceSource(voice);
    if (!sound->IsStream()) {
        ALfloat offset = 0;
        alGetSourcef(source, AL_SEC_OFFSET, &offset);
        return offset;
    }
    // A stream voice that is being stopped reports 0.
    if (voice->streamStopRequested) return 0.0;
    // The stream's details are loaded on first need, while the rate is still unknown.
    if (sound->sampleRate <= 0) COggAudio::LoadStreamInfo(sound);
    ALint sampleOffset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &sampleOffset);
    Audio_CheckALError("Audio_GetTrackPos");
    SOggChannel* channel = COggAudio::GetChannel(voice->sourceIndex, voice->syncGroup);
    if (channel == nullptr || sound->sampleRate <= 0) return 0.0;
    // Frames per stream buffer are 65536 / (2 * channels): 16384 for stereo and 32768 for mono.
    int framesPerBuffer = sound->channels > 0 ? kStreamBufferBytes / (2 * sound->channels) : 0;
    // Seconds = (offset in the current buffer + frames of the consumed buffers) / rate + the last
    // seek. Example: offset 1000, 3 consumed stereo buffers, 44100 Hz and seek 2 give (1000 +
    // 49152) / 44100 + 2, about 3.14 s.
    double position = (double)(sampleOffset + (s64)framesPerBuffer * channel->consumed.load()) / sound->sampleRate +
                      channel->seekSeconds;
    // Past the end, a looping voice wraps by the sound's length and any other voice is held at the
    // length.
    if (position > sound->length) position = voice->loop ? std::fmod(position, (double)sound->length) : sound->length;
    return position;
}
