// Gains and fades of sounds and voices, pitches, and sound lengths.
#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>

#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Stream.h"
#include "Sound/SoundHardware.h"
#include "Sound/Sound_Backend.h"

namespace {

// Audio_SoundPitch keeps every pitch it sets between kMinPitch and kMaxPitch.
constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;

bool EngineOff()
{
    return !Audio_EngineOn();
}

// Only an active voice that is not stopping and that holds a source index gets its AL_GAIN set
// here; stopping voices are left to the tick.
bool PlaysOnSource(const CAudioVoice* v)
{
    return v->active && v->stopCounter == kVoicePlaying && v->sourceIndex >= 0;
}

// The sound factor of the effective gain is 1 when sounds are not heard or when the id names no
// record, so only the voice and emitter factors count then.
float SoundGain(int soundId)
{
    CAudioSound* sound = Sound_Heard() ? Audio_GetSound(soundId) : nullptr;
    return sound != nullptr ? sound->gain : 1.0f;
}

}  // namespace

// For example, sound gain 0.5, voice gain 0.8 and emitter gain 0.5 give 0.2; a voice with no
// emitter uses only the first two factors.
float Audio_EffectiveGain(const CAudioVoice* voice)
{
    float gain = SoundGain(voice->soundId) * voice->gain;
    if (voice->emitter != nullptr) gain *= voice->emitter->gain;
    return gain;
}

// An id below the instance range sets a sound record's gain, which reaches all of its voices
// through Audio_UpdateSoundGain; an instance id sets one voice's own factor. Milliseconds 0 sets
// the gain at once, while any other value only sets up a fade that the tick advances once per
// frame.
void Audio_SoundGain(int id, float gain, int milliseconds)
{
    if (EngineOff()) return;
    int frames = Sound_FadeFrames(milliseconds);
    if (!Audio_IsInstanceId(id)) {
        CAudioSound* sound = Audio_GetSound(id);
        if (sound == nullptr) return;
        if (milliseconds == 0) {
            // An immediate set also cancels a running fade, and the sources are touched only when
            // the gain or the fade state actually changes.
            if (gain != sound->gain || sound->fadeFrames != 0) {
                sound->gain = gain;
                sound->fadeFrames = 0;
                Audio_UpdateSoundGain(id);
            }
            return;
        }
        // The step is added once per frame. For example, fading from 1.0 to 0.0 over 30 frames
        // gives a step of -1/30, and fadeTarget is the exact gain the last frame sets.
        sound->fadeStep = (gain - sound->gain) / (float)frames;
        sound->fadeFrames = frames;
        sound->fadeTarget = gain;
        return;
    }
    CAudioVoice* voice = Audio_FindVoice(id);
    if (voice == nullptr) return;
    if (milliseconds != 0) {
        voice->fadeStep = (gain - voice->gain) / (float)frames;
        voice->fadeFrames = frames;
        voice->fadeTarget = gain;
        return;
    }
    // If the gain is unchanged and no fade is running, nothing is pushed to the source.
    if (gain == voice->gain && voice->fadeFrames == 0) return;
    voice->gain = gain;
    voice->fadeFrames = 0;
    Audio_UpdateVoiceGain(voice);
}

// Answers 0 when the engine is off or the id names nothing, which is the same answer as a real
// gain of 0.
float Audio_SoundGetGain(int id)
{
    if (!Audio_EngineOn()) return 0.0f;
    if (Audio_IsInstanceId(id)) {
        CAudioVoice* voice = Audio_FindVoice(id);
        return voice != nullptr ? voice->gain : 0.0f;
    }
    CAudioSound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->gain : 0.0f;
}

void Audio_UpdateVoiceGain(CAudioVoice* voice)
{
    if (!PlaysOnSource(voice)) return;
    Audio_SetSourceGain(voice, Audio_EffectiveGain(voice));
}

// Every playing voice of the sound gets its gain recomputed, including voices on emitters, because
// the sound factor is shared by all of them.
void Audio_UpdateSoundGain(int soundId)
{
    for (auto& v : g_Audio.voices)
        if (v->soundId == soundId && PlaysOnSource(v.get()))
            Audio_SetSourceGain(v.get(), Audio_EffectiveGain(v.get()));
}

// An instance's pitch goes only to its own source, with no emitter factor. A sound's pitch is
// stored on the record and pushed to every active, non-stopping voice of it, multiplied by that
// voice's emitter pitch.
void Audio_SoundPitch(int id, double pitch)
{
    if (EngineOff()) return;
    // For example, 1000 becomes 256, while -1 and NaN both become kMinPitch.
    float p = std::isnan(pitch) || pitch < kMinPitch ? kMinPitch : pitch > kMaxPitch ? kMaxPitch : (float)pitch;
    if (Audio_IsInstanceId(id)) {
        CAudioVoice* voice = Audio_FindVoice(id);
        if (voice == nullptr) return;
        voice->pitch = p;
        if (voice->sourceIndex >= 0) alSourcef(Audio_VoiceSource(voice), AL_PITCH, p);
        return;
    }
    if (CAudioSound* sound = Audio_GetSound(id)) sound->pitch = p;
    for (auto& v : g_Audio.voices) {
        if (v->soundId != id || !v->active || v->stopCounter != kVoicePlaying) continue;
        float voicePitch = v->emitter != nullptr ? p * v->emitter->pitch : p;
        alSourcef(Audio_VoiceSource(v.get()), AL_PITCH, voicePitch);
    }
}

float Audio_SoundGetPitch(int id)
{
    if (!Audio_EngineOn()) return 1.0f;
    if (Audio_IsInstanceId(id)) {
        CAudioVoice* voice = Audio_FindVoice(id);
        return voice != nullptr ? voice->pitch : 1.0f;
    }
    CAudioSound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->pitch : 1.0f;
}

// Gives the length in seconds, or -1 while it cannot be known; an instance id measures its sound.
// Once a length is found it is cached in sound->length.
double Audio_SoundLength(int id)
{
    if (EngineOff()) return -1.0;
    if (Audio_IsInstanceId(id)) {
        CAudioVoice* voice = Audio_FindVoice(id);
        if (voice == nullptr) return -1.0;
        id = voice->soundId;
    }
    CAudioSound* sound = Audio_GetSound(id);
    if (sound == nullptr) return -1.0;
    if (sound->length >= 0) return sound->length;
    // Its loader is still preparing it.
    if (AudioGroup_IsLoading(sound->group)) return -1.0;
    if (sound->IsStream()) {
        // LoadStreamInfo is expected to fill sound->length; whatever value it leaves there is
        // returned.
        COggAudio::LoadStreamInfo(sound);
        return sound->length;
    }
    // A buffer name of 0 (none) or -1 (released) has nothing to measure, and the AL queries below
    // need a current context.
    if (sound->alBuffer <= 0 || alcGetCurrentContext() == nullptr) return -1.0;
    ALuint buffer = (ALuint)sound->alBuffer;
    ALint size = 0, bits = 0, channels = 0, frequency = 0;
    // Clears any earlier error, so the check after the four queries sees only their errors.
    alGetError();
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    if (alGetError() != AL_NO_ERROR) return -1.0;
    // For example, 176400 bytes of 16-bit stereo at 44100 Hz give 176400/2/2 = 44100 samples,
    // which is 1.0 s. A zero channel count, bits below 8 or a zero frequency give a cached length
    // of 0.
    int bytesPerSample = bits / 8;
    s64 samples = channels != 0 && bytesPerSample != 0 ? (s64)size / channels / bytesPerSample : 0;
    sound->length = frequency != 0 ? (float)samples / (float)frequency : 0.0f;
    return sound->length;
}

// Only asset slots are visited, and null slots are skipped. Each sound then goes through
// Audio_SoundGain, so the engine-off check and the fade rules apply per sound.
void AudioGroup_SetGain(int group, float gain, int milliseconds)
{
    for (int id = 0; id < Audio_AssetCount(); ++id) {
        CAudioSound* sound = g_Audio.sounds[(size_t)id].get();
        if (sound != nullptr && sound->group == group) Audio_SoundGain(id, gain, milliseconds);
    }
}
