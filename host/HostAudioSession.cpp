/*
 * Keeps the audio session's only state in g_Host: a "other audio playing" flag that tests set, and
 * one interruption handler with its user pointer. The configuration calls succeed and do nothing.
 */
#include "host/HostAudioSession.h"
#include "host/HostState.h"

bool HostAudioSession_IsOtherAudioPlaying()
{
    return g_Host.otherAudioPlaying;
}

void HostAudioSession_SetOtherAudioPlaying(bool playing)
{
    g_Host.otherAudioPlaying = playing;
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

void HostAudioSession_Observe(HostAudioInterruptionHandler interruption, HostAudioRouteChangeHandler, void* user)
{
    // The route-change handler is dropped, so no route change is ever reported, and each call
    // replaces the previous observer.
    g_Host.audioInterruption = interruption;
    g_Host.audioObserver = user;
}

void HostAudioSession_SimulateInterruption(int type)
{
    // Delivered only while an interruption handler is set.
    if (g_Host.audioInterruption != nullptr) g_Host.audioInterruption(type, g_Host.audioObserver);
}
