// The system's music player (one file, its own volume, loops, position),
// which the older sound layer plays MP3 music through. On this host an MP3
// file is decoded with libmpg123 and streamed onto an OpenAL source of its own
// on the current context, outside every pool of sources; without a current
// context no player can be made.
//
// A player is fed on the main thread: HostMusicPlayer_Update runs every
// frame (the sound tick) and before the output is mixed in step with the
// frames, and queues about three quarters of a second ahead.
#pragma once

struct HostMusicPlayer;

// A player for the MP3 file at path, stopped at 0 seconds, volume 1, no
// loops. Null, with a description of the failure in error (size bytes), when
// the file cannot be opened or decoded or there is no current context.
HostMusicPlayer* HostMusicPlayer_Create(const char* path, char* error, int size);
// Stops and frees the player (null: nothing).
void HostMusicPlayer_Release(HostMusicPlayer* player);
// Stops and frees every player (the output closes).
void HostMusicPlayer_ReleaseAll();

// Extra passes after the first: 0 plays the file once, -1 (any negative
// count) loops it endlessly.
void HostMusicPlayer_SetNumberOfLoops(HostMusicPlayer* player, int loops);
// 0 to 1 (clamped).
void HostMusicPlayer_SetVolume(HostMusicPlayer* player, float volume);
float HostMusicPlayer_Volume(const HostMusicPlayer* player);
// Moves the position (seconds from the start, clamped to the file); a playing
// player plays on from there.
void HostMusicPlayer_SetCurrentTime(HostMusicPlayer* player, double seconds);
double HostMusicPlayer_CurrentTime(const HostMusicPlayer* player);
// Plays from the current position (false when it cannot).
bool HostMusicPlayer_Play(HostMusicPlayer* player);
// Stops playing and keeps the position.
void HostMusicPlayer_Pause(HostMusicPlayer* player);
void HostMusicPlayer_Stop(HostMusicPlayer* player);
// Told to play and not yet at the end of its last pass.
bool HostMusicPlayer_IsPlaying(const HostMusicPlayer* player);

// Keeps every playing player's source fed; a player whose last pass has been
// heard to the end stops, back at 0 seconds.
void HostMusicPlayer_Update();
