/*
 * Drives the older layer's sound device. Each sample becomes an OpenAL buffer shared by a ring of
 * sources, music goes through the host music player, and Tick advances the per-sample and music
 * fades once per frame. Init must run first because it sets m_Open, without which Load returns
 * null. Playback entry points check Usable, so nothing reaches OpenAL or the player when sound is
 * not heard or other audio was playing at Init. Samples are owned by m_Samples and released only
 * through Free, which the destructor also uses.
 */
#include "Sound/SoundHardware.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Base/Console.h"
#include "Game/Game_Room.h"
#include "Platform/LoadSave.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Backend.h"
#include "Sound/Sound_Output.h"
#include "host/HostAudioSession.h"
#include "host/HostLog.h"
#include "host/HostMusicPlayer.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

// Frames per second used when the room speed is zero or negative.
constexpr int kDefaultRoomSpeed = 30;
// Music names are cut to this many characters before lookup.
constexpr size_t kMusicNameMax = 255;

// True only for an existing regular file; a directory or a failed stat gives false.
bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWith(const std::string& text, const char* tail)
{
    size_t n = std::strlen(tail);
    // The size test comes first so that text.size() - n cannot wrap below zero.
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

// Example: at room speed 30 a frame is 1000 / 30 = 33 ms, so 500 ms gives 15 frames and 0 ms still
// gives 1. Above 1000 frames a second the per-frame time is held at 1 ms.
int Sound_FadeFrames(int milliseconds)
{
    int speed = Game_RoomSpeed();
    if (speed <= 0) speed = kDefaultRoomSpeed;
    int perFrame = std::max(1, 1000 / speed);
    return std::max(1, milliseconds / perFrame);
}

void Audio_CheckALError(const char* context)
{
    // alGetError needs a current context, so without one no error is read.
    if (alcGetCurrentContext() == nullptr) return;
    ALenum error = alGetError();
    if (error == AL_NO_ERROR) return;
    if (context != nullptr) Audio_Warn("OpenAL error: %d (%s)\n", error, context);
    else Audio_Warn("OpenAL error: %d\n", error);
}

SoundHardware::~SoundHardware()
{
    // The player is released first. Samples are then freed from the back, and each Free erases its
    // entry, so the loop ends when the vector is empty.
    ReleasePlayer();
    while (!m_Samples.empty()) Free(m_Samples.back());
}

void SoundHardware::CheckErrors()
{
    // Reading alGetError and alutGetError also clears them, so each error is logged once.
    if (!m_Open || alcGetCurrentContext() == nullptr) return;
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) WarningConsole->Output("AL Error : %08x(%d)\n", (unsigned)error, error);
    ALenum alut = alutGetError();
    if (alut != ALUT_ERROR_NO_ERROR) WarningConsole->Output("ALUT Error : %s\n", alutGetErrorString(alut));
}

bool SoundHardware::Usable() const
{
    return Sound_Heard() && !m_OtherAudio;
}

void SoundHardware::Init()
{
    // With sound not heard, m_Open stays false, so every later Load returns null.
    if (!Sound_Heard()) return;
    // Drops any previous player, so a repeated Init starts with no music.
    ReleasePlayer();
    m_MusicPath.clear();
    m_OtherAudio = HostAudioSession_IsOtherAudioPlaying();
    m_MusicName.clear();
    // When other audio plays, the output is not opened and Usable stays false until Init runs
    // again.
    if (m_OtherAudio) return;
    m_Open = SoundOutput_Open();
    CheckErrors();
}

void SoundHardware::LoadOptions(IniFile*) {}

// ---- Samples -------------------------------------------------------------------------------

SoundSample* SoundHardware::Load(const u8* data, int size)
{
    if (!Usable() || !m_Open || data == nullptr || size <= 0 || !SoundOutput_Ready()) return nullptr;
    // Pending errors are read and dropped first, so the checks below see only errors from this
    // load.
    alGetError();
    alutGetError();
    ALuint buffer = alutCreateBufferFromFileImage(data, size);
    ALenum alut = alutGetError();
    if (alut != ALUT_ERROR_NO_ERROR) {
        WarningConsole->Output("ALUT error on load %08x(%d) : %s\n", (unsigned)alut, alut, alutGetErrorString(alut));
        return nullptr;
    }
    ALenum error = alGetError();
    // A zero buffer counts as a failure even when no error is reported.
    if (error != AL_NO_ERROR || buffer == AL_NONE) {
        WarningConsole->Output("AL error on load %08x(%d)\n", (unsigned)error, error);
        return nullptr;
    }
    SoundSample* sample = new SoundSample;
    sample->buffer = buffer;
    // Every source is bound to the same buffer, so one sample can sound on kSampleSources sources
    // at once.
    alGenSources(kSampleSources, sample->sources);
    CheckErrors();
    for (u32 source : sample->sources) {
        alSourcei(source, AL_BUFFER, (ALint)buffer);
        CheckErrors();
    }
    m_Samples.push_back(sample);
    return sample;
}

void SoundHardware::Free(SoundSample* sample)
{
    if (sample == nullptr) return;
    // A pointer not held in m_Samples is left untouched.
    auto it = std::find(m_Samples.begin(), m_Samples.end(), sample);
    if (it == m_Samples.end()) return;
    m_Samples.erase(it);
    // Without an open output or a current context the OpenAL names are not deleted, but the struct
    // is still freed.
    if (m_Open && alcGetCurrentContext() != nullptr) {
        alSourceStopv(kSampleSources, sample->sources);
        alDeleteSources(kSampleSources, sample->sources);
        alDeleteBuffers(1, &sample->buffer);
        CheckErrors();
    }
    delete sample;
}

void SoundHardware::Play(SoundSample* sample, bool loop)
{
    if (sample == nullptr || !Usable()) return;
    u32 source = sample->sources[sample->nextSource];
    // Round robin: with four sources, plays go to 0, 1, 2, 3 and then 0 again, restarting whatever
    // that source was playing.
    sample->nextSource = (sample->nextSource + 1) % kSampleSources;
    // Gain is set at each play, so a master volume change reaches a source at its next play.
    alSourcef(source, AL_GAIN, sample->volume * m_MasterVolume);
    CheckErrors();
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    CheckErrors();
    alSourcePlay(source);
    CheckErrors();
}

void SoundHardware::Stop(SoundSample* sample)
{
    if (sample == nullptr || !Usable()) return;
    for (u32 source : sample->sources) {
        alSourceStop(source);
        CheckErrors();
    }
}

bool SoundHardware::Playing(SoundSample* sample)
{
    if (sample == nullptr || !Usable()) return false;
    for (u32 source : sample->sources) {
        // Starting from AL_STOPPED means a query that writes nothing counts as not playing.
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        CheckErrors();
        if (state == AL_PLAYING) return true;
    }
    return false;
}

void SoundHardware::SetVolume(SoundSample* sample, float volume, int milliseconds)
{
    if (sample == nullptr) return;
    // Unlike Play, this does not check Usable. Example: 1.0 to 0.0 over 500 ms at 30 frames a
    // second gives 15 steps of about -0.0667 each.
    int steps = Sound_FadeFrames(milliseconds);
    sample->fadeStep = (volume - sample->volume) / (float)steps;
    sample->fadeFrames = steps;
}

void SoundHardware::SetMusicVolume(float volume, int milliseconds)
{
    int steps = Sound_FadeFrames(milliseconds);
    // The step is measured from the music fade volume, not from m_MusicVolume.
    m_MusicFadeStep = (volume - m_MusicFadeVolume) / (float)steps;
    m_MusicFadeFrames = steps;
}

void SoundHardware::Tick()
{
    Audio_CheckALError("SoundHardware::Tick");
    for (SoundSample* sample : m_Samples) {
        if (sample->fadeFrames <= 0) continue;
        // Clamping keeps the volume in 0..1 even when float steps overshoot the target.
        sample->volume = std::clamp(sample->volume + sample->fadeStep, 0.0f, 1.0f);
        --sample->fadeFrames;
        for (u32 source : sample->sources) {
            ALint state = AL_STOPPED;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            // Only playing sources take the new gain; the others get it at their next Play.
            if (state == AL_PLAYING) alSourcef(source, AL_GAIN, sample->volume * m_MasterVolume);
        }
        CheckErrors();
    }
    if (m_MusicFadeFrames > 0) {
        // Not clamped. SetPlayerVolume also overwrites m_MusicVolume, so replaying the same file
        // later keeps the faded level.
        m_MusicFadeVolume += m_MusicFadeStep;
        --m_MusicFadeFrames;
        SetPlayerVolume(m_MusicFadeVolume);
    }
    // The host player is updated on every tick, even when no fade is running.
    HostMusicPlayer_Update();
}

// ---- Music ---------------------------------------------------------------------------------

void SoundHardware::PlayMP3(const char* name, bool loop)
{
    if (!Usable() || name == nullptr) return;
    // The cut name is also the one PlayMusicFile looks up and CurrentMusicName returns.
    m_MusicName.assign(name, std::min(std::strlen(name), kMusicNameMax));
    PlayMusicFile(m_MusicName.c_str(), loop);
}

void SoundHardware::PlayMIDI(const char* name, bool loop)
{
    if (!Usable() || name == nullptr) return;
    std::string mp3 = name;
    // Example: "theme.mid" becomes "theme" and then "theme.mp3". Matching is case-sensitive, so
    // "theme.MID" plays under its own name.
    if (EndsWith(mp3, ".mid")) mp3.resize(mp3.size() - 4);
    else if (EndsWith(mp3, ".midi")) mp3.resize(mp3.size() - 5);
    else return PlayMP3(name, loop);
    mp3 += ".mp3";
    PlayMP3(mp3.c_str(), loop);
}

void SoundHardware::StopMusic()
{
    // The name is cleared even when StopMusicPlayer does nothing because sound is unusable.
    m_MusicName.clear();
    StopMusicPlayer();
}

void SoundHardware::PauseMusic()
{
    if (!Usable() || m_Player == nullptr) return;
    HostMusicPlayer_Pause(m_Player);
    m_MusicPaused = true;
}

void SoundHardware::ResumeMusic()
{
    // Needs a current path, so after StopMusicPlayer has cleared it the player is not restarted.
    if (!Usable() || m_Player == nullptr || m_MusicPath.empty()) return;
    HostMusicPlayer_Play(m_Player);
    m_MusicPaused = false;
}

bool SoundHardware::PlayingMP3()
{
    return Usable() && m_Player != nullptr && HostMusicPlayer_IsPlaying(m_Player);
}

void SoundHardware::PlayMusicFile(const char* name, bool loop)
{
    std::string lower = name;
    // The whole name is lower-cased, directory parts included.
    for (char& c : lower) c = (char)std::tolower((unsigned char)c);
    std::string path = std::string(Path_BundleDirectory()) + "games/" + lower;
    if (!IsFile(path)) {
        const char* gameFolder = LoadSave_GetWorkingDirectory();
        // The working directory is prefixed with no separator added between it and the name.
        path = std::string(gameFolder != nullptr ? gameFolder : "") + lower;
    }
    int loops = loop ? -1 : 0;
    // The same path reuses the player: it is rewound, a paused player stays paused at 0, and a
    // stopped or ended one plays again.
    if (m_Player != nullptr && path == m_MusicPath) {
        HostMusicPlayer_SetNumberOfLoops(m_Player, loops);
        SetPlayerVolume(m_MusicVolume);
        HostMusicPlayer_SetCurrentTime(m_Player, 0.0);
        if (!m_MusicPaused && !HostMusicPlayer_IsPlaying(m_Player)) HostMusicPlayer_Play(m_Player);
        return;
    }
    ReleasePlayer();
    SoundOutput_Ready();
    char error[1024];
    m_Player = HostMusicPlayer_Create(path.c_str(), error, (int)sizeof error);
    // On failure the player stays null and m_MusicPath stays empty (ReleasePlayer cleared it), so
    // the next request for the same file tries again.
    if (m_Player == nullptr) {
        HostLog_WriteAt(ConsoleLevel::Warning, error);
        return;
    }
    HostMusicPlayer_SetNumberOfLoops(m_Player, loops);
    m_MusicPath = path;
    SetPlayerVolume(m_MusicVolume);
    HostMusicPlayer_Play(m_Player);
}

void SoundHardware::StopMusicPlayer()
{
    // While unusable, the path and the player position are left as they were.
    if (!Usable() || m_Player == nullptr) return;
    m_MusicPath.clear();
    HostMusicPlayer_SetCurrentTime(m_Player, 0.0);
    HostMusicPlayer_Stop(m_Player);
    m_MusicPaused = false;
}

void SoundHardware::SetPlayerVolume(float volume)
{
    m_MusicVolume = volume;
    // m_MusicVolume is kept even when there is no player, so the next player starts at it. The
    // player receives it scaled by m_MusicFactor.
    if (Usable() && m_Player != nullptr) HostMusicPlayer_SetVolume(m_Player, m_MusicFactor * volume);
}

void SoundHardware::ReleasePlayer()
{
    HostMusicPlayer_Release(m_Player);
    m_Player = nullptr;
    // With the path cleared, the next PlayMusicFile creates a new player instead of reusing this
    // one.
    m_MusicPath.clear();
    m_MusicPaused = false;
}
