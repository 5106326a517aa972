/*
 * Implements CFontTW, whose constructors (game-data record, sprite, built-in debug font, and the
 * font-engine loader) all end in one table of glyph pointers sorted by character code. Find
 * binary-searches that table, and UseGlyph wraps Find; every measurement and draw goes through
 * UseGlyph, so engine fonts render a glyph into their cache on first use and stamp its cell with
 * the current frame. Each draw chooses its source: sprite fonts draw sprite frames, the others
 * sample the page entry's texture (with inset) or their own texture id. Clear resets every field
 * and runs first in the destructor, LoadFromChunk and ConstructDebugFont.
 */
#include "Font/Font_Class.h"

#include <algorithm>
#include <cmath>

#include "Base/UTF8.h"
#include "Font/Font_Engine.h"
#include "Game/GameFile.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Sprite/Sprite_Main.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
// Angles whose magnitude is below this take the unrotated path: axis-aligned quads and no sine or
// cosine.
constexpr float kNoRotation = 0.001f;
constexpr u16 kSpace = 32;
constexpr int kDebugImageWidth = 256;
constexpr int kDebugImageHeight = 128;
// Corner ids in bit 0 and bit 16 of the corner colours: top-left, top-right,
// bottom-right, bottom-left.
constexpr u32 kCornerMask = 0x10001u;
// Indexed in the corner order the quads use: top-left, top-right, bottom-right, bottom-left.
constexpr u32 kCornerBits[4] = {0, 0x1u, 0x10000u, 0x10001u};
constexpr int kSpaceShiftNone = -999;

// The texture a glyph quad samples: the page and the source offset of the
// font's entry (with the inset), or its own texture.
struct GlyphSource {
    GLTexture* texture = nullptr;
    float us = 0, vs = 0;
    float sx = 0, sy = 0;
    float inset = 0;
};

// The corner colours of a plain or transformed glyph.
void PlainColours(u32 colour, float alpha, u32 out[4])
{
    // The colour's low 24 bits are kept and the alpha's byte replaces the top 8, so any alpha
    // already in colour is ignored.
    u32 c = (colour & 0xFFFFFFu) | GR_AlphaToByte(alpha) << 24;
    for (int k = 0; k < 4; ++k) out[k] = c;
    // When the texture layer asks for corner ids, bits 0 and 16 of each corner's word are
    // overwritten with that corner's id, at the cost of those colour bits.
    if (GR_Texture_GetCornerIds())
        for (int k = 0; k < 4; ++k) out[k] = (out[k] & ~kCornerMask) | kCornerBits[k];
}

// The quad of glyph g with its corners given, sampled from src.
bool EmitGlyph(const GlyphSource& src, const CFontGlyph* g, const u32 colours[4], const QuadCorners& corners)
{
    float i = src.inset;
    // The glyph rectangle is moved by the entry's position on the page, widened by the inset on
    // every side, then scaled to texture units; e.g. x 10, sx 100, inset 0.5, us 1/1024 gives l =
    // 109.5/1024.
    float l = src.us * ((float)g->x + src.sx - i), t = src.vs * ((float)g->y + src.sy - i);
    float r = src.us * ((float)g->x + src.sx + (float)g->width + i);
    float b = src.vs * ((float)g->y + src.sy + (float)g->height + i);
    // A false result is passed up, and DrawTransformed then stops the whole text.
    return GR_Texture_DrawQuad(src.texture, colours, corners, l, t, r, b);
}

// The merge factor of position p along a text of width w; 0 for a text of
// no width.
float Along(int p, int w)
{
    // E.g. p 30 along w 120 gives 0.25.
    return w != 0 ? (float)p / (float)w : 0.0f;
}

void GradientColours(const u32 colours[4], int p, int shift, int w, u32 out[4])
{
    // The left corners take the glyph's start and the right corners its end (p + shift), the top
    // row blending colours 0 to 1 and the bottom row 3 to 2, so one gradient spans the whole text;
    // e.g. W 100, p 40, shift 10 gives factors 0.4 and 0.5.
    out[0] = Colour_Merge(colours[0], colours[1], Along(p, w));
    out[1] = Colour_Merge(colours[0], colours[1], Along(p + shift, w));
    out[2] = Colour_Merge(colours[3], colours[2], Along(p + shift, w));
    out[3] = Colour_Merge(colours[3], colours[2], Along(p, w));
}

}  // namespace

int UTF16_Length(const u16* text)
{
    int n = 0;
    if (text != nullptr)
        while (text[n] != 0) ++n;
    return n;
}

// ---- Construction ----

CFontTW::CFontTW() = default;

CFontTW::CFontTW(const char* fileName, int size_, bool bold_, bool italic_, int first_, int last_)
{
    faceName = fileName != nullptr ? fileName : "";
    hasFaceName = true;
    size = size_;
    bold = bold_;
    italic = italic_;
    first = std::max(first_, 0);
    last = std::min(last_, 255);
    LoadFontFile();
}

CFontTW::CFontTW(int spriteIndex, const char* characters, bool proportional, int separation)
{
    CSprite* s = Sprite_Data(spriteIndex);
    // Without the sprite the font stays cleared: no glyphs, and not a sprite font.
    if (s == nullptr) return;
    sprite = spriteIndex;
    spriteFont = true;
    std::vector<u16> chars;
    const char* p = characters != nullptr ? characters : "";
    while (UTF8_CharSize(p) != 0) chars.push_back(UTF8_GetChar(&p));
    // A text without a space is cut to the frame count and gets a space of its own with no frame;
    // a text with one keeps only the characters that have frames. E.g. "ABC" over 5 frames gives
    // A, B, C and a space: 4 glyphs.
    bool hasSpace = std::find(chars.begin(), chars.end(), kSpace) != chars.end();
    size_t frames = s->frameCount > 0 ? (size_t)s->frameCount : 0;
    size_t n = std::min(chars.size(), frames);
    if (!hasSpace) {
        chars.resize(n);
        chars.push_back(kSpace);
    }
    size_t count = hasSpace ? n : n + 1;
    s16 sep = (s16)separation;
    std::vector<CFontGlyph> records(count);
    int widest = kSpaceShiftNone;
    for (size_t i = 0; i < count; ++i) {
        CFontGlyph& g = records[i];
        // Sprite glyphs keep the frame index in width, which DrawSpriteGlyph hands to the sprite
        // as the frame.
        g = {chars[i], 0, 0, (s16)i, (s16)s->height, 0, 0};
        if (proportional && i < frames) {
            // The frame's visible columns, right edge excluded: the cropped
            // part of a page frame, else the frame's opaque bounds.
            int left, right;
            TexturePageEntry* e = !s->ownsEntries && i < s->entries.size() ? s->entries[i] : nullptr;
            if (e != nullptr) {
                left = e->xOffset;
                right = e->xOffset + e->cropWidth;
            } else {
                SpriteBox box = s->GetFrameRect((int)i);
                left = box.left;
                right = box.right + 1;
            }
            // E.g. visible columns 3 to 12 (right 13) and separation 2 give shift 12 and offset
            // -3, so the visible part starts at the pen.
            g.shift = (s16)(right + sep - left);
            g.offset = (s16)-left;
        } else {
            // Monospaced: the sprite's width plus the separation.
            g.shift = (s16)(s->width + sep);
        }
        if (i < n) widest = std::max(widest, (int)g.shift);
    }
    if (!hasSpace) records[n].shift = (s16)widest;
    lineHeight = s->height;
    AdoptGlyphs(std::move(records));
    // After sorting, first is the lowest code and last is first plus the glyph count; e.g. the
    // digits with an added space give first 32 and last 43.
    if (!glyphs.empty()) first = glyphs.front()->character;
    last = first + GlyphCount();
}

CFontTW::~CFontTW()
{
    Clear();
}

void CFontTW::Clear()
{
    cache.reset();  // the face reads the font data: it goes first
    cells.clear();
    fontData.clear();
    fontData.shrink_to_fit();
    faceName.clear();
    hasFaceName = false;
    // Only a texture the font made itself is freed.
    if (textureId >= 0) GR_Texture_Free(textureId);
    textureId = -1;
    // A game-data entry lies inside the game file and is only dropped; only the debug font's own
    // entry is unregistered and deleted.
    if (ownsEntry) {
        GR_TPE_Unregister(entry);
        delete entry;
    }
    entry = nullptr;
    ownsEntry = false;
    glyphs.clear();
    ownGlyphs.clear();
    size = 12;
    bold = italic = false;
    first = 32;
    last = 128;
    sprite = -1;
    spriteFont = false;
    textureWidth = textureHeight = 0;
    lineHeight = 0;
    xscale = yscale = 1.0f;
    inset = 0.5f;
}

bool CFontTW::LoadFromChunk(u32 recordOffset)
{
    Clear();
    u8* base = g_GameFile.data;
    const u8* p = base + recordOffset;
    u32 entryOffset = Read_U32(p + 28);
    // Points into the loaded game file; it is not owned (Clear left ownsEntry false).
    entry = entryOffset != 0 ? (TexturePageEntry*)(base + entryOffset) : nullptr;
    size = Read_S32(p + 8);
    bold = Read_U32(p + 12) != 0;
    italic = Read_U32(p + 16) != 0;
    // Only bits 0-15; the charset and antialias bits are dropped.
    first = (int)(Read_U32(p + 20) & 0xFFFF);
    last = Read_S32(p + 24);
    if (entry != nullptr) {
        textureWidth = entry->width;
        textureHeight = entry->height;
    }
    xscale = Read_F32(p + 32);
    yscale = Read_F32(p + 36);
    const char* face = GameFile_Text(Read_U32(p + 4));
    if (face != nullptr) {
        faceName = face;
        hasFaceName = true;
    }
    u32 count = Read_U32(p + 40);
    glyphs.resize(count);
    for (u32 i = 0; i < count; ++i) {
        // Pointers into the game data, used unsorted: Find relies on the chunk's ascending order.
        // ownGlyphs stays empty, and lineHeight ends as the tallest glyph.
        glyphs[i] = (CFontGlyph*)(base + Read_U32(p + 44 + 4 * i));
        lineHeight = std::max(lineHeight, (int)glyphs[i]->height);
    }
    return true;
}

void CFontTW::ConstructDebugFont(const u8 (*boxes)[4], int first_, int last_, int texture)
{
    Clear();
    faceName = "debug";
    hasFaceName = true;
    size = 10;
    first = first_;
    last = last_;
    std::vector<CFontGlyph> records;
    // Reads last - first + 1 box entries, e.g. 96 for 32..127, so boxes must hold that many.
    for (int i = 0; i < last - first + 1; ++i) {
        const u8* b = boxes[i];
        // Shift equals the box width, and the offset is 0.
        records.push_back({(u16)(first + i), b[0], b[1], b[2], b[3], b[2], 0});
        lineHeight = std::max(lineHeight, (int)b[3]);
    }
    AdoptGlyphs(std::move(records));
    // One entry covering the whole 256 x 128 image on the given texture, registered so that
    // page-entry draws find it; Clear unregisters it.
    entry = new TexturePageEntry{0, 0, kDebugImageWidth, kDebugImageHeight, 0, 0, kDebugImageWidth,
                                 kDebugImageHeight, kDebugImageWidth, kDebugImageHeight, (s16)texture};
    ownsEntry = true;
    GR_TPE_Register(entry);
    textureWidth = kDebugImageWidth;
    textureHeight = kDebugImageHeight;
}

void CFontTW::AdoptGlyphs(std::vector<CFontGlyph> records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const CFontGlyph& a, const CFontGlyph& b) { return a.character < b.character; });
    // glyphs points into ownGlyphs, so ownGlyphs must not be resized while glyphs is in use.
    ownGlyphs = std::move(records);
    glyphs.clear();
    for (CFontGlyph& g : ownGlyphs) glyphs.push_back(&g);
}

// ---- Queries ----

int CFontTW::Find(u16 c) const
{
    // With no glyphs, high is -1 and the search returns -1 at once.
    int low = 0, high = GlyphCount() - 1;
    while (low <= high) {
        // Written this way so low + high cannot overflow.
        int middle = low + (high - low) / 2;
        u16 m = glyphs[(size_t)middle]->character;
        if (m == c) return middle;
        if (m < c) low = middle + 1;
        else high = middle - 1;
    }
    return -1;
}

CFontGlyph* CFontTW::UseGlyph(u16 c)
{
    int i = Find(c);
    if (i < 0) return nullptr;
    CFontGlyph* g = glyphs[(size_t)i];
    if (cache != nullptr) {
        u32 frame = GR_Timing_FrameCounter();
        // Engine fonts only: a glyph with both coordinates kGlyphNotCached is rendered into the
        // cache now. cells is indexed like glyphs, and the cell holding the glyph gets the current
        // frame on each use.
        if (g->x == kGlyphNotCached && g->y == kGlyphNotCached) cells[(size_t)i] = cache->AddGlyph(g, frame);
        if (cells[(size_t)i] != nullptr) cells[(size_t)i]->frame = frame;
    }
    return g;
}

int CFontTW::GetShift(u16 c)
{
    const CFontGlyph* g = UseGlyph(c);
    return g != nullptr ? g->shift : 0;
}

int CFontTW::TextWidth(const u16* text)
{
    int w = 0;
    if (text == nullptr) return 0;
    // Measuring goes through UseGlyph too, so it also fills the engine cache.
    for (const u16* p = text; *p != 0; ++p) w += GetShift(*p);
    return w;
}

s64 CFontTW::GetTexture() const
{
    return entry != nullptr ? GR_TextureValue_FromEntry(entry) : (s64)textureId;
}

void CFontTW::CreateTexture()
{
    // Only releases; with textureId -1 SourceOf falls back to the page entry or finds nothing.
    if (textureId >= 0) GR_Texture_Free(textureId);
    textureId = -1;
}

// ---- Drawing ----

namespace {

// Where the font's glyphs are sampled from; false when it has no texture.
bool SourceOf(const CFontTW& f, GlyphSource* src)
{
    if (f.entry != nullptr) {
        TextureRecord* r = GR_Texture_GetRecord(f.entry->texture);
        if (r == nullptr || r->texture == nullptr) return false;
        *src = {r->texture, r->uScale, r->vScale, (float)f.entry->x, (float)f.entry->y, f.inset};
        return true;
    }
    TextureRecord* r = GR_Texture_GetRecord(f.textureId);
    if (r == nullptr || r->texture == nullptr) return false;
    *src = {r->texture, r->uScale, r->vScale, 0.0f, 0.0f, 0.0f};
    return true;
}

}  // namespace

void CFontTW::DrawSpriteGlyph(const CFontGlyph* g, u32 colour, float x, float y, float xs, float ys, float angle,
                              float alpha) const
{
    CSprite* s = Sprite_Data(sprite);
    // The space has no frame of its own and draws nothing.
    if (s != nullptr && g->character != kSpace) s->Draw(g->width, colour, x, y, xs, ys, angle, alpha);
}

void CFontTW::Draw(const u16* text, u32 colour, float x, float y, float alpha)
{
    // Applies the font's own scale, with no rotation.
    DrawTransformed(text, colour, x, y, xscale, yscale, 0.0f, alpha);
}

void CFontTW::DrawTransformed(const u16* text, u32 colour, float x, float y, float xs, float ys, float angle,
                              float alpha)
{
    if (text == nullptr) return;
    if (spriteFont && !Sprite_Exists(sprite)) return;
    GlyphSource src;
    // With no texture to sample, the text draws nothing.
    if (!spriteFont && !SourceOf(*this, &src)) return;
    u32 colours[4];
    PlainColours(colour, alpha, colours);
    // Only texture quads are widened by the inset, matching the widened texture coordinates.
    float i = spriteFont ? 0.0f : inset;
    bool turned = std::fabs(angle) >= kNoRotation;
    float s = turned ? std::sin(angle * kDegToRad) : 0.0f, c = turned ? std::cos(angle * kDegToRad) : 1.0f;
    float P = x, Q = y;
    for (const u16* p = text; *p != 0; ++p) {
        const CFontGlyph* g = UseGlyph(*p);
        if (g == nullptr) continue;
        float w = (float)g->width, h = (float)g->height, off = (float)g->offset;
        if (!turned) {
            if (spriteFont) {
                DrawSpriteGlyph(g, colour, P + off * xs, y, xs, ys, angle, alpha);
            } else {
                float l = P + off * xs;
                // Corners in top-left, top-right, bottom-right, bottom-left order, x row then y
                // row, each pushed out by the inset.
                QuadCorners q = {{l - i, l + w * xs + i, l + w * xs + i, l - i},
                                 {y - i, y - i, y + h * ys + i, y + h * ys + i}};
                if (!EmitGlyph(src, g, colours, q)) return;
            }
            P += (float)g->shift * xs;
            continue;
        }
        // The pen moves along (c, -s); e.g. at 90 degrees c is about 0 and s is 1, so each shift
        // moves the pen up by shift times xs.
        float ox = P + c * xs * off, oy = Q - s * xs * off;
        if (spriteFont) {
            DrawSpriteGlyph(g, colour, ox, oy, xs, ys, angle, alpha);
        } else {
            // (x2, y2) is the top-right corner; (dx, dy) is the glyph's downward side,
            // perpendicular to the baseline.
            float x2 = ox + c * w * xs, y2 = oy - s * w * xs;
            float dx = s * h * ys, dy = c * h * ys;
            QuadCorners q = {{ox - i, x2 - i, x2 + dx + i, ox + dx + i}, {oy - i, y2 - i, y2 + dy + i, oy + dy + i}};
            if (!EmitGlyph(src, g, colours, q)) return;
        }
        P += c * xs * (float)g->shift;
        Q -= s * xs * (float)g->shift;
    }
}

void CFontTW::DrawColour(const u16* text, const u32 colours[4], float x, float y, float alpha)
{
    if (text == nullptr) return;
    // W and pos are unscaled, so the gradient factor is independent of the drawing scale.
    int W = TextWidth(text), pos = 0;
    float P = x;
    for (const u16* p = text; *p != 0; ++p) {
        const CFontGlyph* g = UseGlyph(*p);
        if (g == nullptr) continue;
        u32 corner[4];
        GradientColours(colours, pos, g->shift, W, corner);
        float at = P + (float)g->offset * xscale;
        if (spriteFont) {
            CSprite* s = Sprite_Data(sprite);
            if (s == nullptr) return;
            if (g->character != kSpace)
                s->DrawGeneral(g->width, corner, 0, 0, (float)s->width, (float)s->height, at, y, xscale, yscale, 0,
                               alpha);
        } else if (entry != nullptr) {
            GR_TPE_DrawGeneral(entry, corner, g->x, g->y, g->width, g->height, at, y, xscale, yscale, 0, alpha);
        } else {
            GR_Texture_DrawGeneral(textureId, corner, g->x, g->y, g->width, g->height, at, y, 1, 1, 0, alpha);
        }
        pos += g->shift;
        P += (float)g->shift * xscale;
    }
}

void CFontTW::DrawTransformedColour(const u16* text, const u32 colours[4], float x, float y, float xs, float ys,
                                    float angle, float alpha)
{
    if (text == nullptr) return;
    int W = TextWidth(text), pos = 0;
    // No small-angle path here: sine and cosine are always computed.
    float s = std::sin(angle * kDegToRad), c = std::cos(angle * kDegToRad);
    float P = x, Q = y;
    for (const u16* p = text; *p != 0; ++p) {
        const CFontGlyph* g = UseGlyph(*p);
        if (g == nullptr) continue;
        u32 corner[4];
        GradientColours(colours, pos, g->shift, W, corner);
        float ox = P + c * (float)g->offset * xs, oy = Q - s * (float)g->offset * xs;
        if (spriteFont) {
            CSprite* sp = Sprite_Data(sprite);
            if (sp == nullptr) return;
            if (g->character != kSpace)
                sp->DrawGeneral(g->width, corner, 0, 0, (float)sp->width, (float)sp->height, ox, oy, xs, ys, angle,
                                alpha);
        } else if (entry != nullptr) {
            // The page and texture draws take radians, the sprite draw degrees.
            GR_TPE_DrawGeneral(entry, corner, g->x, g->y, g->width, g->height, ox, oy, xs, ys, angle * kDegToRad,
                               alpha);
        } else {
            GR_Texture_DrawGeneral(textureId, corner, g->x, g->y, g->width, g->height, ox, oy, xs, ys,
                                   angle * kDegToRad, alpha);
        }
        pos += g->shift;
        P += c * (float)g->shift * xs;
        Q -= s * (float)g->shift * xs;
    }
}
