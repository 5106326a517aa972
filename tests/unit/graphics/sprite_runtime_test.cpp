// Run-time sprites: sprites from pixels cut into frames, the alpha forms of
// the file loaders, merges and alpha from another sprite with their
// refusals, frames read back from texture pages, sprites made from and
// added to from the screen and surfaces, and built-ins called with fewer
// arguments than their forms read.
#include <string>
#include <vector>

#include "Code/Code_State.h"
#include "Function/Function_ResourceSprite.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Surface.h"
#include "Sprite/Sprite_Main.h"
#include "support/BuiltinCall.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"
#include "support/TestAssets.h"
#include "unit/graphics/TextureTest.h"

namespace {

// Colour words as RGBA bytes.
std::vector<u8> ColourBytes(const std::vector<u32>& words)
{
    // Each word goes out low byte first, so 0x800000FFu becomes the bytes FF, 00, 00, 80, and a
    // word list of n colours gives 4n bytes in the order Sprite_AddFromMemory and
    // GR_Texture_CreateFromData read.
    std::vector<u8> out;
    for (u32 w : words)
        for (int i = 0; i < 4; ++i) out.push_back((u8)(w >> (8 * i)));
    return out;
}

// Frames are read row-major from the sprite's own bitmaps; at() throws for a frame with no bitmap,
// but x and y are not range-checked.
u32 PixelOf(const CSprite* s, int frame, int x, int y)
{
    const CBitmap32* b = s->bitmaps.at((size_t)frame);
    return b->GetBits()[(size_t)y * b->GetWidth() + x];
}

// A sprite of one colour per frame, w x h, made from pixels.
int SolidSprite(int w, int h, std::vector<u32> colours)
{
    // Rows are laid out frame after frame: for w = 2 and colours {kGreen, kBlue}, each row is G G
    // B B, so the strip is w × frames wide. Passing frames as the frame count makes
    // Sprite_AddFromMemory cut it back into w-wide frames.
    std::vector<u32> strip;
    int frames = (int)colours.size();
    for (int y = 0; y < h; ++y)
        for (int f = 0; f < frames; ++f) strip.insert(strip.end(), (size_t)w, colours[(size_t)f]);
    return Sprite_AddFromMemory(ColourBytes(strip).data(), w * frames, h, frames, false, false, 0, 0);
}

class SpriteRuntime : public TextureTest, protected FileAreaPaths {
protected:
    // Sprite_Reset runs first so every test's sprites start at index 0, which the tests assert.
    // The built-ins are registered only when sprite_exists is not yet found, so repeated SetUps do
    // not register them twice. Error_Reset clears messages left by earlier tests, so TakeError
    // sees only this test's reports.
    void SetUp() override
    {
        TextureTest::SetUp();
        MakeAreas("sprites");
        Sprite_Reset();
        int id;
        if (!Builtin_Find("sprite_exists", &id)) InitSpriteResourceFunctions();
        g_Code.showErrors = false;
        Error_Reset();
    }

    // Sprites go first, while the texture fixture that their textures were made under is still up,
    // mirroring SetUp in reverse.
    void TearDown() override
    {
        Sprite_Reset();
        Error_Reset();
        RemoveAreas();
        TextureTest::TearDown();
    }

    // The message of the last report since the last call.
    static std::string TakeError()
    {
        // Gives an empty string when nothing was reported, which the tests compare against
        // directly.
        std::string text = Error_LastMessage();
        Error_Reset();
        return text;
    }

    // Only the real part of the result is returned; Value_Free releases the result value before
    // returning, so a string result is dropped, not leaked.
    static double Call(const char* name, std::vector<VMValue> args)
    {
        VMValue r = Builtin_Call(name, std::move(args));
        double d = r.real;
        Value_Free(&r);
        return d;
    }

    // A sprite whose one frame lives on a texture page: the entry's image
    // (x, y, w, h) of the texture drawn at (xOffset, yOffset) of a frame
    // frameW x frameH.
    int PageSprite(int texture, const TexturePageEntry& e)
    {
        // The entry is copied into the fixture's one member, so the pointer the sprite keeps stays
        // valid for the whole test; a second PageSprite in the same test would repoint the first
        // sprite's frame too. The texture argument overrides e.texture.
        entry = e;
        entry.texture = (s16)texture;
        auto* s = new CSprite();
        s->width = e.frameWidth;
        s->height = e.frameHeight;
        s->frameCount = 1;
        s->entries.push_back(&entry);
        // The table picks the index and the name; the sprite's own name is then taken from the
        // table so the two match.
        int index = g_Sprites.table.Append(s, "page");
        s->index = index;
        s->name = g_Sprites.table.names[(size_t)index];
        return index;
    }

    TexturePageEntry entry{};
};

VMValue R(double d)
{
    // Value_SetReal fills a zeroed value, so no stray kind or pointer is left in it.
    VMValue v{};
    Value_SetReal(&v, d);
    return v;
}

VMValue S(const char* text)
{
    VMValue v{};
    v.kind = VALUE_STRING;
    // The text is copied with MEM_STRDUP rather than pointing at the literal.
    v.str = MEM_STRDUP(text);
    return v;
}

TEST_F(SpriteRuntime, PixelsAreCutIntoFramesAndKeptAsTheyAre)
{
    // 7 x 2, columns 0..6: a half-transparent premultiplied grey at 2, the
    // rest red; the last column is dropped by 3 frames.
    std::vector<u32> strip(14, kRed);
    // This pixel is expected back unchanged in frame 1, so the cut neither premultiplies nor
    // un-premultiplies it.
    strip[2] = 0x80404040u;
    std::vector<u8> rgba = ColourBytes(strip);
    struct Case {
        int w, h, frames;
        int wantFrames, wantWidth;
    };
    // With 7 columns, 3 frames give 7 / 3 = 2 columns each and drop column 6; 0 or negative frames
    // give one full-width frame; 8 frames exceed the width and give no frames with width 1; an
    // empty image gives no frames.
    for (Case c : {Case{7, 2, 3, 3, 2}, Case{7, 2, 0, 1, 7}, Case{7, 2, -2, 1, 7}, Case{7, 2, 8, 0, 1},
                   Case{0, 0, 1, 0, 1}}) {
        int before = Sprite_Count();
        // Every call, failing ones included, takes the next slot, so the index equals the count
        // before it.
        int index = Sprite_AddFromMemory(c.w > 0 ? rgba.data() : nullptr, c.w, c.h, c.frames, false, false, 0, 0);
        ASSERT_EQ(index, before) << c.frames;
        EXPECT_STREQ(Sprite_Name(index), ("__newsprite" + std::to_string(index)).c_str());
        const CSprite* s = Sprite_Data(index);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->frameCount, c.wantFrames) << c.frames;
        EXPECT_EQ(s->width, c.wantWidth) << c.frames;
        EXPECT_EQ(s->index, index);
        EXPECT_EQ(s->name, g_Sprites.table.names[(size_t)index]);
    }
    const CSprite* cut = Sprite_Data(0);
    // Frame f, column x is strip column 2f + x: frame 1, x 0 is column 2, and frame 2, (1, 1) is
    // column 5 of row 1.
    EXPECT_EQ(PixelOf(cut, 1, 0, 0), 0x80404040u);  // strip column 2
    EXPECT_EQ(PixelOf(cut, 2, 1, 1), kRed);
    EXPECT_EQ(cut->textureIds.size(), 3u);
    EXPECT_TRUE(cut->ownsEntries);
}

TEST_F(SpriteRuntime, AlphaFormsKeepTheFilesAlpha)
{
    // a.png is written to the save area and b.png only to the bundle, so each load shows which
    // area was searched.
    WriteRaw(save + "a.png", fixtures::MakeRGBAPNG(2, 1, {255, 0, 0, 128, 0, 255, 0, 255}));
    WriteRaw(bundle + "b.png", fixtures::MakeRGBAPNG(3, 2, std::vector<uint8_t>(24, 200)));

    int a = Sprite_AddAlpha("a.png", 1, false, true, 1, 0);
    ASSERT_EQ(a, 0);
    const CSprite* s = Sprite_Data(a);
    EXPECT_TRUE(s->transparent);
    EXPECT_FALSE(s->smooth);  // no effect
    EXPECT_EQ(s->originX, 1);
    // The PNG's bytes 255, 0, 0, 128 come back as the word 0x800000FF, with alpha 128 kept.
    EXPECT_EQ(PixelOf(s, 0, 0, 0), 0x800000FFu);
    EXPECT_STREQ(Sprite_Name(a), "__newsprite0");

    // A missing file gives -1 and takes no slot: the count stays at 1.
    EXPECT_EQ(Sprite_AddAlpha("missing.png", 1, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), 1);

    EXPECT_EQ(Sprite_ReplaceAlpha(a, "b.png", 1, false, false, 0, 0), 1);  // from the bundle
    EXPECT_EQ(Sprite_Data(a)->width, 3);
    EXPECT_EQ(Sprite_Data(a)->height, 2);
    // A replace swaps the image but keeps the sprite's name.
    EXPECT_STREQ(Sprite_Data(a)->name, "__newsprite0");
    EXPECT_EQ(Sprite_ReplaceAlpha(a, "missing.png", 1, false, false, 0, 0), 0);
    EXPECT_EQ(Sprite_ReplaceAlpha(5, "b.png", 1, false, false, 0, 0), 0);
    EXPECT_EQ(Sprite_Data(a)->width, 3);

    // Data that do not decode give the slot back and leave a sprite as it was.
    WriteRaw(save + "bad.png", std::string("not an image"));
    EXPECT_EQ(Sprite_AddAlpha("bad.png", 1, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_ReplaceAlpha(a, "bad.png", 1, false, false, 0, 0), 0);
    EXPECT_EQ(Sprite_Data(a)->width, 3);
    // The failed add returned its slot, so the next sprite is index 1.
    EXPECT_EQ(SolidSprite(1, 1, {kRed}), 1);
}

TEST_F(SpriteRuntime, MergeAppendsRescaledFrames)
{
    int to = SolidSprite(4, 4, {kRed});
    int from = SolidSprite(2, 2, {kGreen, kBlue});
    Sprite_Data(to)->Merge(Sprite_Data(from));
    EXPECT_EQ(TakeError(), "");
    const CSprite* s = Sprite_Data(to);
    ASSERT_EQ(s->frameCount, 3);
    ASSERT_EQ(s->bitmaps.size(), 3u);
    // Source frames are rescaled to the destination's 4 × 4, which is why green still reaches (3,
    // 3).
    EXPECT_EQ(s->bitmaps[2]->GetWidth(), 4);
    EXPECT_EQ(PixelOf(s, 1, 3, 3), kGreen);
    EXPECT_EQ(PixelOf(s, 2, 0, 0), kBlue);
    // Texture ids and entries grow with the frames, one each.
    EXPECT_EQ(s->textureIds.size(), 3u);
    EXPECT_EQ(s->entries.size(), 3u);

    // An empty sprite takes the source's size and frames, without a report.
    int empty = Sprite_AddEmpty();
    Sprite_Data(empty)->Merge(Sprite_Data(from));
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Sprite_Data(empty)->frameCount, 2);
    EXPECT_EQ(Sprite_Data(empty)->width, 2);
}

TEST_F(SpriteRuntime, MergeAndAlphaRefuseFramesOnGamePages)
{
    // The page sprite has entries but no bitmaps, which is what every case checks stays true.
    int texture = GR_Texture_CreateFromData(2, 2, ColourBytes({kRed, kRed, kRed, kRed}).data(), 16);
    int page = PageSprite(texture, {0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0});
    int own = SolidSprite(2, 2, {kGreen});
    CSprite* p = Sprite_Data(page);
    CSprite* o = Sprite_Data(own);
    struct Case {
        CSprite* to;
        const CSprite* from;
        bool merge;
        const char* message;
    };
    for (const Case& c : {
             Case{p, o, true, "sprite_merge() requires the destination sprite to have been duplicated"},
             Case{o, p, true, "sprite_merge() requires the source sprite to have been duplicated"},
             Case{p, o, false, "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"},
             Case{o, p, false, "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"},
         }) {
        if (c.merge) c.to->Merge(c.from);
        else c.to->SetAlphaFromSprite(c.from);
        // Each refusal names the role (destination or source) of the page-backed sprite, and both
        // sprites keep their frames and pixels.
        EXPECT_EQ(TakeError(), c.message);
        EXPECT_EQ(p->frameCount, 1);
        EXPECT_TRUE(p->bitmaps.empty());
        EXPECT_EQ(o->frameCount, 1);
        EXPECT_EQ(PixelOf(o, 0, 0, 0), kGreen);
    }
}

TEST_F(SpriteRuntime, AlphaFromASpriteTakesTheSmallerOfOwnAlphaAndSourceBrightness)
{
    // Frame 0's alpha is 255 and frame 1's is 0x40 = 64.
    int to = SolidSprite(2, 1, {0xFFFFFFFFu, 0x40FFFFFFu});
    std::vector<u8> source = ColourBytes({0xFF5A5A5Au, 0xFFFFFFFFu});  // grey 90, white
    int from = Sprite_AddFromMemory(source.data(), 2, 1, 1, false, false, 0, 0);
    Sprite_Data(to)->SetAlphaFromSprite(Sprite_Data(from));
    EXPECT_EQ(TakeError(), "");
    const CSprite* s = Sprite_Data(to);
    // Every frame takes source frame 0 (frame number modulo its count).
    EXPECT_EQ(PixelOf(s, 0, 0, 0) >> 24, 90u);
    EXPECT_EQ(PixelOf(s, 0, 1, 0) >> 24, 255u);
    EXPECT_EQ(PixelOf(s, 1, 0, 0) >> 24, 64u);
    EXPECT_EQ(PixelOf(s, 1, 1, 0) >> 24, 64u);

    int empty = Sprite_AddEmpty();
    // A source without frames leaves the alpha as it was: 90 again.
    Sprite_Data(to)->SetAlphaFromSprite(Sprite_Data(empty));  // nothing
    EXPECT_EQ(PixelOf(s, 0, 0, 0) >> 24, 90u);
}

// A duplicate of a sprite on a texture page owns frames read back from the
// page, the cropped image placed at its offsets.
TEST_F(SpriteRuntime, DuplicateReadsPageFramesBackAtTheirCropOffsets)
{
    // A blue 4 × 4 page with a red and green checker in its middle 2 × 2.
    std::vector<u32> texels(16, kBlue);
    texels[1 * 4 + 1] = kRed;
    texels[1 * 4 + 2] = kGreen;
    texels[2 * 4 + 1] = kGreen;
    texels[2 * 4 + 2] = kRed;
    int texture = GR_Texture_CreateFromData(4, 4, ColourBytes(texels).data(), 64);
    // The 2 x 2 at (1, 1) of the page, drawn at (1, 0) of a 4 x 3 frame.
    int page = PageSprite(texture, {1, 1, 2, 2, 1, 0, 2, 2, 4, 3, 0});
    // A mask is attached so the duplicate can be checked for keeping masksPresent.
    Sprite_Data(page)->masks.push_back({4, 3, std::vector<u8>(12, 1)});
    Sprite_Data(page)->masksPresent = true;

    int copy = Sprite_Duplicate(page);
    ASSERT_EQ(copy, page + 1);
    const CSprite* s = Sprite_Data(copy);
    EXPECT_TRUE(s->ownsEntries);
    ASSERT_EQ(s->bitmaps.size(), 1u);
    ASSERT_EQ(s->bitmaps[0]->GetWidth(), 4);
    ASSERT_EQ(s->bitmaps[0]->GetHeight(), 3);
    // Row 0, x 1..2 takes texels (1, 1) and (2, 1), red and green; row 1 takes green and red; the
    // rest of the 4 × 3 frame, row 2 included, is 0.
    std::vector<u32> want = {0, kRed, kGreen, 0, 0, kGreen, kRed, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(PixelOf(s, 0, i % 4, i / 4), want[(size_t)i]) << i;
    EXPECT_TRUE(s->masksPresent);  // collides as its source does
    // An index with no sprite gives -1.
    EXPECT_EQ(Sprite_Duplicate(99), -1);
}

TEST_F(SpriteRuntime, SpritesFromTheScreenAndSurfaces)
{
    GR_D3D_Clear(kGreen, 0, 1, 1.0f);
    std::string console = Console([&] {
        EXPECT_EQ(Call("sprite_create_from_screen", {R(2), R(3), R(4), R(3), R(0), R(0), R(1), R(2)}), 0);
    });
    // The four steps announced in their order (the texture layer's own
    // lines may come between).
    size_t at = 0;
    for (const char* step : {"Init Texture\n", "Init local TPE\n", "Compute Bounding Box\n", "Create Mask\n"}) {
        size_t found = console.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << console;
        // The next search starts after the start of the last match, so the steps must appear in
        // this order.
        at = found + 1;
    }
    const CSprite* s = Sprite_Data(0);
    EXPECT_EQ(s->width, 4);
    EXPECT_EQ(s->height, 3);
    // The sprite is 4 × 3 with origin y 2 from the call's arguments.
    EXPECT_EQ(s->originY, 2);
    EXPECT_EQ(PixelOf(s, 0, 3, 2), kGreen);

    // Off the screen: a new, empty sprite.
    EXPECT_EQ(Call("sprite_create_from_screen", {R(5000), R(5000), R(4), R(4), R(0), R(0), R(0), R(0)}), 1);
    EXPECT_TRUE(Sprite_Exists(1));
    EXPECT_EQ(Sprite_Data(1)->frameCount, 0);

    // A frame added from a 2 x 2 area is stretched to the sprite's size.
    GR_D3D_Clear(kRed, 0, 1, 1.0f);
    // The 2 × 2 red area becomes a 4 × 3 frame, so red reaches (3, 2).
    Call("sprite_add_from_screen", {R(0), R(0), R(0), R(2), R(2), R(0), R(0)});
    ASSERT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->bitmaps[1]->GetWidth(), 4);
    EXPECT_EQ(PixelOf(s, 1, 3, 2), kRed);
    // An area off the screen adds no frame.
    Call("sprite_add_from_screen", {R(0), R(5000), R(5000), R(2), R(2), R(0), R(0)});
    EXPECT_EQ(s->frameCount, 2);

    int surface = GR_Surface_Create(8, 8);
    ASSERT_GE(surface, 0);
    // The surface is cleared while it is the target and the target is reset before reading, so the
    // read sees the blue surface rather than the screen.
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
    GR_D3D_Clear(kBlue, 0, 1, 1.0f);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(Call("sprite_create_from_surface", {R(surface), R(1), R(1), R(5), R(6), R(0), R(0), R(0), R(0)}), 2);
    EXPECT_EQ(Sprite_Data(2)->width, 5);
    EXPECT_EQ(Sprite_Data(2)->height, 6);
    EXPECT_EQ(PixelOf(Sprite_Data(2), 0, 4, 5), kBlue);
    Call("sprite_add_from_surface", {R(0), R(surface), R(0), R(0), R(8), R(8), R(0), R(0)});
    ASSERT_EQ(s->frameCount, 3);
    EXPECT_EQ(PixelOf(s, 2, 0, 0), kBlue);

    // No such surface: an empty sprite; nothing added.
    EXPECT_EQ(Call("sprite_create_from_surface", {R(surface + 7), R(0), R(0), R(4), R(4), R(0), R(0), R(0), R(0)}),
              3);
    EXPECT_EQ(Sprite_Data(3)->frameCount, 0);
    Call("sprite_add_from_surface", {R(0), R(surface + 7), R(0), R(0), R(8), R(8), R(0), R(0)});
    EXPECT_EQ(s->frameCount, 3);
    GR_Surface_Free(surface, true);

    // Sprite 9 does not exist, so only the existence check's message is reported.
    Call("sprite_add_from_screen", {R(9), R(0), R(0), R(2), R(2)});
    EXPECT_EQ(TakeError(), "Trying to add to non-existing sprite.");
}

// Sprites 0 and 3 bitmaps, 1 vector, 2 skeleton: each built-in refuses
// missing sprites and the kinds it cannot work on in its own words, in its
// order of checks, and changes nothing.
TEST_F(SpriteRuntime, CopyingBuiltinsRefuseMissingSpritesAndOtherKinds)
{
    // Sprite 1 is a vector and 2 a skeleton; the same geometry is reused with its kind changed
    // between the two sets. Sprite 3 is a 1 × 1 bitmap.
    SolidSprite(2, 2, {kRed});
    SpriteGeometry g;
    g.kind = SPRITE_KIND_VECTOR;
    TestSprite_Set(1, &g);
    g.kind = SPRITE_KIND_SKELETON;
    TestSprite_Set(2, &g);
    SolidSprite(1, 1, {kGreen});
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;
    };
    const Case cases[] = {
        {"sprite_assign", {5, 0}, "Cannot assign to non-existing sprite"},
        {"sprite_assign", {1, 5}, "Cannot assign from non-existing sprite"},
        {"sprite_assign", {1, 2}, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign", {2, 1}, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_assign", {2, 0},
         "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_assign", {0, 2}, "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", {5, 0}, "Trying to merge to non-existing sprite."},
        {"sprite_merge", {1, 5}, "Trying to merge from non-existing sprite."},
        {"sprite_merge", {1, 2}, "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_merge", {0, 1}, "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_merge", {2, 0}, "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_merge", {0, 2}, "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_duplicate", {1}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_duplicate", {2}, "sprite_duplicate: not supported for skeleton based sprites"},
        {"sprite_duplicate", {4}, "Trying to duplicate non-existing sprite."},
        {"sprite_delete", {4}, "Trying to delete non-existing sprite."},
        {"sprite_set_alpha_from_sprite", {1, 0},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {0, 2},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
         "vector sprite"},
        {"sprite_set_alpha_from_sprite", {0, 4}, ""},
        {"sprite_set_precise", {1, 1},
         "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated"},
        {"sprite_collision_mask", {2, 0, 0, 0, 0, 1, 1, 0, 0}, "sprite_collision_mask: not supported for vector sprites"},
        {"sprite_add_from_screen", {1, 0, 0, 2, 2, 0, 0}, "sprite_add_from_screen: not supported with vector sprites"},
        {"sprite_add_from_surface", {2, 0, 0, 0, 2, 2, 0, 0},
         "sprite_add_from_surface: not supported with vector sprites"},
    };
    // Every case returns 0 and reports exactly its message; the count and sprite 0's frames show
    // nothing was added or changed. The set-alpha case with missing source 4 reports nothing.
    for (const Case& c : cases) {
        std::vector<VMValue> args;
        for (double d : c.args) args.push_back(R(d));
        EXPECT_EQ(Call(c.name, std::move(args)), 0) << c.name;
        EXPECT_EQ(TakeError(), c.message) << c.name;
    }
    EXPECT_EQ(Sprite_Count(), 4);
    EXPECT_EQ(Sprite_Data(0)->frameCount, 1);

    Call("sprite_save", {R(1), R(0), S("v.png")});
    EXPECT_EQ(TakeError(), "sprite_save: not supported for vector sprites");
    Call("sprite_save_strip", {R(2), S("v.png")});
    EXPECT_EQ(TakeError(), "sprite_save_strip: not supported for vector sprites");
    Call("sprite_save", {R(0), R(0), S("")});
    EXPECT_EQ(TakeError(), "Trying to save sprite bitmap to empty image file name.");
    // A number where a file name is expected is a type error; eight arguments instead of seven is
    // a count error.
    EXPECT_EQ(Call("sprite_replace", {R(0), R(1), R(1), R(0), R(0), R(0), R(0)}), 0);
    EXPECT_EQ(TakeError(), "sprite_replace: illegal argument type");
    EXPECT_EQ(Call("sprite_replace", {R(0), S("x.png"), R(1), R(0), R(0), R(0), R(0), R(0)}), 0);
    EXPECT_EQ(TakeError(), "sprite_replace: illegal argument count");
    // None of the refused saves wrote a file.
    EXPECT_FALSE(PathExists(save + "v.png"));

    // Assigned: a copy under the destination's own name.
    EXPECT_EQ(Call("sprite_assign", {R(3), R(0)}), 0);
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Sprite_Data(3)->width, 2);
    EXPECT_EQ(PixelOf(Sprite_Data(3), 0, 1, 1), kRed);
    EXPECT_STREQ(Sprite_Name(3), "__newsprite3");
    EXPECT_EQ(Sprite_Data(3)->name, g_Sprites.table.names[3]);
}

// Positions past the count a call passes are never read (AddressSanitizer
// watches the argument arrays); they count as 0, off or no name.
TEST_F(SpriteRuntime, BuiltinsReadOnlyTheArgumentsGiven)
{
    SolidSprite(2, 2, {kRed});
    struct Case {
        const char* name;
        std::vector<double> args;
        double want;
        const char* message;
    };
    const Case cases[] = {
        {"sprite_replace", {0}, 0, "sprite_replace: illegal argument count"},
        {"sprite_replace", {}, 0, "Trying to replace non-existing sprite."},
        {"sprite_collision_mask", {0}, 0, ""},
        {"sprite_save", {0, 0}, 0, "Trying to save sprite bitmap to empty image file name."},
        {"sprite_save_strip", {0}, 0, "Trying to save sprite bitmap to empty image file name."},
        {"sprite_set_offset", {0}, 0, ""},
        {"sprite_add", {}, -1, ""},
        {"sprite_merge", {0}, 0, "Trying to merge from non-existing sprite."},
        {"sprite_get_width", {}, -1, ""},
        {"sprite_create_from_screen", {}, 1, ""},
        {"sprite_add_from_surface", {0}, 0, ""},
    };
    // Missing arguments count as 0, off or no name: sprite_add with none gives -1, and
    // sprite_create_from_screen with none makes sprite 1, an empty sprite.
    for (const Case& c : cases) {
        std::vector<VMValue> args;
        for (double d : c.args) args.push_back(R(d));
        EXPECT_EQ(Call(c.name, std::move(args)), c.want) << c.name;
        EXPECT_EQ(TakeError(), c.message) << c.name;
    }
    // sprite_set_offset with only an index left the origin at 0, and sprite_add_from_surface with
    // only an index added no frame to sprite 0.
    EXPECT_EQ(Sprite_Data(0)->originX, 0);
    EXPECT_EQ(Sprite_Data(1)->frameCount, 0);
    EXPECT_EQ(Sprite_Data(0)->frameCount, 1);
}

}  // namespace
