/*
 * Holds the installed room-speed query; with none installed, the speed reads 0.
 */
#include "Game/Game_Room.h"

namespace {
int (*s_roomSpeed)() = nullptr;
}

void Game_SetRoomSpeedQuery(int (*query)())
{
    s_roomSpeed = query;
}

int Game_RoomSpeed()
{
    return s_roomSpeed != nullptr ? s_roomSpeed() : 0;
}
