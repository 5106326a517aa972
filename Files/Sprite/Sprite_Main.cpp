// The sprite table, its SPRT reader, and the sprite services of the game
// model.
#include "Sprite/Sprite_Main.h"

#include <cstdio>

#include "Base/MemoryManager.h"
#include "Code/ResourceNames.h"
#include "Game/GameFile.h"

// Kept for the whole run: never destroyed, so nothing is torn down at exit.
SpriteState& g_Sprites = *new SpriteState;

// ---- The table -------------------------------------------------------------------------------

bool Sprite_Load(u8* payload, u32 length)
{
    // Emptying the table first means a second load replaces the sprites rather than adding to
    // them; a failure later in the loop returns with the slots read so far still in the table.
    Sprite_Reset();
    AssetTable<CSprite>& t = g_Sprites.table;
    u32 count = 0;
    // The slot offsets follow a 4-byte field, so slot i's record offset is read at payload + 4 +
    // 4*i; for example, slot 2's is read at payload + 12.
    if (!GameFile_ListCount(payload, length, &count)) return false;
    t.Resize(count);
    for (u32 i = 0; i < count; ++i) {
        u32 record = Read_U32(payload + 4 + 4 * i);
        // A zero offset makes no sprite for the slot, so it stays as Resize left it.
        if (record == 0) continue;
        u32 nameOffset = 0;
        // The name offset is checked before any sprite is made, so a bad name stops the load
        // without allocating one.
        if (!GameFile_ReadU32(record, &nameOffset) || !GameFile_TextOk(nameOffset)) return false;
        auto* sprite = new CSprite();
        // The sprite is placed in its slot before it is loaded, so a failed LoadFromChunk leaves
        // it where a later Sprite_Reset clears it.
        t.items[i] = sprite;
        if (!sprite->LoadFromChunk(record)) return false;
        const char* name = GameFile_Text(nameOffset);
        t.SetName(i, name != nullptr ? name : "");
        sprite->index = (int)i;
        // The sprite's name points at the table's own copy, so it must be set after SetName.
        sprite->name = t.names[i];
    }
    return true;
}

void Sprite_Reset()
{
    g_Sprites.table.Clear();
    // Clearing these keeps a drawn instance or a cursor no-cull setting from an earlier run from
    // reaching the new table.
    g_Sprites.drawnInstance = nullptr;
    g_Sprites.noCull = false;
    Resource_SetFinder(RESOURCE_SPRITE, Sprite_Find);
}

void Sprite_InitTextures()
{
    for (CSprite* s : g_Sprites.table.items) {
        if (s == nullptr) continue;
        s->InitTexture();
        s->InitLocalTPE();
    }
}

int Sprite_Count()
{
    return g_Sprites.table.Count();
}

bool Sprite_Exists(int index)
{
    return Sprite_Data(index) != nullptr;
}

CSprite* Sprite_Data(int index)
{
    return g_Sprites.table.Data(index);
}

const char* Sprite_Name(int index)
{
    return g_Sprites.table.Name(index);
}

int Sprite_Find(const char* name)
{
    return g_Sprites.table.Find(name);
}

int Sprite_AddEmpty()
{
    AssetTable<CSprite>& t = g_Sprites.table;
    char name[32];
    // The name takes the count before Append, so it matches the new index: with 5 slots,
    // "__newsprite5" goes to index 5.
    std::snprintf(name, sizeof name, "__newsprite%d", t.Count());
    auto* sprite = new CSprite();
    int index = t.Append(sprite, name);
    sprite->index = index;
    // As in the load, the name points at the table's copy made by Append.
    sprite->name = t.names[(size_t)index];
    return index;
}

bool Sprite_Delete(int index)
{
    return g_Sprites.table.Delete(index);
}

// ---- The game model's view -------------------------------------------------------------------

bool Sprite_GetGeometry(int index, SpriteGeometry* out)
{
    const CSprite* s = Sprite_Data(index);
    // Returning here leaves *out as the caller gave it.
    if (s == nullptr) return false;
    out->left = s->bboxLeft;
    out->top = s->bboxTop;
    out->right = s->bboxRight;
    out->bottom = s->bboxBottom;
    out->originX = s->originX;
    out->originY = s->originY;
    out->width = s->width;
    out->height = s->height;
    out->precise = s->precise;
    out->frames = s->frameCount;
    out->kind = s->kind;
    return true;
}

namespace {

SpriteBox BoxOf(const SpritePose& p)
{
    return {p.left, p.top, p.right, p.bottom};
}

}  // namespace

bool Sprite_CollisionPoint(int sprite, const SpritePose& p, int px, int py)
{
    const CSprite* s = Sprite_Data(sprite);
    // The && makes a missing sprite count as no collision before any mask is read.
    return s != nullptr && s->CollisionPoint(p.frame, BoxOf(p), p.x, p.y, px, py, p.xscale, p.yscale, p.angle);
}

bool Sprite_CollisionRectangle(int sprite, const SpritePose& p, int left, int top, int right, int bottom)
{
    const CSprite* s = Sprite_Data(sprite);
    return s != nullptr &&
           s->CollisionRectangle(p.frame, BoxOf(p), p.x, p.y, {left, top, right, bottom}, p.xscale, p.yscale, p.angle);
}

bool Sprite_CollisionEllipse(int sprite, const SpritePose& p, int left, int top, int right, int bottom)
{
    const CSprite* s = Sprite_Data(sprite);
    return s != nullptr &&
           s->CollisionEllipse(p.frame, BoxOf(p), p.x, p.y, {left, top, right, bottom}, p.xscale, p.yscale, p.angle);
}

bool Sprite_CollisionLine(int sprite, const SpritePose& p, int x1, int y1, int x2, int y2)
{
    const CSprite* s = Sprite_Data(sprite);
    return s != nullptr && s->CollisionLine(p.frame, BoxOf(p), p.x, p.y, x1, y1, x2, y2, p.xscale, p.yscale, p.angle);
}

bool Sprite_PreciseCollision(int sprite, const SpritePose& p, int otherSprite, const SpritePose& q)
{
    const CSprite* s = Sprite_Data(sprite);
    const CSprite* o = Sprite_Data(otherSprite);
    // Both sprites must exist; p's scale and angle are passed before q's, matching the order of
    // PreciseCollision's parameters.
    return s != nullptr && o != nullptr &&
           s->PreciseCollision(p.frame, BoxOf(p), p.x, p.y, o, q.frame, BoxOf(q), q.x, q.y, p.xscale, p.yscale,
                               p.angle, q.xscale, q.yscale, q.angle);
}
