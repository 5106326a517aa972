// The engine's entry points of synchronised groups: the checks of a sound
// added to a group, and pass-throughs to the stream front.
#include "Base/Console.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Stream.h"
#include "Sound/SoundHardware.h"
#include "Sound/Sound_Backend.h"

int Audio_CreateSyncGroup(bool loop)
{
    // With the engine off nothing would stop the group's worker.
    if (!Audio_EngineOn()) return -1;
    // The OpenAL error state is checked right after creation, so a failure there is reported under
    // this function's name.
    int group = COggAudio::CreateSyncGroup(loop);
    Audio_CheckALError("Audio_CreateSyncGroup");
    return group;
}

void Audio_DestroySyncGroup(int group)
{
    COggAudio::DestroySyncGroup(group);
}

// Only a stream sound from a loaded audio group can join a group. Each failed check prints its
// message and returns -1 before the stream front is asked.
int Audio_PlayInSyncGroup(int group, int soundId)
{
    if (!Audio_EngineOn()) return -1;
    CAudioSound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        WarningConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->IsStream()) {
        WarningConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        WarningConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
        return -1;
    }
    // A streamed sound's file is resolved before the stream front opens it.
    if (sound->streamed) Audio_ResolveStreamFile(sound);
    // Source -1 marks a group member rather than a voice start; the sound itself does not loop and
    // starts at 0 seconds.
    return COggAudio::PlaySound(-1, sound, false, group, 0.0f);
}

void Audio_StartSyncGroup(int group)
{
    COggAudio::StartSyncGroup(group);
}

void Audio_StopSyncGroup(int group)
{
    COggAudio::StopSyncGroup(group);
}

void Audio_PauseSyncGroup(int group)
{
    COggAudio::PauseSyncGroup(group);
}

void Audio_ResumeSyncGroup(int group)
{
    COggAudio::ResumeSyncGroup(group);
}

double Audio_SyncGroupGetTrackPos(int group)
{
    return COggAudio::GetSyncGroupPosition(group);
}

bool Audio_SyncGroupIsPlaying(int group)
{
    // With the engine off this reads as not playing, without asking the stream front.
    if (!Audio_EngineOn()) return false;
    return COggAudio::IsSyncGroupPlaying(group);
}
