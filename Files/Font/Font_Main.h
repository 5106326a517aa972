// The font table: one CFontTW per index, read from the game data's FONT
// chunk and grown at run time from font files and sprites. An index is the
// font's identifier for game code and is never reused: additions take a new
// last slot named "__newfont<index>", a deleted font leaves an empty slot.
// The table also keeps the FONT chunk's character table (256 16-bit codes
// in its last 512 bytes) for fonts made from sprites, and the process's one
// FreeType library.
//
// FONT payload: u32 count, count u32 record offsets (0: an empty slot; the
// record layout is in Font_Class.h), ..., the character table.
//
// The area's state is one record, g_Fonts (Font_FreeAll empties it), and
// the text layer's g_Text (Graphics_Text.h); Font_Reset resets both.
#pragma once

#include "Base/AssetTable.h"
#include "Base/Types.h"
#include "Font/Font_Class.h"

struct FontState {
    AssetTable<CFontTW> table;
    const u8* characters = nullptr;  // the character table in the game data, or null
};
extern FontState& g_Fonts;

constexpr int kFontCharacterTableBytes = 512;

// FONT: fills the table (every record, glyph and page entry checked against
// the file); false for a payload that does not fit the file.
bool Font_Load(u8* payload, u32 length);
// Destroys every font and name (the table is empty), forgets the character
// table and installs the compiler's font-name lookup; the FreeType library
// is made on first need.
void Font_FreeAll();
// The area's reset: Font_FreeAll, then the text layer (GR_Text_Reset).
void Font_Reset();
// Releases every font's own texture (graphics start-up, before the game
// data is read).
void Font_InitTextures();
int Font_Count();
bool Font_Exists(int index);
// Null outside the table and for an empty slot.
CFontTW* Font_Get(int index);
// "<undefined>" outside the table and for an empty slot.
const char* Font_GetName(int index);
// The first font named exactly name, or -1.
int Font_Find(const char* name);

// A new font-engine font from a font file (save area first, then the
// bundle); its index.
int Font_Add(const char* fileName, int size, bool bold, bool italic, int first, int last);
// A new sprite font whose frame i shows character-table entry first + i
// (the code first + i itself past the table, or without one); its index.
int Font_AddSprite(int sprite, int first, bool proportional, int separation);
// A new sprite font whose frame i shows the i-th character of the text.
int Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation);
// Replaces the font at a used index by a new one (the name is kept); false
// for an index outside the table or an empty slot.
bool Font_Replace(int index, const char* fileName, int size, bool bold, bool italic, int first, int last);
// Frame i shows the character of code first + i.
bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation);
bool Font_ReplaceSpriteExt(int index, int sprite, const char* characters, bool proportional, int separation);
// Destroys the font and its name; the slot stays, empty. False for an
// index outside the table or an empty slot.
bool Font_Delete(int index);
