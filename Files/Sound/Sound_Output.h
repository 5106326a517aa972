// Where the sound of a run goes: the OpenAL device and context that the
// sound hardware opens once and keeps for the run, and the recording of the
// output into a WAV file.
//
// Three ways out:
//  - the default OpenAL device, playing in real time (OpenAL Soft's own
//    configuration, ALSOFT_CONF and ALSOFT_DRIVERS, is honoured as given);
//  - OpenAL Soft's loopback device, mixed in step with the frames: after each
//    engine frame the output of that frame's span of game time is rendered
//    (44100 sample frames per second at the frame rate the frame returned:
//    1470 at 30 frames per second) and appended to the recording. This is the
//    way when a recording is asked for, and when no output device opens (then
//    the output is discarded);
//  - none: no context (sound disabled, other audio playing, or no device at
//    all). A recording then gets silence in step with the frames.
//
// Every OpenAL source made on the current context is mixed into the output,
// the audio engine's voices included.
#pragma once

#include <string>

constexpr int kSoundOutputRate = 44100;
constexpr int kSoundOutputChannels = 2;
constexpr int kSoundOutputBits = 16;

enum class SoundOutputKind {
    None,      // no context
    Device,    // the default device, real time
    Loopback,  // mixed in step with the frames
};

// Records the run's sound into path: a PCM WAV file (16-bit stereo, 44100 Hz)
// created now, empty, and whose header is brought up to date after every
// frame appended, so the file is whole whatever way the run ends. False with
// a message in *error when the file cannot be created or is there and is not
// a regular file (Base/OutputFile.h).
bool SoundOutput_RecordTo(const char* path, std::string* error);

// Opens the output and a context on it, made current: the loopback device
// when recording, else the default device, else (after one console line) the
// loopback device whose output is discarded. That last one is put off until
// SoundOutput_Ready: its context clears some 8 MB, a cost a game without
// sounds need not pay. False when no context could be made; then there is no
// sound, and a recording gets silence.
bool SoundOutput_Open();

// Looks for the default device now, for the SoundOutput_Open to come, which
// then says what the search said: the same console lines at the same place.
// For a run that will hear its sound (no "-noaudio"): the start calls it
// before the GL driver loads, when the sound server's libraries that the
// search loads cost the least to link (each symbol lookup searches every
// library loaded before), and where no other thread runs, so that the
// search may leave out a sound server that cannot answer
// (HostSoundServer_Search). Nothing when recording or when other audio plays
// (the output is not the default device then), or once the output is open.
void SoundOutput_LookAhead();

// Before anything is made on the context: makes the one put off, if any.
// True when there is a context.
bool SoundOutput_Ready();

SoundOutputKind SoundOutput_Kind();

// After each engine frame, with the frame rate it returned (at least 1): the
// loopback device renders that frame's span and the recording takes it, or
// takes silence when there is no context. Nothing for the default device.
void SoundOutput_EndFrame(int framesPerSecond);

// Called before each piece of a frame is mixed in step with the frames, and
// after the frame's last: the stream threads catch up there, so that what is
// mixed never runs ahead of them (null: nothing).
using SoundOutputMixHook = void (*)();
void SoundOutput_SetMixHook(SoundOutputMixHook hook);
// Called first when the output closes (also at exit): whatever still uses
// the context stops there.
void SoundOutput_SetCloseHook(SoundOutputMixHook hook);

// The sample frames recorded so far.
long long SoundOutput_RecordedFrames();

// Closes the context, the device and the recording, and forgets the frame
// clock (tests; the runner keeps them for the whole run).
void SoundOutput_Reset();
