/*
 * Keeps the font table, the FONT chunk's character table and the FreeType library handle.
 * Font_Load empties everything through Font_FreeAll, then checks each record with RecordOk before
 * building its font, and keeps a pointer to the payload's trailing character table. Run-time fonts
 * enter through Append, which takes a new last slot and names it after its index. Replacements go
 * through Replace, which keeps the slot's name. Sprite fonts get their characters from
 * SpriteCharacters: Font_AddSprite maps frames through TableCode, while Font_ReplaceSprite uses
 * first + i directly.
 */
#include "Font/Font_Main.h"

#include <string>

#include "Base/Console.h"
#include "Base/UTF8.h"
#include "Code/ResourceNames.h"
#include "Font/Font_Engine.h"
#include "Font/Graphics_Text.h"
#include "Game/GameFile.h"
#include "Graphics/Graphics_Texture.h"
#include "Sprite/Sprite_Main.h"

// Allocated and never deleted, so the table is never destroyed at program exit.
FontState& g_Fonts = *new FontState;

namespace {

// The most frames a sprite font takes characters for (codes are 16 bits).
constexpr int kMaxSpriteFontFrames = 0x10000;

struct FreeTypeLibrary {
    FT_Library library = nullptr;
    // Set before the first start-up attempt, so a failed start is not retried.
    bool tried = false;
};
FreeTypeLibrary& g_FreeType = *new FreeTypeLibrary;

// A font record and everything it points at lies inside the file.
bool RecordOk(u32 record)
{
    if (!GameFile_Contains(record, kFontRecordBytes)) return false;
    const u8* p = g_GameFile.data + record;
    // Word 28 is a page-entry offset, where 0 means none; word 40 is the glyph count, and the
    // glyph offsets follow the record.
    u32 entry = Read_U32(p + 28), count = Read_U32(p + 40);
    if (Read_U32(p) == 0 || !GameFile_TextOk(Read_U32(p)) || !GameFile_TextOk(Read_U32(p + 4))) return false;
    if (entry != 0 && !GameFile_Contains(entry, sizeof(TexturePageEntry))) return false;
    // count · 4 is checked in 64 bits first: count 0x40000001 wraps to 4 in 32 bits, but
    // 0x100000004 exceeds the file.
    if ((u64)count * 4 > g_GameFile.size || !GameFile_Contains(record + kFontRecordBytes, count * 4)) return false;
    for (u32 i = 0; i < count; ++i) {
        u32 glyph = Read_U32(p + kFontRecordBytes + 4 * i);
        // A zero glyph offset rejects the whole record.
        if (glyph == 0 || !GameFile_Contains(glyph, kFontGlyphBytes)) return false;
    }
    return true;
}

// A new last slot named "__newfont<index>"; its index.
int Append(CFontTW* font)
{
    AssetTable<CFontTW>& t = g_Fonts.table;
    // The name needs the index, which is known only after appending; index 7 becomes "__newfont7".
    int index = t.Append(font, "");
    t.SetName((size_t)index, ("__newfont" + std::to_string(index)).c_str());
    return index;
}

bool Replace(int index, CFontTW* font)
{
    AssetTable<CFontTW>& t = g_Fonts.table;
    // Data is null outside the table and for an empty slot. The new font is then deleted, so
    // Replace always takes ownership of it.
    if (t.Data(index) == nullptr) {
        delete font;
        return false;
    }
    // Only the font changes; the slot's name stays.
    delete t.items[(size_t)index];
    t.items[(size_t)index] = font;
    return true;
}

// The UTF-8 text of the codes code(i) for every frame of the sprite.
template <typename Code>
std::string SpriteCharacters(int sprite, Code code)
{
    const CSprite* s = Sprite_Data(sprite);
    // A missing sprite gives no frames, and the count is clamped to 0..65536.
    int frames = s != nullptr ? std::min(std::max(s->frameCount, 0), kMaxSpriteFontFrames) : 0;
    // A code of at most 0xFFFF takes at most 3 UTF-8 bytes. Ten frames get a 31-byte buffer, which
    // is cut to the written length below.
    std::string text((size_t)frames * 3 + 1, '\0');
    char* p = text.data();
    for (int i = 0; i < frames; ++i) UTF8_PutChar(&p, code(i));
    text.resize((size_t)(p - text.data()));
    return text;
}

// Character-table entry first + i; the code first + i itself past the table
// or without one.
u16 TableCode(int first, int i)
{
    int at = first + i;
    // Past the 256 entries the code is the position itself: first 250 with i = 10 gives 260.
    if (g_Fonts.characters == nullptr || at < 0 || at >= kFontCharacterTableBytes / 2) return (u16)at;
    const u8* p = g_Fonts.characters + 2 * at;
    // Entries are little-endian: bytes 0x41, 0x00 give 65.
    return (u16)(p[0] | p[1] << 8);
}

}  // namespace

FT_Library Font_FreeTypeLibrary()
{
    if (!g_FreeType.tried) {
        g_FreeType.tried = true;
        FT_Error e = FT_Init_FreeType(&g_FreeType.library);
        if (e != 0) {
            WarningConsole->Output("Error while initialising FreeType %d\n", e);
            g_FreeType.library = nullptr;
        }
    }
    return g_FreeType.library;
}

bool Font_Load(u8* payload, u32 length)
{
    // Fonts from an earlier load are destroyed first. A record failing the check returns false,
    // leaving the fonts already built in the table.
    Font_FreeAll();
    u32 count = 0;
    if (!GameFile_ListCount(payload, length, &count)) return false;
    // The payload must hold the count, its offsets and the 512-byte table; 3 fonts need at least 4
    // + 12 + 512 = 528 bytes. The sum is done in 64 bits, so a huge count cannot wrap.
    if ((u64)4 + 4 * (u64)count + kFontCharacterTableBytes > length) return false;
    AssetTable<CFontTW>& t = g_Fonts.table;
    t.Resize(count);
    for (u32 i = 0; i < count; ++i) {
        u32 record = Read_U32(payload + 4 + 4 * i);
        // A zero offset leaves the slot empty.
        if (record == 0) continue;
        if (!RecordOk(record)) return false;
        auto* f = new CFontTW();
        f->LoadFromChunk(record);
        t.items[i] = f;
        t.SetName(i, GameFile_Text(Read_U32(g_GameFile.data + record)));
    }
    // A pointer into the payload, not a copy, so the payload must outlive this use.
    g_Fonts.characters = payload + length - kFontCharacterTableBytes;
    return true;
}

void Font_FreeAll()
{
    // Called for its side effect: FreeType start-up is tried here on the first call.
    Font_FreeTypeLibrary();
    g_Fonts.table.Clear();
    g_Fonts.characters = nullptr;
    Resource_SetFinder(RESOURCE_FONT, Font_Find);
}

void Font_Reset()
{
    Font_FreeAll();
    GR_Text_Reset();
}

void Font_InitTextures()
{
    for (CFontTW* f : g_Fonts.table.items)
        if (f != nullptr) f->CreateTexture();
}

int Font_Count()
{
    return g_Fonts.table.Count();
}

bool Font_Exists(int index)
{
    return g_Fonts.table.Data(index) != nullptr;
}

CFontTW* Font_Get(int index)
{
    return g_Fonts.table.Data(index);
}

const char* Font_GetName(int index)
{
    return g_Fonts.table.Name(index);
}

int Font_Find(const char* name)
{
    return g_Fonts.table.Find(name);
}

int Font_Add(const char* fileName, int size, bool bold, bool italic, int first, int last)
{
    return Append(new CFontTW(fileName, size, bold, italic, first, last));
}

int Font_AddSprite(int sprite, int first, bool proportional, int separation)
{
    // Frame i gets character-table entry first + i.
    std::string text = SpriteCharacters(sprite, [first](int i) { return TableCode(first, i); });
    return Append(new CFontTW(sprite, text.c_str(), proportional, separation));
}

int Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation)
{
    return Append(new CFontTW(sprite, characters, proportional, separation));
}

bool Font_Replace(int index, const char* fileName, int size, bool bold, bool italic, int first, int last)
{
    // Checked before the font is built, so a bad index never opens a font file.
    if (!Font_Exists(index)) return false;
    return Replace(index, new CFontTW(fileName, size, bold, italic, first, last));
}

bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation)
{
    if (!Font_Exists(index)) return false;
    // Codes here are first + i, with no character-table lookup.
    std::string text = SpriteCharacters(sprite, [first](int i) { return (u16)(first + i); });
    return Replace(index, new CFontTW(sprite, text.c_str(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int index, int sprite, const char* characters, bool proportional, int separation)
{
    if (!Font_Exists(index)) return false;
    return Replace(index, new CFontTW(sprite, characters, proportional, separation));
}

bool Font_Delete(int index)
{
    return g_Fonts.table.Delete(index);
}
