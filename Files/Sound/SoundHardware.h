// The device end of the older sound layer: opens the sound output and its
// OpenAL context for the whole run (Sound_Output.h), notes whether another
// application's audio was playing, plays samples on OpenAL sources with a
// master volume and per-sample fades counted in room frames, and plays music
// files through the system's music player (host/HostMusicPlayer.h) with a
// fade of their own. The audio engine plays on the same context.
//
// After every OpenAL call here, a pending OpenAL error is logged as
// "AL Error : %08x(%d)" and a pending freealut error as "ALUT Error : %s"
// (the error checks); the operation carries on. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "Base/Types.h"

class IniFile;
struct HostMusicPlayer;

constexpr int kSampleSources = 4;

// One loaded sample: an OpenAL buffer on four sources, so up to four plays
// overlap (the fifth restarts the oldest).
struct SoundSample {
    u32 buffer = 0;
    u32 sources[kSampleSources] = {};
    int nextSource = 0;  // the source the next play uses
    float volume = 1.0f;
    float fadeStep = 0.0f;  // added once per frame while fadeFrames > 0
    int fadeFrames = 0;
};

class SoundHardware {
public:
    SoundHardware() = default;
    // Frees every sample and the music player (the context stays).
    ~SoundHardware();
    SoundHardware(const SoundHardware&) = delete;
    SoundHardware& operator=(const SoundHardware&) = delete;

    // Nothing while sound is disabled. Otherwise asks the audio session
    // whether other audio is playing and, unless it is, opens the output.
    void Init();
    // Reads nothing.
    void LoadOptions(IniFile* options);

    // A sample from a whole sound file image (WAV): null when sound is
    // disabled, other audio is playing or the bytes do not load ("ALUT error
    // on load %08x(%d) : %s", "AL error on load %08x(%d)").
    SoundSample* Load(const u8* data, int size);
    // Stops the sample and frees its sources and buffer (null: nothing).
    void Free(SoundSample* sample);

    // Plays on the sample's next source with gain volume x master volume.
    void Play(SoundSample* sample, bool loop);
    void Stop(SoundSample* sample);
    bool Playing(SoundSample* sample);

    // Sources already playing keep their gain until their next play or fade
    // step.
    void SetMasterVolume(float volume) { m_MasterVolume = volume; }
    float MasterVolume() const { return m_MasterVolume; }

    // Starts a fade to volume over time milliseconds, in whole room frames
    // (1000 / room speed milliseconds each, 30 frames a second without a
    // room; at least one frame): of a sample (null: nothing), or of the music.
    void SetVolume(SoundSample* sample, float volume, int milliseconds);
    void SetMusicVolume(float volume, int milliseconds);

    // Music: names are looked up lower-cased, in "games/" of the bundle, else
    // beside the game file. Playing the file already loaded rewinds it to 0:
    // it plays on if it was playing, stays paused at 0 if it was paused, and
    // plays again if it had ended. MIDI names (.mid, .midi) play the ".mp3"
    // of the same base name.
    void PlayMP3(const char* name, bool loop);
    void PlayMIDI(const char* name, bool loop);
    void StopMusic();
    void PauseMusic();
    void ResumeMusic();
    bool PlayingMP3();
    const char* CurrentMusicName() const { return m_MusicName.c_str(); }
    HostMusicPlayer* MusicPlayer() const { return m_Player; }
    float MusicFadeVolume() const { return m_MusicFadeVolume; }

    // Once per frame (the sound tick): advances the sample fades (clamped to
    // 0..1; playing sources take the new gain) and the music fade (not
    // clamped), and feeds the music player.
    void Tick();

    bool OtherAudioPlaying() const { return m_OtherAudio; }
    // Whether a context is open for the samples.
    bool Open() const { return m_Open; }

private:
    void CheckErrors();
    // Inert while sound is disabled or other audio is playing.
    bool Usable() const;
    void PlayMusicFile(const char* name, bool loop);
    void StopMusicPlayer();
    void SetPlayerVolume(float volume);
    void ReleasePlayer();

    float m_MasterVolume = 1.0f;
    bool m_OtherAudio = false;
    bool m_Open = false;
    std::vector<SoundSample*> m_Samples;  // owned, in load order

    HostMusicPlayer* m_Player = nullptr;
    std::string m_MusicPath;  // the current file, empty: none
    bool m_MusicPaused = false;
    float m_MusicVolume = 1.0f;
    float m_MusicFactor = 1.0f;
    float m_MusicFadeVolume = 1.0f;
    float m_MusicFadeStep = 0.0f;
    int m_MusicFadeFrames = 0;
    std::string m_MusicName;  // at most 255 characters
};

// The frames a fade of milliseconds lasts at the current room speed.
int Sound_FadeFrames(int milliseconds);

// Reads the OpenAL error and logs a pending one as "OpenAL error: %d (%s)"
// with the context text ("OpenAL error: %d" without one). Nothing without a
// current context.
void Audio_CheckALError(const char* context);
