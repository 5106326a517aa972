/*
 * Each room and game request only writes the pending room code. Command_RoomPrevious,
 * Command_RoomNext and Command_RoomRestart all go through Command_RoomGoto, and a missing room
 * reports a fatal error whose abort code replaces the room number just stored.
 */
#include "Run/Command_Room.h"

#include <cstdio>

#include "Code/ErrorReport.h"
#include "Code/World.h"
#include "Game/Room_Change.h"
#include "Room/Room_Main.h"
#include "Run/Run_Global.h"

namespace {

void Abort(const char* message)
{
    ReportRuntimeError(message, true);
    NewRoomCode = ROOM_CODE_ABORT;
}

}  // namespace

void Command_RoomGoto(int room)
{
    // This is stored before the existence test, so a failed goto still ends with Abort's
    // ROOM_CODE_ABORT as the last write.
    NewRoomCode = room;
    g_Run.transitionKind = 0;
    if (Room_Exists(room)) return;
    char text[64];
    std::snprintf(text, sizeof text, "Unexisting room number: %d", room);
    Abort(text);
}

void Command_RoomPrevious()
{
    if (g_Room.currentIndex == Room_First()) {
        Abort("Moving to previous room before the first room.");
        return;
    }
    Command_RoomGoto(Room_Previous(g_Room.currentIndex));
}

void Command_RoomNext()
{
    if (g_Room.currentIndex == Room_Last()) {
        Abort("Moving to next room after the last room.");
        return;
    }
    Command_RoomGoto(Room_Next(g_Room.currentIndex));
}

void Command_RoomRestart()
{
    Command_RoomGoto(g_Room.currentIndex);
}

void Command_EndGame()
{
    NewRoomCode = ROOM_CODE_END;
}

void Command_RestartGame()
{
    NewRoomCode = ROOM_CODE_RESTART;
}

void Game_EndFromError()
{
    Command_EndGame();
}
