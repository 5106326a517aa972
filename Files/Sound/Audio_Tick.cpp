// The engine's per-frame update, its suspension, and the older layer's music
// across an interruption.
#include <AL/al.h>

#include <algorithm>

#include "Base/Console.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Stream.h"
#include "Sound/SoundHardware.h"
#include "Sound/Sound_Backend.h"

namespace {

// One frame of a gain fade: the step added, the gain kept in 0..1; the last
// frame lands on the target itself, which f32 steps alone miss.
void StepFade(float* gain, float step, int* frames, float target)
{
    // With no fade running, the gain stays as set. Example: gain 1, step -0.25 and 4 frames give
    // 0.75, 0.5, 0.25, then exactly 0.
    if (*frames < 1) return;
    --*frames;
    *gain = std::clamp(*frames == 0 ? target : *gain + step, 0.0f, 1.0f);
}

void FadeSounds(std::vector<std::unique_ptr<CAudioSound>>& table)
{
    for (auto& s : table)
        if (s != nullptr) StepFade(&s->gain, s->fadeStep, &s->fadeFrames, s->fadeTarget);
}

// A stopping voice only counts frames, from kVoiceFadingOut up to kVoiceStopping, and is then
// stopped at once. A counter already at kVoiceStopping, as a stream voice keeps after its stop
// request, goes back to kVoicePlaying. Fades and gain pushes are skipped while stopping.
void TickVoice(CAudioVoice* voice)
{
    if (voice->stopCounter != kVoicePlaying) {
        int before = voice->stopCounter;
        voice->stopCounter = before >= kVoiceStopping ? kVoicePlaying : before + 1;
        if (voice->stopCounter == kVoiceStopping) Audio_StopVoice(voice, true);
        return;
    }
    StepFade(&voice->gain, voice->fadeStep, &voice->fadeFrames, voice->fadeTarget);
    // Only a voice with a source gets its combined gain, and Audio_SetSourceGain skips the call
    // when the gain is unchanged.
    if (voice->sourceIndex >= 0) Audio_SetSourceGain(voice, Audio_EffectiveGain(voice));
}

// Live voices follow the emitter's position and velocity each frame. Finished voices are reset and
// their slot in the emitter is cleared through the reference.
void TickEmitter(CAudioEmitter* emitter)
{
    for (CAudioVoice*& voice : emitter->voices) {
        if (voice == nullptr) continue;
        if (Audio_VoiceIsLive(voice)) {
            u32 source = Audio_VoiceSource(voice);
            alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
            alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
            ALenum error = alGetError();
            if (error != AL_NO_ERROR) WarningConsole->Output("Error updating emitter\n");
            continue;
        }
        // Ended on its own: the voice is free again.
        voice->active = false;
        voice->stopCounter = kVoicePlaying;
        voice->streamStopRequested = false;
        voice->emitter = nullptr;
        voice = nullptr;
    }
}

// Each queue id is kAudioQueueBase plus the queue's table index. The queue is serviced with its
// first voice that is not being stopped, or with null when no such voice exists.
void PlayQueuesTick()
{
    for (size_t i = 0; i < g_Audio.queues.size(); ++i) {
        if (g_Audio.queues[i] == nullptr) continue;
        int id = kAudioQueueBase + (int)i;
        CAudioVoice* voice = nullptr;
        for (auto& v : g_Audio.voices)
            if (v->stopCounter == kVoicePlaying && v->soundId == id) {
                voice = v.get();
                break;
            }
        Audio_UpdatePlayQueue(voice, id, false);
    }
}

}  // namespace

// Does nothing while the engine is off or suspended. OpenAL errors are checked at the start and at
// the end, so errors raised during the update are reported under Audio_Tick End.
void Audio_Tick()
{
    if (!Audio_EngineOn() || g_Audio.suspended) return;
    AudioGroup_Tick();
    if (g_Audio.listener != nullptr) g_Audio.listener->Update();
    Audio_CheckALError("Audio_Tick Start");
    COggAudio::Tick(g_Audio.voices);
    FadeSounds(g_Audio.sounds);
    FadeSounds(g_Audio.bufferSounds);
    FadeSounds(g_Audio.queues);
    for (auto& v : g_Audio.voices)
        if (v->active) TickVoice(v.get());
    for (auto& e : g_Audio.emitters)
        if (e != nullptr && e->active) TickEmitter(e.get());
    Audio_RecordersTick();
    PlayQueuesTick();
    Audio_CheckALError("Audio_Tick End");
}

bool Audio_IsSuspended()
{
    return g_Audio.suspended;
}

// The flag is set before the threads pause, which stops Audio_Tick and the hardware's tick.
// SuspendThreads returns only once every started thread has acknowledged.
void Audio_Suspend()
{
    DebugConsole->Output("Suspending Audio...\n");
    g_Audio.suspended = true;
    COggAudio::SuspendThreads();
    DebugConsole->Output("Audio Suspended\n");
}

// A call without a matching suspend does nothing, so the threads are resumed once per suspension.
void Audio_Unsuspend()
{
    if (!g_Audio.suspended) return;
    g_Audio.suspended = false;
    COggAudio::ResumeThreads();
}

namespace {

// The older layer's music player, while the older layer plays the game.
SoundHardware* LegacyMusicHardware()
{
    // Null when the older layer is off, there is no hardware, or other audio is playing, so the
    // music pause and resume then do nothing.
    SoundHardware* h = g_Audio.hardware;
    if (!Sound_OlderLayerOn() || h == nullptr || h->OtherAudioPlaying()) return nullptr;
    return h;
}

}  // namespace

void Audio_PauseLegacyMusic()
{
    if (SoundHardware* h = LegacyMusicHardware()) h->PauseMusic();
}

void Audio_ResumeLegacyMusic()
{
    if (SoundHardware* h = LegacyMusicHardware()) h->ResumeMusic();
}
