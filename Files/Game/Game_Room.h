// What the areas under the game model see of the room being played: its
// speed (frames a second), which fades and skeleton animations count in;
// 0 without a room. The game model installs the query (Engine_Wire);
// without one there is no room.
#pragma once

void Game_SetRoomSpeedQuery(int (*query)());
int Game_RoomSpeed();
