// The background table: one CBackground per index, read from the game
// data's BGND chunk and grown at run time (from files, URLs, colours,
// gradients, copies). An index is never reused: run-time additions take a
// new last slot named "__newbackground<index>", a deleted background leaves
// an empty slot.
//
// BGND payload: u32 count, then count u32 record offsets (0: an empty
// slot), from the start of the file. Record (20 bytes): name (text),
// transparent, smooth, preload (non-zero: true), page entry (0: none). The
// size is the entry's full frame size.
//
// The area's state is one record, g_Backgrounds; Background_Reset
// empties it.
#pragma once

#include "Background/Background_Class.h"
#include "Base/AssetTable.h"
#include "Base/Types.h"

class HTTP_REQ_CONTEXT;

struct BackgroundState {
    AssetTable<CBackground> table;
};
extern BackgroundState& g_Backgrounds;

// BGND: fills the table; false for a payload that does not fit the file.
bool Background_Load(u8* payload, u32 length);
// Destroys every background and name and installs the compiler's
// background-name lookup.
void Background_Reset();
// Textures of every background (graphics start-up).
void Background_InitTextures();
int Background_Count();
bool Background_Exists(int index);
// Null outside the table and for an empty slot.
CBackground* Background_Data(int index);
// "<undefined>" outside the table and for an empty slot.
const char* Background_GetName(int index);
// The first background named exactly name, or -1.
int Background_Find(const char* name);
// 0 for a missing background.
int Background_GetWidth(int index);
int Background_GetHeight(int index);

// A new last slot holding an empty background; its index.
int Background_CreateNew();
// A new background from a file (save area first, then the bundle) or an
// "http://" or "https://" URL (empty until the download completes with the
// Image Loaded event); its index, or -1 when the file is missing or does not
// decode (the slot is given back).
int Background_Add(const char* name, bool transparent, bool smooth, bool preload);
// A local file keeping its own alpha.
int Background_AddAlpha(const char* name, bool preload);
// Loads the file or URL into the slot (made when empty); true when a local
// file was loaded.
bool Background_Replace(int index, const char* name, bool transparent, bool smooth, bool preload);
bool Background_ReplaceAlpha(int index, const char* name, bool preload);
// Frees the background and its name; the slot stays, empty.
bool Background_Delete(int index);
// A copy with a bitmap of its own; -1 when the source does not exist.
int Background_Duplicate(int index);
// The slot (made when empty) becomes a copy of source; false when either
// index lies outside the table or the source slot is empty.
bool Background_Assign(int index, int source);

// The completion of a download started by Background_Add or
// Background_Replace: the Image Loaded event's map ("filename", "id",
// "http_status", "status") and the image when it decodes.
int Background_HttpCallback(HTTP_REQ_CONTEXT* request, void* context, int* map);
