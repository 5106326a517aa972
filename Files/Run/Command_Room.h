// The room and game commands under the built-ins: each only sets the pending
// room-change code NewRoomCode (Game/Room_Change.h), which the frame acts on
// at its end; the room requests also set transition_kind to 0. A room that does not
// exist is a fatal runtime error ("Unexisting room number: " and the number)
// and the code becomes ROOM_CODE_ABORT. Several requests in one step: the last
// one wins.
#pragma once

void Command_RoomGoto(int room);
// The room before (after) the current one in the room order; in the first
// (last) room "Moving to previous room before the first room." ("Moving to
// next room after the last room."), fatal, abort.
void Command_RoomPrevious();
void Command_RoomNext();
// The current room again.
void Command_RoomRestart();
// ROOM_CODE_END, ROOM_CODE_RESTART.
void Command_EndGame();
void Command_RestartGame();
// The end request of fatal error paths: the same as Command_EndGame.
void Game_EndFromError();
