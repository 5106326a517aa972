// The text layer and the fonts under it: line layout by both rules, where
// aligned and transformed lines start, gradient corners, sprite fonts, and
// the glyph cache of a font-engine font (cells reused in assignment order,
// the flush before a cell used this frame is reused).
#include <string>
#include <vector>

#include "Base/UTF8.h"
#include "Font/Font_Engine.h"
#include "Font/Font_Main.h"
#include "Font/Graphics_Text.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Sprite/Sprite_Main.h"
#include "support/TempFolder.h"
#include "unit/graphics/TextureTest.h"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The lines of a layout as UTF-8 (the control characters kept).
std::vector<std::string> Lines(const char* text, int width)
{
    TStringList list;
    GR_Text_SplitLines(text, width, &list);
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) {
        std::string line;
        for (const u16* p = list.Line(i); *p != 0; ++p) {
            char buf[4];
            char* q = buf;
            UTF8_PutChar(&q, *p);
            line.append(buf, (size_t)(q - buf));
        }
        out.push_back(line);
    }
    return out;
}

std::vector<u16> U16(const char* text)
{
    std::vector<u16> out;
    while (UTF8_CharSize(text) != 0) out.push_back(UTF8_GetChar(&text));
    out.push_back(0);
    return out;
}

class TextLayout : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        GR_Text_Reset();
        Font_FreeAll();
        Sprite_Reset();
        GR_SetDrawAlpha(1.0f);
    }

    void TearDown() override
    {
        GR_Text_Reset();
        Font_FreeAll();
        Sprite_Reset();
        TextureTest::TearDown();
    }

    // The left edge of the first quad a draw queues.
    template <typename Fn>
    static float LeftOfFirstQuad(Fn draw)
    {
        VertexBatch_Reset();
        draw();
        std::vector<TexturedVertex> v = Batch();
        return v.empty() ? -1e9f : v[0].x;
    }
};

// The built-in font: A 11, a 9, space 7, line height 15.
TEST_F(TextLayout, LinesBreakByTheirRule)
{
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a#b", -1, {"a", "b"}},
        {"a\\#b", -1, {"a#b"}},
        {"a\\##b", -1, {"a#", "b"}},
        {"a\r\nb", -1, {"a", "\nb"}},          // the pair's second unit opens the next line
        {"a\r\n\nb", -1, {"a", "\n\nb"}},      // and so does the unit that repeats it
        {"a\n\nb", -1, {"a", "", "b"}},
        {"a\n\rb", -1, {"a", "\rb"}},
        {"", -1, {}},
        {"AAA AAA", 40, {"AAA", "AAA"}},       // 33 + 7: the space reaches the limit
        {"AAAAAA", 30, {"AA", "AA", "AA"}},    // a word broken where it crosses the limit
        {"AB", 5, {}},                         // not even the first character fits
        {"AA#AAAAAAAAAA", 30, {"AA", "AA", "AA", "AA", "AA", "AA"}},
        {"a\nb", 1000, {"a\nb"}},              // LF does not break a wrapped line
        {"a#b", 1000, {"a", "b"}},
        {"AAA   ", 1000, {"AAA"}},             // trailing spaces are cut, no empty line after
        {"  AA", 30, {"  AA"}},                // leading spaces count nothing
        {"AA  AA", 30, {"AA", " AA"}},         // spaces past the first stay at the next line's head
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.width), c.lines) << c.text << " / " << c.width;
    std::string caller = "x#y\\#z";
    GR_Text_Draw(caller.c_str(), -1, -1, 0, 0);
    EXPECT_EQ(caller, "x#y\\#z");
}

TEST_F(TextLayout, MeasuresUseTheWidestLineAndTheSeparation)
{
    EXPECT_EQ(GR_Text_Width("Aa ", -1, -1), 27);
    EXPECT_EQ(GR_Text_Width("a#AA#A", -1, -1), 22);
    EXPECT_EQ(GR_Text_Height("A", 40, -1), 15);  // one line: the line height whatever the separation
    EXPECT_EQ(GR_Text_Height("a#b#c", 20, -1), 55);
    EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
    GR_Text_SetFont(99);  // no such font: the built-in one
    EXPECT_EQ(GR_Text_GetFont(), -1);
    EXPECT_EQ(GR_Text_Width("A", -1, -1), 11);
}

// The space of the built-in font is 7 wide and has a quad (inset 0.5).
TEST_F(TextLayout, AlignedLinesStartBeforeTheirPosition)
{
    struct Case {
        int align;
        float plain;
        float transformed;  // at x scale 2
    };
    for (Case c : {Case{0, 100.0f, 100.0f}, Case{1, 97.0f, 93.0f}, Case{2, 93.0f, 86.0f}}) {
        GR_Text_SetHAlign(c.align);
        EXPECT_FLOAT_EQ(LeftOfFirstQuad([] { GR_Text_Draw(" ", -1, -1, 100, 50); }), c.plain - 0.5f) << c.align;
        EXPECT_FLOAT_EQ(LeftOfFirstQuad([] { GR_Text_DrawTransformed(" ", -1, -1, 100, 50, 2, 1, 0); }),
                        c.transformed - 0.5f)
            << c.align;
    }
    // Three lines of separation 20 in the middle start 30 above.
    GR_Text_SetHAlign(0);
    GR_Text_SetVAlign(1);
    VertexBatch_Reset();
    GR_Text_Draw(" # # ", 20, -1, 0, 100);
    std::vector<TexturedVertex> v = Batch();
    ASSERT_EQ(v.size(), 18u);
    EXPECT_FLOAT_EQ(v[0].y, 70.0f - 0.5f);
    EXPECT_FLOAT_EQ(v[12].y, 110.0f - 0.5f);
}

TEST_F(TextLayout, GradientsRunAcrossTheWholeText)
{
    CFontTW* f = GR_Text_BuiltinFont();
    const u32 colours[4] = {0x0000FF, 0xFF0000, 0x00FF00, 0xFFFFFF};
    std::vector<u16> text = U16("AA");
    VertexBatch_Reset();
    f->DrawColour(text.data(), colours, 0, 0, 1.0f);
    std::vector<TexturedVertex> v = Batch();
    ASSERT_EQ(v.size(), 12u);
    auto rgb = [](u32 c) { return c & 0xFFFFFFu; };
    EXPECT_EQ(rgb(v[0].colour), 0x0000FFu);  // the first glyph's top-left: colour 1
    bool reachedRight = false;
    for (size_t i = 6; i < 12; ++i) reachedRight |= rgb(v[i].colour) == 0xFF0000u;
    EXPECT_TRUE(reachedRight);  // the last glyph's top-right: colour 2
}

// A sprite of two 10 x 10 frames: frame 0 opaque in columns 3..6, frame 1
// in columns 1..6.
class SpriteFonts : public TextLayout {
protected:
    void SetUp() override
    {
        TextLayout::SetUp();
        auto* s = new CSprite();
        for (int frame = 0; frame < 2; ++frame) {
            auto* b = new CBitmap32(10, 10, 0);
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x) b->GetBits()[y * 10 + x] = x >= (frame == 0 ? 3 : 1) && x <= 6 ? ~0u : 0;
            s->bitmaps.push_back(b);
        }
        s->width = s->height = 10;
        s->frameCount = 2;
        s->InitTexture();
        s->InitLocalTPE();
        g_Sprites.table.Append(s, "spr_two");
    }

    static int Width(CFontTW& f, const char* text)
    {
        std::vector<u16> t = U16(text);
        return f.TextWidth(t.data());
    }
};

TEST_F(SpriteFonts, SpacesAndProportionalShifts)
{
    CFontTW abc(0, "abc", false, 0);  // two frames: a and b, and a space added
    EXPECT_EQ(Width(abc, "ab"), 20);
    EXPECT_EQ(Width(abc, " "), 10);
    EXPECT_EQ(Width(abc, "c"), 0);
    EXPECT_EQ(abc.GetFirst(), ' ');
    EXPECT_EQ(abc.GetLast(), ' ' + 3);
    CFontTW empty(0, "", false, 0);
    EXPECT_EQ(Width(empty, " "), -999);
    CFontTW spaced(0, "ab c", false, 0);  // the space lies past the frames: none is added
    EXPECT_EQ(spaced.GlyphCount(), 2);
    EXPECT_EQ(Width(spaced, "ab c"), 20);
    CFontTW proportional(0, "ab", true, 2);  // the frames' visible columns
    EXPECT_EQ(Width(proportional, "a"), 6);
    EXPECT_EQ(Width(proportional, "b"), 8);
    CFontTW none(7, "ab", false, 0);
    EXPECT_EQ(none.GlyphCount(), 0);
}

// Without a FONT chunk, and past the character table, frame i shows the
// code first + i itself.
TEST_F(SpriteFonts, SpriteFontsWithoutACharacterTableTakeTheCodes)
{
    ASSERT_EQ(g_Fonts.characters, nullptr);
    CFontTW* letters = Font_Get(Font_AddSprite(0, 'A', false, 0));
    ASSERT_NE(letters, nullptr);
    EXPECT_EQ(Width(*letters, "AB"), 20);
    CFontTW* far = Font_Get(Font_AddSprite(0, 300, false, 0));
    ASSERT_EQ(far->GlyphCount(), 3);
    EXPECT_EQ(far->Glyph(1)->character, 300);
    EXPECT_EQ(far->Glyph(2)->character, 301);
}

TEST_F(SpriteFonts, AGradientOfNoWidthTakesTheFirstColours)
{
    CFontTW flat(0, "ab", false, -10);  // shifts of 0
    std::vector<u16> t = U16("ab");
    const u32 colours[4] = {0x0000FF, 0xFF0000, 0x00FF00, 0xFFFFFF};
    VertexBatch_Reset();
    flat.DrawColour(t.data(), colours, 0, 0, 1.0f);
    std::vector<TexturedVertex> v = Batch();
    ASSERT_FALSE(v.empty());
    for (const TexturedVertex& vertex : v) {
        u32 c = vertex.colour & 0xFFFFFFu;
        EXPECT_TRUE(c == 0x0000FFu || c == 0xFFFFFFu) << std::hex << c;
    }
}

class GlyphCacheTest : public TextLayout, protected FileAreaPaths {
protected:
    void SetUp() override
    {
        TextLayout::SetUp();
        MakeAreas("fonts");
        WriteRaw(bundle + "font.ttf", ReadRaw(kDejaVu));
    }
    void TearDown() override
    {
        Font_FreeAll();
        RemoveAreas();
        TextLayout::TearDown();
    }
};

TEST_F(GlyphCacheTest, CellsGoRoundInAssignmentOrderAndFlushBeforeReuse)
{
    CFontTW font("font.ttf", 12, false, false, 0, 0);
    ASSERT_TRUE(font.IsEngineFont());
    const GlyphCache* cache = font.Cache();
    size_t cells = cache->cells.size();
    ASSERT_GE(cells, 20u);
    // Characters past the space, with their records (found without using
    // them).
    std::vector<const CFontGlyph*> glyphs;
    for (int i = 0; i < font.GlyphCount() && glyphs.size() < cells + 3; ++i)
        if (font.Glyph(i)->character > 32) glyphs.push_back(font.Glyph(i));
    ASSERT_EQ(glyphs.size(), cells + 3);
    auto cached = [](const CFontGlyph* g) { return g->x != kGlyphNotCached || g->y != kGlyphNotCached; };
    auto use = [&](size_t i) { font.GetShift(glyphs[i]->character); };

    // Measuring renders: a frame's worth of glyphs fills every cell; one more
    // reuses the cell assigned first, which this frame used: a flush first.
    u32 frame = GR_Timing_FrameCounter();
    int flushes = cache->flushes;
    for (size_t i = 0; i < cells; ++i) use(i);
    EXPECT_EQ(cache->flushes, flushes);
    EXPECT_TRUE(cached(glyphs[0]));
    use(cells);
    EXPECT_EQ(cache->flushes, flushes + 1);
    EXPECT_FALSE(cached(glyphs[0]));
    EXPECT_TRUE(cached(glyphs[1]));

    // Using a glyph every frame does not keep it: its cell was assigned
    // next, and goes next (after a flush, as it was used this frame).
    g_Timing.frameCounter = frame + 1;
    use(1);
    use(cells + 1);
    EXPECT_FALSE(cached(glyphs[1]));
    EXPECT_EQ(cache->flushes, flushes + 2);
    // A cell last used in an earlier frame goes without a flush.
    g_Timing.frameCounter = frame + 2;
    use(cells + 2);
    EXPECT_FALSE(cached(glyphs[2]));
    EXPECT_EQ(cache->flushes, flushes + 2);
    EXPECT_TRUE(cached(glyphs[cells + 2]));
    g_Timing.frameCounter = frame;
}

// The full block is taller than the line: its record and its pixels are
// clipped to its cell.
TEST_F(GlyphCacheTest, GlyphsAreClippedToTheirCells)
{
    CFontTW font("font.ttf", 12, false, false, 0, 0);
    const GlyphCache* cache = font.Cache();
    ASSERT_NE(cache, nullptr);
    for (int i = 0; i < font.GlyphCount(); ++i) {
        EXPECT_LE(font.Glyph(i)->width, cache->cellWidth);
        EXPECT_LE(font.Glyph(i)->height, cache->cellHeight);
    }
    EXPECT_GT(font.GetShift(0x2588), 0);
    EXPECT_EQ(font.UseGlyph(0x2588)->height, cache->cellHeight);
}

TEST_F(GlyphCacheTest, FontFilesMeasureAndMissingOnesAreReported)
{
    int index = Font_Add("font.ttf", 20, false, false, -5, 300);
    CFontTW* f = Font_Get(index);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetFirst(), 0);
    EXPECT_EQ(f->GetLast(), 255);
    GR_Text_SetFont(index);
    int a = GR_Text_Width("A", -1, -1), b = GR_Text_Width("B", -1, -1);
    EXPECT_GT(a, 0);
    EXPECT_EQ(GR_Text_Width("AB", -1, -1), a + b);
    EXPECT_EQ(GR_Text_Height("A#A", -1, -1), 2 * GR_Text_Height("A", -1, -1));
    std::string log = Console([] { EXPECT_EQ(Font_Get(Font_Add("nofile.ttf", 12, false, false, 0, 0))->GlyphCount(), 0); });
    EXPECT_EQ(log, "FreeType :: unable to find font file nofile.ttf\n");
}

}  // namespace
