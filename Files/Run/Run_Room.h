// Game start and end, and entering and leaving rooms.
//
// The room store holds, per room index, the run-time CRoom built for it or
// null. A persistent room keeps its CRoom (and its instances) in its slot
// between visits; any other room is freed when left. While a kept room is
// not current its instances are in no object instance list and not in the
// instance id map. Persistent instances of a room being left travel to the
// next one as copies in the carried list.
//
// Entering a new room runs, in order: the Create events and creation codes of
// the placed instances in placement order (skipping instances carried over),
// Game Start (first room only), the room's creation code, Room Start. A kept
// room runs only Room Start (and Game Start when first).
#pragma once

class CRoom;

// The game's start; a game waiting for the debugger's IDE does not enter its
// first room (Run_EnterFirstRoom does, once the IDE lets it run).
void StartGame();
void EndGame();
// Enters the first room of the room order (and a room it goes to at once).
void Run_EnterFirstRoom();
// first: the first room of a game (clears the input, raises Game Start).
void StartRoom(int index, bool first);
// gameEnding: called by EndGame (raises Game End after Room End).
void EndRoom(bool gameEnding);

// The room store: its slot count and the room of a slot (null for an empty
// slot or an index outside).
int RoomStore_Count();
CRoom* RoomStore_Get(int index);
// Sizes the store to count slots: rooms of dropped slots are freed, new
// slots are empty.
void RoomStore_Resize(int count);
// Puts room into a slot (growing the store), freeing the room it held.
void RoomStore_Set(int index, CRoom* room);

// Frees every room of the store, the carried instances and a queued game
// load; no current room afterwards (a new game, tests, process end).
void Run_FreeGame();

// "-headless": called right after a room's creation code has run; ends the
// run (EngineExit) with status 0, or 2 when an error has aborted the game.
[[noreturn]] void Runner_HeadlessExit();
