// Sprites and backgrounds for tests of the game model: a sprite of a given
// geometry (no frames to draw, no masks unless a test adds them) or a
// background of a given size (no image) put into a slot of the real table,
// which grows with empty slots to reach it.
#pragma once

#include "Background/Background_Main.h"
#include "Sprite/Sprite_Main.h"

// Puts a sprite of the geometry into slot index (null empties the slot);
// returns it.
inline CSprite* TestSprite_Set(int index, const SpriteGeometry* g)
{
    if (index < 0) return nullptr;
    CSprite*& slot = g_Sprites.table.Slot((size_t)index);
    delete slot;
    slot = nullptr;
    if (g == nullptr) return nullptr;
    slot = new CSprite();
    slot->index = index;
    slot->bboxLeft = g->left;
    slot->bboxTop = g->top;
    slot->bboxRight = g->right;
    slot->bboxBottom = g->bottom;
    slot->originX = g->originX;
    slot->originY = g->originY;
    slot->width = g->width;
    slot->height = g->height;
    slot->precise = g->precise;
    slot->frameCount = g->frames;
    slot->kind = g->kind;
    if (g->kind == SPRITE_KIND_BITMAP && g->frames > 0) slot->entries.assign((size_t)g->frames, nullptr);
    slot->boundingRadius = Sprite_BoundingRadius(g->width, g->height, g->originX, g->originY);
    return slot;
}

// A mask of w x h from rows of '#' (solid) and '.' (empty).
inline SpriteMask TestMask(std::initializer_list<const char*> rows)
{
    SpriteMask m;
    m.height = (int)rows.size();
    m.width = m.height > 0 ? (int)std::char_traits<char>::length(*rows.begin()) : 0;
    for (const char* row : rows)
        for (int x = 0; x < m.width; ++x) m.bits.push_back(row[x] == '#' ? 1 : 0);
    return m;
}

// Puts a background of w x h without an image into slot index (a negative
// width empties the slot).
inline CBackground* TestBackground_Set(int index, int w, int h)
{
    if (index < 0) return nullptr;
    CBackground*& slot = g_Backgrounds.table.Slot((size_t)index);
    delete slot;
    slot = nullptr;
    if (w < 0) return nullptr;
    slot = new CBackground();
    slot->width = w;
    slot->height = h;
    return slot;
}
