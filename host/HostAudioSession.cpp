#include "host/HostAudioSession.h"

namespace {
bool s_otherAudioPlaying = false;
}

bool HostAudioSession_IsOtherAudioPlaying()
{
    return s_otherAudioPlaying;
}

void HostAudioSession_SetOtherAudioPlaying(bool playing)
{
    s_otherAudioPlaying = playing;
}

bool HostAudioSession_SetCategory(HostAudioCategory, const char**)
{
    return true;
}

bool HostAudioSession_SetPreferredSampleRate(double, const char**)
{
    return true;
}

bool HostAudioSession_SetActive(bool, const char**)
{
    return true;
}

void HostAudioSession_Observe(HostAudioInterruptionHandler, HostAudioRouteChangeHandler, void*) {}
