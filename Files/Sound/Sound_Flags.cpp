/*
 * Stores the audio switches and the room-speed callback; until one is installed the speed reads 0.
 */
#include "Sound/Sound_Flags.h"

bool g_UseNewAudio = false;
bool g_NoAudio = false;

namespace {
int (*s_roomSpeed)() = nullptr;
}

void Sound_SetRoomSpeedQuery(int (*query)())
{
    s_roomSpeed = query;
}

int Sound_RoomSpeed()
{
    return s_roomSpeed != nullptr ? s_roomSpeed() : 0;
}
