#include "host/HostAudioSession.h"

bool HostAudioSession_IsOtherAudioPlaying()
{
    return false;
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
