// The pending room-change code (NewRoomCode): set by built-ins and by errors,
// acted on at the end of the frame, cleared by the rooms' reset
// (Room_Reset). 0 and up is the index of the room to go to; the negative
// codes are these.
#pragma once

enum RoomCode : int {
    ROOM_CODE_NONE = -1,
    ROOM_CODE_END = -100,      // end the game
    ROOM_CODE_RESTART = -200,  // end the game and start it again
    ROOM_CODE_LOAD = -300,     // load a saved game
    ROOM_CODE_ABORT = -400,    // an error ended the game
};

// The pending room-change code: ROOM_CODE_NONE, a room index or one of the
// codes above.
extern int NewRoomCode;
