// Font-engine fonts: the glyph cache of a font opened with FreeType.
//
// A font's glyphs are rendered only when first used (measured or drawn) into
// one cache texture of fixed cells, each cell uploaded alone. When every
// cell is taken the cell assigned longest ago is reused: cells go round in
// the order they were assigned, and using a glyph only stamps its cell with
// the frame counter, which keeps the cell's pixels until the batch is
// flushed (a cell stamped this frame is reused only after a flush). Glyphs
// are clipped to their cells.
#pragma once

#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Base/Types.h"

struct CFontGlyph;
struct GLTexture;

struct GlyphCacheCell {
    GlyphCacheCell* next = nullptr;
    GlyphCacheCell* prev = nullptr;
    CFontGlyph* glyph = nullptr;  // the glyph it holds, or none
    int x = 0, y = 0;             // on the cache texture
    u32 frame = 0;                // frame counter when last used
};

struct GlyphCache {
    GlyphCache() = default;
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // A texture of width x height (transparent white) and its cells; takes
    // the face (released with the cache).
    void Init(int width, int height, FT_Face face);
    // Renders the glyph into the cell assigned longest ago and uploads it;
    // the cell.
    GlyphCacheCell* AddGlyph(CFontGlyph* glyph, u32 frame);

    std::vector<GlyphCacheCell> cells;  // creation order; linked head to tail
    GlyphCacheCell* head = nullptr;     // assigned most recently
    GlyphCacheCell* tail = nullptr;     // assigned longest ago
    GLTexture* texture = nullptr;       // the texture table's
    int textureId = -1;
    FT_Face face = nullptr;
    int cellWidth = 0, cellHeight = 0;
    int width = 0, height = 0;
    int flushes = 0;                    // flushes reusing a cell used this frame

private:
    void ClearCell(const GlyphCacheCell* cell);
    void CopyBitmap(const GlyphCacheCell* cell, const FT_Bitmap& bitmap, int top);
};

// The process's FreeType library (made on first need; null when FreeType
// cannot start, reported once).
FT_Library Font_FreeTypeLibrary();
