// Font-engine fonts: the font file opened with FreeType, the glyph metrics
// and the glyph cache.
#include "Font/Font_Engine.h"

#include <algorithm>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Font/Font_Class.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/LoadSave.h"

namespace {

// Starting side of the square cache texture; LoadFontFile doubles it until enough cells fit.
constexpr int kFirstCacheSize = 512;
constexpr int kCellsWanted = 20;
// Pixels left between neighbouring cells and before the first row and column.
constexpr int kCellGap = 2;
// RGBA of an empty pixel: white with alpha 0, so a glyph's coverage only has to set the alpha
// byte.
constexpr u8 kClearPixel[4] = {255, 255, 255, 0};

// 26.6 fixed point rounded up to whole pixels.
int Ceil26(FT_Pos v)
{
    // Adding 63 before dropping the six fraction bits rounds up: 64 (1.0) gives 1, and 65 (just
    // over 1.0) gives 2.
    return (int)((v + 63) >> 6);
}

// The whole file from the save area, else from the bundle; false when
// neither holds it.
bool ReadFontFile(const char* name, std::vector<u8>* out)
{
    int size = 0;
    u8* data = nullptr;
    // The save area is asked first, so a save file hides a bundled file of the same name.
    if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, &size);
    if (data == nullptr) return false;
    // The bytes are copied into the font's own vector and the loaded buffer is freed, so the font
    // owns the only copy.
    out->assign(data, data + size);
    MEM_FREE(data);
    return true;
}

// Coverage of pixel x of a bitmap row by its pixel mode.
u8 Coverage(const FT_Bitmap& b, const u8* row, unsigned x)
{
    // Returns 0..255. MONO packs 8 pixels per byte, high bit first: x = 10 reads byte 1 with mask
    // 0x20. GRAY2 packs 4 per byte, scaled by 85 so 3 becomes 255. GRAY4 packs 2 per byte, scaled
    // by 17 so 15 becomes 255. Any other mode is read as one byte per pixel.
    switch (b.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        return (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2:
        return (u8)(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4:
        return (u8)(((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 17);
    default:
        return row[x];
    }
}

}  // namespace

// On any failure it warns and returns with fontData empty and no cache made. On success the face
// goes to the cache, which releases it.
void CFontTW::LoadFontFile()
{
    const char* name = faceName.c_str();
    if (!ReadFontFile(name, &fontData)) {
        WarningConsole->Output("FreeType :: unable to find font file %s\n", name);
        return;
    }
    FT_Face face = nullptr;
    // FreeType reads the face from fontData in place, so fontData must stay unchanged while the
    // face lives.
    FT_Error e = FT_New_Memory_Face(Font_FreeTypeLibrary(), fontData.data(), (FT_Long)fontData.size(), 0, &face);
    if (e != 0) {
        WarningConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", (unsigned)e, e, name);
        fontData.clear();
        return;
    }
    const char* failure = nullptr;
    // Both resolutions are 0, so FreeType uses 72 dpi and size points equal size pixels. Size 12
    // is passed as 768 in 26.6.
    if ((e = FT_Set_Char_Size(face, 0, (FT_F26Dot6)size * 64, 0, 0)) != 0)
        failure = "Unable to set font pixel size";
    else if ((e = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0)
        failure = "Unable to select unicode font character map";
    if (failure != nullptr) {
        WarningConsole->Output("FreeType :: error = %08x(%d) :: %s\n", (unsigned)e, e, failure);
        // The face is released before its bytes are cleared, since it reads from them.
        FT_Done_Face(face);
        fontData.clear();
        return;
    }

    const FT_Size_Metrics& m = face->size->metrics;
    // Every cache cell is max advance by line height, rounded up; glyph sizes below are clamped to
    // it.
    int cellWidth = Ceil26(m.max_advance), cellHeight = Ceil26(m.height);
    std::vector<CFontGlyph> records;
    // The space first; characters past 16 bits have no place in a glyph.
    int spaceShift = 0;
    // The space record is always made, even when the space fails to load; its advance then stays
    // 0.
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
        spaceShift = Ceil26(face->glyph->advance.x);
    records.push_back({32, 0, 0, 0, 0, (s16)spaceShift, 0});
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
        // The glyph's character field is 16 bits, so codes above 0xFFFF are left out.
        if (c > 0xFFFF) continue;
        // kGlyphNotCached marks a glyph with no cell yet; AddGlyph sets its place on first use.
        CFontGlyph g = {(u16)c, kGlyphNotCached, kGlyphNotCached, 0, 0, 0, 0};
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& gm = face->glyph->metrics;
            // Clipped to the cell the glyph is cached in.
            g.width = (s16)std::clamp(Ceil26(gm.width), 0, cellWidth);
            // Height runs from the line top (ascender) down to the glyph's bottom. With ascender
            // 12 px, glyph height 9 px and bearing 9 px it is 12; a descender of height 12 and
            // bearing 8 gives 16, clamped to cellHeight.
            g.height = (s16)std::clamp(Ceil26(m.ascender + gm.height - gm.horiBearingY), 0, cellHeight);
            g.shift = (s16)Ceil26(gm.horiAdvance);
            g.offset = (s16)Ceil26(gm.horiBearingX);
        }
        records.push_back(g);
    }
    AdoptGlyphs(std::move(records));
    lineHeight = cellHeight;

    int cap = std::max(GR_Texture_GetMaxSize(), kFirstCacheSize);
    int s = kFirstCacheSize;
    while (s < cap && (s64)s * s / ((s64)(lineHeight + 4) * (cellWidth + 4)) < kCellsWanted) s *= 2;
    cache = std::make_unique<GlyphCache>();
    // The cache takes the face and releases it in its destructor.
    cache->Init(s, s, face);
    // One empty entry per glyph record.
    cells.assign(glyphs.size(), nullptr);
    textureId = cache->textureId;
    inset = 0.0f;
}

// ---- The glyph cache ----

GlyphCache::~GlyphCache()
{
    if (face != nullptr) FT_Done_Face(face);
}

void GlyphCache::Init(int w, int h, FT_Face f)
{
    width = w;
    height = h;
    face = f;
    // Cells are laid out even when the texture has no pixel memory; AddGlyph then refuses every
    // glyph.
    textureId = GR_Texture_Create(w, h, false);
    texture = GR_Texture_GetHandle(textureId);
    if (texture != nullptr && texture->pixels != nullptr) {
        int n = texture->Width() * texture->Height();
        for (int i = 0; i < n; ++i) std::memcpy(texture->pixels + (size_t)i * 4, kClearPixel, 4);
    }
    const FT_Size_Metrics& m = face->size->metrics;
    cellWidth = Ceil26(m.max_advance);
    cellHeight = Ceil26(m.height);
    // Four pixels of each side are kept back, and each cell takes its size plus the gap. At w =
    // 512 with cellWidth 16 that gives 508 / 18 = 28 columns.
    int rows = (h - 4) / (cellHeight + kCellGap), columns = (w - 4) / (cellWidth + kCellGap);
    // A cell larger than the texture gives a negative count, clamped to 0; head and tail stay null
    // and AddGlyph returns null.
    int count = std::max(rows, 0) * std::max(columns, 0);
    cells.assign((size_t)count, GlyphCacheCell{});
    int x = kCellGap, y = kCellGap;
    for (int i = 0; i < count; ++i) {
        GlyphCacheCell& c = cells[(size_t)i];
        c.x = x;
        c.y = y;
        // The links point into cells, which is not resized after this, so they stay valid.
        c.prev = i > 0 ? &cells[(size_t)i - 1] : nullptr;
        c.next = i + 1 < count ? &cells[(size_t)i + 1] : nullptr;
        x += cellWidth + kCellGap;
        // Rows wrap when the next cell would run past the right edge. At w = 512 and cellWidth 16,
        // cell 27 starts at x = 488 and cell 28 would start at 506 > 496, so 28 cells fit per row,
        // matching columns.
        if (x > w - cellWidth) {
            x = kCellGap;
            y += cellHeight + kCellGap;
        }
    }
    // Head is the first cell made and tail the last, so the first glyph goes into the last cell.
    head = count > 0 ? &cells.front() : nullptr;
    tail = count > 0 ? &cells.back() : nullptr;
}

void GlyphCache::ClearCell(const GlyphCacheCell* cell)
{
    // Pixels are 4 bytes, and rows are one texture width apart.
    int stride = texture->Width();
    for (int r = 0; r < cellHeight; ++r)
        for (int c = 0; c < cellWidth; ++c)
            std::memcpy(texture->pixels + ((size_t)(cell->y + r) * stride + (size_t)(cell->x + c)) * 4, kClearPixel,
                        4);
}

void GlyphCache::CopyBitmap(const GlyphCacheCell* cell, const FT_Bitmap& b, int top)
{
    int stride = texture->Width();
    // top is the bitmap's first row below the cell top. Rows are cut so top + r stays under
    // cellHeight; a negative top skips the first -top bitmap rows, so nothing is written above the
    // cell.
    int rows = std::min((int)b.rows, cellHeight - top), columns = std::min((int)b.width, cellWidth);
    for (int r = std::max(0, -top); r < rows; ++r) {
        const u8* src = b.buffer + (ptrdiff_t)r * b.pitch;
        u8* dest = texture->pixels + ((size_t)(cell->y + top + r) * stride + (size_t)cell->x) * 4;
        for (int c = 0; c < columns; ++c) {
            // The colour stays white and only alpha carries the coverage.
            dest[c * 4 + 0] = dest[c * 4 + 1] = dest[c * 4 + 2] = 255;
            dest[c * 4 + 3] = Coverage(b, src, (unsigned)c);
        }
    }
}

GlyphCacheCell* GlyphCache::AddGlyph(CFontGlyph* glyph, u32 frame)
{
    // Without cells or pixel memory the glyph keeps its uncached position.
    if (tail == nullptr || texture == nullptr || texture->pixels == nullptr) return nullptr;
    GlyphCacheCell* cell = tail;
    // The longest-assigned cell moves to the head. With one cell, head and tail are the same and
    // nothing is relinked.
    if (cell != head) {
        tail = cell->prev;
        tail->next = nullptr;
        cell->prev = nullptr;
        cell->next = head;
        head->prev = cell;
        head = cell;
    }
    if (cell->glyph != nullptr) {
        if (cell->frame == frame) {
            // Vertices queued this frame may still sample the old glyph's pixels, so they are
            // drawn before those pixels are overwritten.
            Graphics::Flush();
            ++flushes;
        }
        // The evicted glyph goes back to uncached, so its next use brings it in again.
        cell->glyph->x = cell->glyph->y = kGlyphNotCached;
    }
    cell->glyph = glyph;
    glyph->x = (s16)cell->x;
    glyph->y = (s16)cell->y;
    // The cell is cleared first, so a smaller new bitmap leaves none of the old glyph's pixels.
    ClearCell(cell);
    FT_UInt index = FT_Get_Char_Index(face, glyph->character);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
        face->glyph->bitmap.rows > 0) {
        const FT_Size_Metrics& m = face->size->metrics;
        // The offset is the ascender minus the bearing, rounded up: 12 px minus 9 px gives 3.
        CopyBitmap(cell, face->glyph->bitmap, (int)((m.ascender + 63 - face->glyph->metrics.horiBearingY) >> 6));
    }
    // The whole cell is uploaded even when nothing was copied, so the cleared pixels replace the
    // old glyph's.
    GR_Texture_UpdateRegion(texture, cell->x, cell->y, cellWidth, cellHeight);
    return cell;
}
