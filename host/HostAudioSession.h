// The device's audio session as the application shell sets it up. On this
// host there is no session to configure: every call succeeds and changes
// nothing, and no interruption or route change is reported unless a test
// simulates one. No other application's audio is playing unless a test says
// so.
#pragma once

enum class HostAudioCategory {
    Ambient,      // mixes with other audio
    SoloAmbient,  // silences other audio
};

bool HostAudioSession_IsOtherAudioPlaying();
// What HostAudioSession_IsOtherAudioPlaying answers (false at start).
void HostAudioSession_SetOtherAudioPlaying(bool playing);
// Each returns false (with the error text in *error) when it fails.
bool HostAudioSession_SetCategory(HostAudioCategory category, const char** error);
bool HostAudioSession_SetPreferredSampleRate(double hertz, const char** error);
bool HostAudioSession_SetActive(bool active, const char** error);

// Interruption notices (type 1 began, 0 ended) and route changes (a reason
// code, the session's category and the previous route, as texts) go to
// these handlers.
using HostAudioInterruptionHandler = void (*)(int type, void* user);
using HostAudioRouteChangeHandler = void (*)(int reason, const char* category, const char* previousRoute, void* user);
void HostAudioSession_Observe(HostAudioInterruptionHandler interruption, HostAudioRouteChangeHandler routeChange,
                              void* user);

// Reports an interruption (1 began, 0 ended) to the observer, as the device
// does when a call or another application takes the audio.
void HostAudioSession_SimulateInterruption(int type);
