/*
 * Defines the pending room-change code, which starts with no change pending.
 */
#include "Game/Room_Change.h"

int NewRoomCode = ROOM_CODE_NONE;
