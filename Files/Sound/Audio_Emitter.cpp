// Emitters (movable points whose voices follow them), the listener with the
// master gain, listener masks and the distance model.
#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>
#include <cstring>

#include "Base/Console.h"
#include "Sound/Audio_Main.h"
#include "Sound/SoundHardware.h"
#include "Sound/Sound_Backend.h"
#include "Support/Support_DSNative.h"

namespace {

// When the emitter table has no inactive slot, it grows by eight slots at a time.
constexpr size_t kEmitterGrowth = 8;

// The emitter an id names while the engine plays; null for a bad id or an
// empty slot.
CAudioEmitter* Emitter(int id)
{
    // While the engine is off every id gives null, so setters do nothing and getters return their
    // defaults.
    if (!Audio_EngineOn() || id < 0 || id >= (int)g_Audio.emitters.size()) return nullptr;
    return g_Audio.emitters[(size_t)id].get();
}

bool VoicePlaysOn(const CAudioVoice* v)
{
    return v != nullptr && v->active && v->stopCounter == kVoicePlaying && v->sourceIndex >= 0;
}

void LogEmitterError()
{
    // Only the error pending at this moment is read, and reading it clears it.
    if (alGetError() != AL_NO_ERROR) WarningConsole->Output("Error updating emitter\n");
}

// A record starts from the defaults; a reused one keeps its former values.
std::unique_ptr<CAudioEmitter> NewEmitter()
{
    auto e = std::make_unique<CAudioEmitter>();
    // A new record takes the default listener mask that is current when it is made.
    e->listenerMask = g_Audio.defaultListenerMask;
    return e;
}

CAudioListener* Listener(int index)
{
    // Only listener 0 exists.
    return index == 0 ? g_Audio.listener.get() : nullptr;
}

// Three values of a position or velocity, as f32.
void Store(float* a, float* b, float* c, double x, double y, double z)
{
    *a = (float)x;
    *b = (float)y;
    *c = (float)z;
}

// Distance models by audio_falloff_set_model's number.
const ALenum kDistanceModels[] = {
    AL_NONE,
    AL_INVERSE_DISTANCE,
    AL_INVERSE_DISTANCE_CLAMPED,
    AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE,
    AL_EXPONENT_DISTANCE_CLAMPED,
};

}  // namespace

// ---- CAudioEmitter -----------------------------------------------------------------------------

void CAudioEmitter::AddVoice(CAudioVoice* voice)
{
    // The voice copies the emitter's mask when it is attached. Later changes to the emitter's mask
    // do not reach voices that are already attached.
    voice->emitter = this;
    voice->listenerMask = listenerMask;
    // An entry is reused when it is null or its voice is inactive, so the list grows only when
    // every entry is busy.
    for (CAudioVoice*& entry : voices) {
        if (entry == nullptr || !entry->active) {
            entry = voice;
            return;
        }
    }
    voices.push_back(voice);
}

void CAudioEmitter::RemoveVoice(CAudioVoice* voice)
{
    // Only the first matching entry is cleared, and a voice that is not found is ignored.
    for (CAudioVoice*& entry : voices) {
        if (entry == voice) {
            voice->emitter = nullptr;
            entry = nullptr;
            return;
        }
    }
}

// ---- Emitters ----------------------------------------------------------------------------------

int Audio_CreateEmitter()
{
    if (!Audio_EngineOn()) return -1;
    auto& table = g_Audio.emitters;
    size_t slot = 0;
    // Null slots met during the scan are filled with fresh records. The scan stops at the first
    // inactive record, so a freed emitter is reused with its old position, gain and pitch.
    for (; slot < table.size(); ++slot) {
        if (table[slot] == nullptr) table[slot] = NewEmitter();
        if (!table[slot]->active) break;
    }
    if (slot == table.size()) {
        table.resize(table.size() + kEmitterGrowth);
        table[slot] = NewEmitter();
    }
    table[slot]->active = true;
    return (int)slot;
}

void Audio_FreeEmitter(int id)
{
    CAudioEmitter* e = Emitter(id);
    if (e == nullptr) return;
    // Only voices playing on a source are stopped. The record stays in the table and is only
    // marked inactive.
    for (CAudioVoice* v : e->voices)
        if (VoicePlaysOn(v)) Audio_StopSound(v->instanceId);
    e->active = false;
}

bool Audio_EmitterExists(int id)
{
    CAudioEmitter* e = Emitter(id);
    return e != nullptr && e->active;
}

void Audio_EmitterPosition(int id, double x, double y, double z)
{
    if (CAudioEmitter* e = Emitter(id)) Store(&e->x, &e->y, &e->z, x, y, z);
}

void Audio_EmitterVelocity(int id, double vx, double vy, double vz)
{
    if (CAudioEmitter* e = Emitter(id)) Store(&e->vx, &e->vy, &e->vz, vx, vy, vz);
}

void Audio_EmitterGetPosition(int id, float out[3])
{
    CAudioEmitter* e = Emitter(id);
    // A bad id gives zeros.
    if (e != nullptr) Store(&out[0], &out[1], &out[2], e->x, e->y, e->z);
    else Store(&out[0], &out[1], &out[2], 0, 0, 0);
}

void Audio_EmitterGetVelocity(int id, float out[3])
{
    CAudioEmitter* e = Emitter(id);
    if (e != nullptr) Store(&out[0], &out[1], &out[2], e->vx, e->vy, e->vz);
    else Store(&out[0], &out[1], &out[2], 0, 0, 0);
}

void Audio_EmitterFalloff(int id, double reference, double maximum, double factor)
{
    CAudioEmitter* e = Emitter(id);
    if (e == nullptr) return;
    e->falloffReference = (float)reference;
    e->falloffMaximum = (float)maximum;
    e->falloffFactor = (float)factor;
    // New falloff values are pushed only to live voices. The values are always stored on the
    // emitter.
    for (CAudioVoice* v : e->voices) {
        if (!Audio_VoiceIsLive(v)) continue;
        u32 source = Audio_VoiceSource(v);
        alSourcef(source, AL_MAX_DISTANCE, e->falloffMaximum);
        alSourcef(source, AL_REFERENCE_DISTANCE, e->falloffReference);
        alSourcef(source, AL_ROLLOFF_FACTOR, e->falloffFactor);
        LogEmitterError();
    }
}

void Audio_EmitterGain(int id, double gain)
{
    CAudioEmitter* e = Emitter(id);
    // NaN or negative gains are ignored. The gain is stored here but not pushed to any source.
    if (e == nullptr || std::isnan(gain) || gain < 0) return;
    e->gain = (float)gain;
}

float Audio_EmitterGetGain(int id)
{
    CAudioEmitter* e = Emitter(id);
    return e != nullptr ? e->gain : 0.0f;
}

void Audio_EmitterPitch(int id, double pitch)
{
    CAudioEmitter* e = Emitter(id);
    // Playing voices get the sound's pitch times the emitter's pitch: a sound at 1.5 on an emitter
    // at 0.5 plays at 0.75.
    if (e == nullptr || std::isnan(pitch) || pitch < 0) return;
    e->pitch = (float)pitch;
    for (CAudioVoice* v : e->voices) {
        if (!VoicePlaysOn(v)) continue;
        CAudioSound* sound = Audio_GetSound(v->soundId);
        if (sound != nullptr) alSourcef(Audio_VoiceSource(v), AL_PITCH, sound->pitch * e->pitch);
    }
}

float Audio_EmitterGetPitch(int id)
{
    CAudioEmitter* e = Emitter(id);
    return e != nullptr ? e->pitch : 1.0f;
}

void Audio_EmitterSetListenerMask(int id, int mask)
{
    if (CAudioEmitter* e = Emitter(id)) e->listenerMask = mask;
}

int Audio_EmitterGetListenerMask(int id)
{
    CAudioEmitter* e = Emitter(id);
    // A bad id gives a mask of 1.
    return e != nullptr ? e->listenerMask : 1;
}

int Audio_SoundGetListenerMask(int instanceId)
{
    // A non-instance id, a missing voice or the engine being off all give 1.
    if (!Audio_EngineOn() || !Audio_IsInstanceId(instanceId)) return 1;
    CAudioVoice* v = Audio_FindVoice(instanceId);
    return v != nullptr ? v->listenerMask : 1;
}

void Audio_SoundSetListenerMask(int instanceId, int mask)
{
    if (!Audio_EngineOn() || !Audio_IsInstanceId(instanceId)) return;
    if (CAudioVoice* v = Audio_FindVoice(instanceId)) v->listenerMask = mask;
}

// ---- The listener ------------------------------------------------------------------------------

void CAudioListener::Update()
{
    // When there is no context, nothing is recorded as pushed, so the first call that has a
    // context pushes the values.
    if (alcGetCurrentContext() == nullptr) return;
    // OpenAL recomputes every source's mix when the listener is set, changed
    // or not.
    const float now[12] = {x, y, z, vx, vy, vz, orientation[0], orientation[1], orientation[2],
                           orientation[3], orientation[4], orientation[5]};
    // The bytewise comparison skips the push only when all twelve values match the last push
    // exactly.
    if (pushedValid && std::memcmp(now, pushed, sizeof now) == 0) return;
    std::memcpy(pushed, now, sizeof now);
    pushedValid = true;
    ALenum error;
    alListener3f(AL_POSITION, x, y, z);
    if ((error = alGetError()) != AL_NO_ERROR) WarningConsole->Output("Error setting listener position %d\n", error);
    alListener3f(AL_VELOCITY, vx, vy, vz);
    if ((error = alGetError()) != AL_NO_ERROR) WarningConsole->Output("Error setting listener velocity %d\n", error);
    alListenerfv(AL_ORIENTATION, orientation);
    if ((error = alGetError()) != AL_NO_ERROR)
        WarningConsole->Output("Error setting listener orientation %d\n", error);
}

void CAudioListener::SetGain(float g)
{
    gain = g;
    // Without a context the gain is stored but not sent to OpenAL.
    if (alcGetCurrentContext() != nullptr) alListenerf(AL_GAIN, gain);
}

void Audio_ListenerPosition(int index, double x, double y, double z)
{
    if (CAudioListener* l = Listener(index)) Store(&l->x, &l->y, &l->z, x, y, z);
}

void Audio_ListenerVelocity(int index, double vx, double vy, double vz)
{
    if (CAudioListener* l = Listener(index)) Store(&l->vx, &l->vy, &l->vz, vx, vy, vz);
}

void Audio_ListenerOrientation(int index, double lx, double ly, double lz, double ux, double uy, double uz)
{
    if (CAudioListener* l = Listener(index)) {
        const double values[6] = {lx, ly, lz, ux, uy, uz};
        for (int i = 0; i < 6; ++i) l->orientation[i] = (float)values[i];
    }
}

int Audio_GetListenerData(int index)
{
    CAudioListener* l = Listener(index);
    if (l == nullptr) return -1;
    const float* o = l->orientation;
    // Returns the id of a new map of position, velocity and the two orientation vectors; index 0
    // is the only valid index.
    return CreateDsMap({{"x", l->x, nullptr},
                        {"y", l->y, nullptr},
                        {"z", l->z, nullptr},
                        {"vx", l->vx, nullptr},
                        {"vy", l->vy, nullptr},
                        {"vz", l->vz, nullptr},
                        {"lookat_x", o[0], nullptr},
                        {"lookat_y", o[1], nullptr},
                        {"lookat_z", o[2], nullptr},
                        {"up_x", o[3], nullptr},
                        {"up_y", o[4], nullptr},
                        {"up_z", o[5], nullptr}});
}

int Audio_GetListenerCount()
{
    // There is always exactly one listener.
    return 1;
}

int Audio_GetListenerInfo(int index)
{
    if (index != 0) return -1;
    // The map is fixed: name "default", mask 1 and index 0.
    return CreateDsMap({{"name", 0, "default"}, {"mask", 1, nullptr}, {"index", 0, nullptr}});
}

int Audio_GetListenerMask()
{
    return g_Audio.defaultListenerMask;
}

void Audio_SetListenerMask(int mask)
{
    g_Audio.defaultListenerMask = mask;
}

void Audio_SetMasterGain(int index, double gain)
{
    if (!Audio_EngineOn()) return;
    CAudioListener* l = Listener(index);
    if (l == nullptr) return;
    // A negative gain is stored as 0.
    l->SetGain(gain < 0 ? 0.0f : (float)gain);
}

float Audio_GetMasterGain(int index)
{
    CAudioListener* l = Listener(index);
    return l != nullptr ? l->gain : 0.0f;
}

void Audio_FalloffSetModel(int model)
{
    if (!Sound_Heard()) return;
    // Valid models are 0 to 6, the indexes of kDistanceModels.
    if (model < 0 || model >= (int)(sizeof kDistanceModels / sizeof kDistanceModels[0])) {
        WarningConsole->Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    // Without a context, a valid model is accepted but not applied.
    if (alcGetCurrentContext() != nullptr) alDistanceModel(kDistanceModels[model]);
}
