// CFontTW: one font, turning 16-bit character codes into glyph quads. Four
// kinds differ only in where the glyph images come from:
//   - game data: glyph rectangles on a texture page, the records read in
//     place from the FONT chunk;
//   - font engine: a font file opened with FreeType at run time, whose
//     glyphs are rendered when first used into the font's glyph cache;
//   - sprite: every glyph is one frame of a sprite;
//   - the built-in font "debug" over the debug font's image and table.
// All share one glyph table sorted by character code, one lookup (binary
// search), one width rule and the four drawing operations. Texts are
// NUL-terminated 16-bit units; a character without a glyph draws nothing
// and does not move the pen.
//
// FONT record (little-endian words, offsets from the start of the file):
//    0 name (text)   4 face name (text, 0 none)   8 size   12 bold
//   16 italic   20 bits 0-15 first character, 16-23 charset, 24-31
//   antialias + 1   24 last character   28 page entry (0 none)   32 x scale
//   (f32)   36 y scale (f32)   40 glyph count G   44 G glyph offsets,
//   ascending by character. Glyph: seven 16-bit fields (CFontGlyph).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Base/Types.h"

struct TexturePageEntry;
struct GlyphCache;
struct GlyphCacheCell;

// One glyph, 14 bytes as stored in the game data.
struct __attribute__((packed)) CFontGlyph {
    u16 character;
    s16 x, y;         // on the font's texture; both -1 (0xFFFF): a font-engine glyph not cached
    s16 width;        // of the rectangle and the quad; sprite fonts: the frame
    s16 height;
    s16 shift;        // advance to the next glyph
    s16 offset;       // of the quad from the pen
};
static_assert(sizeof(CFontGlyph) == 14, "CFontGlyph is 14 bytes");

constexpr s16 kGlyphNotCached = -1;
constexpr int kFontRecordBytes = 44;
constexpr int kFontGlyphBytes = (int)sizeof(CFontGlyph);

class CFontTW {
public:
    CFontTW();
    // A font-engine font: first raised to 0 and last lowered to 255 (stored
    // only), then the file is loaded (save area first, then the bundle).
    CFontTW(const char* fileName, int size, bool bold, bool italic, int first, int last);
    // A sprite font: frame i shows the i-th character of the UTF-8 text.
    CFontTW(int sprite, const char* characters, bool proportional, int separation);
    virtual ~CFontTW();
    CFontTW(const CFontTW&) = delete;
    CFontTW& operator=(const CFontTW&) = delete;

    // Releases what the font owns and puts every field back (size 12, first
    // 32, last 128, no sprite, scale 1, inset 0.5, no glyphs).
    void Clear();
    // Fills the font from the FONT record at recordOffset of the loaded game
    // file (already checked by the table's reader).
    bool LoadFromChunk(u32 recordOffset);
    // The built-in font: glyph i from box-table entry i (x, y, width,
    // height), over texture textureId of 256 x 128.
    void ConstructDebugFont(const u8 (*boxes)[4], int first, int last, int textureId);

    // Shift of the character's glyph, 0 without one.
    int GetShift(u16 c);
    // Sum of the shifts of the characters that have glyphs; the x scale is
    // not applied. 0 for null or empty text.
    int TextWidth(const u16* text);
    int GetLineHeight() const { return lineHeight; }

    // One line with its pen starting at (x, y), the top of the line. Colours
    // are colour words; angles in degrees; alpha 0..1. The gradient draws
    // take the corner colours top-left, top-right, bottom-right, bottom-left.
    void Draw(const u16* text, u32 colour, float x, float y, float alpha);
    void DrawTransformed(const u16* text, u32 colour, float x, float y, float xscale, float yscale, float angle,
                         float alpha);
    void DrawColour(const u16* text, const u32 colours[4], float x, float y, float alpha);
    void DrawTransformedColour(const u16* text, const u32 colours[4], float x, float y, float xscale, float yscale,
                               float angle, float alpha);

    const char* GetFaceName() const { return faceName.empty() && !hasFaceName ? nullptr : faceName.c_str(); }
    int GetSize() const { return size; }
    bool GetBold() const { return bold; }
    bool GetItalic() const { return italic; }
    int GetFirst() const { return first; }
    int GetLast() const { return last; }
    // The page entry's address when the font has one, else its texture id.
    s64 GetTexture() const;
    // Releases the font's own texture (start-up).
    void CreateTexture();

    // The glyph of c, or null; runs the glyph-use rule for it.
    CFontGlyph* UseGlyph(u16 c);
    int GlyphCount() const { return (int)glyphs.size(); }
    const CFontGlyph* Glyph(int i) const { return glyphs[(size_t)i]; }
    bool IsSpriteFont() const { return spriteFont; }
    bool IsEngineFont() const { return cache != nullptr; }
    const GlyphCache* Cache() const { return cache.get(); }

    // ---- Fields ----
    std::string faceName;
    bool hasFaceName = false;
    int size = 12;
    bool bold = false, italic = false;
    int first = 32, last = 128;
    int sprite = -1;
    bool spriteFont = false;
    int textureWidth = 0, textureHeight = 0;
    int lineHeight = 0;
    int textureId = -1;
    TexturePageEntry* entry = nullptr;   // game data's, or owned (ownsEntry)
    bool ownsEntry = false;
    std::vector<CFontGlyph*> glyphs;     // sorted by character
    std::vector<CFontGlyph> ownGlyphs;   // records of kinds that make their own
    float xscale = 1.0f, yscale = 1.0f;
    float inset = 0.5f;
    std::vector<u8> fontData;            // the font file (font engine)
    std::unique_ptr<GlyphCache> cache;   // font engine only
    std::vector<GlyphCacheCell*> cells;  // per glyph, the cell that last held it

private:
    int Find(u16 c) const;
    // Loads the font file and builds glyphs and cache (Font_Engine.cpp).
    void LoadFontFile();
    // Own records, pointed at in character order.
    void AdoptGlyphs(std::vector<CFontGlyph> records);
    void DrawSpriteGlyph(const CFontGlyph* g, u32 colour, float x, float y, float xscale, float yscale, float angle,
                         float alpha) const;
};

// Number of 16-bit units before the terminating 0 (0 for null).
int UTF16_Length(const u16* text);
