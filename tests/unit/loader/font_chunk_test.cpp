// FONT: fonts packed from glyphs given by hand and from a system font read
// back as the table holds them, and damaged payloads, which refuse the game.
#include "LoaderTest.h"

#include "Font/Font_Main.h"
#include "Graphics/Graphics_Texture.h"

using namespace loadertest;

namespace {

// Each test ends by freeing every loaded font before the base teardown runs, so no font is left in
// the table for the next test.
class FontChunkTest : public LoaderTest {
protected:
    void TearDown() override
    {
        Font_FreeAll();
        LoaderTest::TearDown();
    }
};

// Judging by the checks below, each glyph is: character, x, y, width, height, shift, offset. 'Z'
// is listed before 'A' and 'B', so the test can see whether loading sorts the glyphs.
twpack::Font HandFont(const std::string& name)
{
    twpack::Font f;
    f.name = name;
    f.image = "img_glyphs";
    f.size = 9;
    f.bold = true;
    f.first = 65;
    f.last = 90;
    f.scaleX = 2;
    f.glyphs = {{'Z', 16, 0, 1, 12, 1, 0}, {'A', 0, 0, 6, 9, 7, 0}, {'B', 8, 0, 7, 10, 8, 3}};
    return f;
}

TEST_F(FontChunkTest, RecordsHoldTheirGlyphsFieldsAndCharacterTable)
{
    twpack::Game game;
    twpack::Image image;
    image.name = "img_glyphs";
    image.crop = false;
    image.width = 32;
    image.height = 16;
    // A 32x16 RGBA image with every byte 255; the font's textureWidth is expected to come out as
    // 32.
    image.rgba.assign(32 * 16 * 4, 255);
    game.images.push_back(image);
    game.fonts.push_back(HandFont("fnt_hand"));
    twpack::Font system;
    system.name = "fnt_system";
    system.system = "DejaVu Sans";
    system.size = 14;
    system.first = 'A';
    system.last = 'C';
    game.fonts.push_back(system);
    game.fontCharacters.assign(256, 0);
    for (int i = 0; i < 256; ++i) game.fontCharacters[(size_t)i] = 1000 + i;
    game.rooms.push_back(twpack::Room{});
    game.rooms.back().name = "rm";

    twpack::PackSettings settings;
    twpack::PackOutput out;
    std::vector<twpack::Diagnostic> errors;
    // Packing must succeed before anything is loaded; on failure the packer's diagnostics are
    // printed.
    ASSERT_TRUE(twpack::PackGame(game, settings, &out, &errors)) << Pack_ErrorText(errors);
    bool ok = false;
    std::string log = LoadBoth(out.data, &ok);
    ASSERT_TRUE(ok) << log;

    ASSERT_EQ(Font_Count(), 2);
    EXPECT_EQ(Font_Find("fnt_system"), 1);
    CFontTW* f = Font_Get(0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(Font_GetName(0), "fnt_hand");
    EXPECT_STREQ(f->GetFaceName(), "fnt_hand");
    EXPECT_EQ(f->GetSize(), 9);
    EXPECT_TRUE(f->GetBold());
    EXPECT_FALSE(f->GetItalic());
    EXPECT_EQ(f->GetFirst(), 65);
    EXPECT_EQ(f->GetLast(), 90);
    EXPECT_EQ(f->xscale, 2.0f);
    // 12 is the height of 'Z', which is taller than 'A' (9) and 'B' (10).
    EXPECT_EQ(f->GetLineHeight(), 12);  // the tallest glyph
    ASSERT_EQ(f->GlyphCount(), 3);      // ascending whatever the manifest's order
    EXPECT_EQ(f->Glyph(0)->character, 'A');
    EXPECT_EQ(f->Glyph(2)->character, 'Z');
    EXPECT_EQ(f->Glyph(1)->offset, 3);
    const u16 ab[] = {'A', 'B', 0}, az[] = {'A', 'Z', '?', 0};
    // The width is the sum of the shifts, 7 for 'A' plus 8 for 'B' = 15. The xscale of 2 is not
    // applied.
    EXPECT_EQ(f->TextWidth(ab), 15);  // unscaled
    // 'A' adds 7 and 'Z' adds 1, giving 8; '?' is outside the glyph list and adds nothing.
    EXPECT_EQ(f->TextWidth(az), 8);   // no glyph, no width
    ASSERT_NE(f->entry, nullptr);
    EXPECT_EQ(f->textureWidth, 32);

    // The rendered font: its glyphs from the line's top, a gap around each.
    const CFontTW* s = Font_Get(1);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->GetFaceName(), "DejaVu Sans");
    ASSERT_EQ(s->GlyphCount(), 3);
    // Each rendered glyph must start at least two pixels past the right edge of the one before it,
    // and each must have a positive shift.
    for (int i = 1; i < 3; ++i) {
        const CFontGlyph* a = s->Glyph(i - 1);
        const CFontGlyph* b = s->Glyph(i);
        EXPECT_GE(b->x, a->x + a->width + 2) << i;
        EXPECT_GT(b->shift, 0);
    }
    EXPECT_GT(s->GetLineHeight(), 0);
    // The table is stored as little-endian 16-bit pairs, so entry 65 is bytes 130 and 131, which
    // together give 1065.
    EXPECT_EQ(g_Fonts.characters[2 * 65] | g_Fonts.characters[2 * 65 + 1] << 8, 1065);
}

TEST_F(FontChunkTest, DamagedRecordsRefuseTheGame)
{
    // An offset far past the end of any file built here; a case writes it in place of one real
    // offset.
    const uint32_t kFar = 0x7FFFFFF0;
    struct Case {
        const char* what;
        uint32_t count;       // records the payload claims
        uint32_t glyphs;      // the record's glyph count
        // Each bad* flag swaps one offset in the record for kFar. zeroGlyph writes 0 as the glyph
        // offset.
        bool badRecord, badName, badFace, badEntry, badGlyph, zeroGlyph;
        bool table;           // the character table is there
        bool ok;
    };
    // Only the first case is expected to load. Every other case changes exactly one thing from it.
    const Case cases[] = {
        {"a good record", 1, 1, false, false, false, false, false, false, true, true},
        {"more records than offsets", 400, 1, false, false, false, false, false, false, true, false},
        {"no character table", 1, 1, false, false, false, false, false, false, false, false},
        {"a record outside the file", 1, 1, true, false, false, false, false, false, true, false},
        {"a name outside the file", 1, 1, false, true, false, false, false, false, true, false},
        {"a face name outside the file", 1, 1, false, false, true, false, false, false, true, false},
        {"an entry outside the file", 1, 1, false, false, false, true, false, false, true, false},
        {"a glyph outside the file", 1, 1, false, false, false, false, true, false, true, false},
        {"a glyph offset of 0", 1, 1, false, false, false, false, false, true, true, false},
        {"more glyphs than the file holds", 1, 0x40000000, false, false, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        GameFile_Reset();
        twpack::FileWriter w;
        w.BeginFile();
        w.BeginChunk("FONT");
        w.U32(c.count);
        // One offset word follows the count, so when 400 records are claimed, the offsets after
        // the first are read from the record's own bytes.
        uint32_t table = w.Reserve(1);
        uint32_t record = w.Here();
        w.Patch32(table, c.badRecord ? kFar : record);
        // The record is 11 words. Byte 0 holds the name offset, 4 the face name, 28 the entry and
        // 40 the glyph count. One glyph offset word follows it.
        uint32_t words = w.Reserve(11);
        uint32_t glyphTable = w.Reserve(1);
        uint32_t glyph = w.Here();
        // The only glyph is 14 bytes of 1s, padded to a word boundary.
        for (int k = 0; k < 14; ++k) w.U8(1);
        w.Align4();
        uint32_t entry = w.Here();
        for (int k = 0; k < 24; ++k) w.U8(0);
        uint32_t name = w.Here();
        // The name and the face name both point at this one terminated string.
        w.Bytes("fnt\0", 4);
        w.Patch32(words, c.badName ? kFar : name);
        w.Patch32(words + 4, c.badFace ? kFar : name);
        w.Patch32(words + 28, c.badEntry ? kFar : entry);
        w.Patch32(words + 40, c.glyphs);
        w.Patch32(glyphTable, c.zeroGlyph ? 0 : c.badGlyph ? kFar : glyph);
        // 512 bytes make room for the 256 16-bit character entries.
        if (c.table)
            for (int k = 0; k < 512; ++k) w.U8(0);
        w.EndChunk();
        w.EndFile();
        bool ok = false;
        std::string log = LoadBoth(w.Bytes(), &ok);
        EXPECT_EQ(ok, c.ok) << c.what << "\n" << log;
        if (!c.ok) {
            // Every refused case must log the same malformed-chunk message, whatever part of the
            // chunk is bad.
            EXPECT_NE(log.find("The FONT chunk is malformed"), std::string::npos) << c.what;
        }
        // Fonts are freed between cases, because TearDown runs only once, after the loop.
        Font_FreeAll();
    }
}

}  // namespace
