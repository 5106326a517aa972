// Saved games: the whole running game in a byte buffer or a save-area file.
// Saving happens at once; loading is queued and applied at the start of the
// next step (Game_ProcessQueuedLoad, first action of DoAStep), so a load
// never replaces a room while its events run.
//
// Record (version 851), typed values through the buffer's typed writes with
// nothing between them; bool is an s32 1 or 0; string is the text and its NUL
// (no text: the one-byte text 0x04):
//    1 s32 version 851          2 s32 game id         3 s32 current room
//    4 s32 NewRoomCode          5 s32 transition_kind 6 s32 score
//    7 bool show_score          8 bool caption set    9 string caption_score
//   10 s32 lives               11 bool show_lives    12 string caption_lives
//   13 f64 health              14 bool show_health   15 string caption_health
//   16 s32 cursor_sprite       17 s32 step counter   18 bool drawing enabled
//   19 the globals (Globals_Save: variable list, s32 n, n s32 flags)
//   20 s32 room store slots n  21 s32 instance id counter
//   22 s32 tile id counter
//   23 per slot: bool stored, then the room's record (CRoom::Serialise)
//   24 the virtual keys (s32 851, s32 count, per key two s16 and ten s32)
//
// Loading reads the whole record aside first (the globals into a list of
// their own, every stored room into a new CRoom whose instances join no list
// or map): a record that is short or malformed anywhere ("WARNING: Load game
// failed, the saved game is damaged\n"), whose current room is not stored
// or whose pending room-change code is none the frame knows, leaves the
// running game as it was. A record of another version
// changes nothing. Only then is the running game replaced.
#pragma once

// game_save_buffer: writes the record at the buffer's position; false when no
// buffer has that handle.
bool Game_Save(int buffer);
// game_save: the record into a new grow buffer of 131072 bytes, written
// atomically as the save-area file name.
void Game_SaveToFile(const char* name);
// game_load: reads the save-area file (else the bundle file) into a new
// buffer and queues it; warnings for a null name, a missing file, and a load
// already queued (the new buffer is then freed).
void Game_LoadFromFile(const char* name);
// game_load_buffer: queues game code's buffer (kept in use until the load;
// never freed by it). False with a warning when a load is already queued or
// the buffer does not exist.
bool Game_QueueLoadBuffer(int buffer);
// Applies the queued load; false when nothing was queued or the record was
// refused, else the virtual keys' result. A file's buffer is freed.
bool Game_ProcessQueuedLoad();
// Whether a load is queued.
bool Game_LoadQueued();
// Drops a queued load (its file buffer freed).
void Game_ClearQueuedLoad();
