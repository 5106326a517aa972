// The texture built-ins without texture pages: sprites of other kinds and
// missing assets reported, coordinates of images that are no page entry,
// texture queries of invalid ids, and the sampling switches.
#include <string>
#include <vector>

#include "Code/Builtin.h"
#include "Function/Function_Texture.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Object/Instance_Class.h"
#include "support/TestAssets.h"
#include "support/VMHarness.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

// Sets up sprites 0 to 2 as the normal, vector and skeleton kinds and background 0, with no
// texture pages unless a test registers one.
class TextureBuiltins : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        if (!Builtin_Find("sprite_get_uvs", &id)) InitTextureFunctions();
        SpriteGeometry g;
        g.width = g.height = 4;
        g.frames = 2;
        // Sprite 0 keeps the default kind with two frames and no page entries, so its images are
        // off the pages.
        TestSprite_Set(0, &g);
        g.kind = SPRITE_KIND_VECTOR;
        TestSprite_Set(1, &g);
        g.kind = SPRITE_KIND_SKELETON;
        g.frames = SPRITE_SKELETON_FRAMES;
        TestSprite_Set(2, &g);
        TestBackground_Set(0, 8, 8);
    }
    void TearDown() override
    {
        Sprite_Reset();
        Background_Reset();
        // Turns interpolation off again so that a switch left on by a test does not carry over.
        GR_SetTextureInterpolation(0);
        FunctionTest::TearDown();
    }

    // The reals of an array result's first row.
    std::vector<double> Reals(const std::string& code)
    {
        // An empty vector comes back for anything that is not an array, or for an array with no
        // rows; the kind check above makes that case fail the test.
        VMValue v = Eval(code);
        std::vector<double> out;
        EXPECT_EQ(v.Kind(), VALUE_ARRAY) << code;
        if (v.Kind() == VALUE_ARRAY && v.arr != nullptr && v.arr->rowCount > 0)
            for (int i = 0; i < v.arr->rows[0].length; ++i) out.push_back(v.arr->rows[0].items[i].real);
        // Frees the evaluated array; the reals were copied out first.
        Value_Free(&v);
        return out;
    }
};

TEST_F(TextureBuiltins, MissingAssetsAndOtherSpriteKindsAreReported)
{
    // -0.6 names no sprite here and is reported as missing. texture_get_width and
    // texture_get_height give 1 for any invalid id, and texture_exists gives 0.
    Check({
        {"sprite_get_texture(1, 0)", "real -1", "sprite_get_texture: not supported for vector sprites"},
        {"sprite_get_texture(2, 0)", "real -1", "sprite_get_texture: not supported for skeleton based sprites"},
        {"sprite_get_texture(9, 0)", "real 0", "Trying to get texture from non-existing sprite."},
        {"sprite_get_texture(-0.6, 0)", "real 0", "Trying to get texture from non-existing sprite."},
        {"sprite_get_uvs(1, 0)", "real 0", "sprite_get_uvs: not supported for vector sprites"},
        {"sprite_get_uvs(2, 0)", "real 0", "sprite_get_uvs: not supported for vector sprites"},
        {"sprite_get_uvs(9, 0)", "real 0", "Trying to get texture from non-existing sprite."},
        {"background_get_texture(4)", "real 0", "Trying to get texture from non-existing background."},
        {"background_get_uvs(-1, 0)", "real 0", "Trying to get texture from non-existing background."},
        {"font_get_texture(0)", "real 0", "trying to get texture from non-existing font"},
        {"font_get_uvs(0, 0)", "real 0", "trying to get texture from non-existing font"},
        {"texture_get_width(-1)", "real 1"},
        {"texture_get_height(123456789)", "real 1"},
        {"texture_exists(-1)", "real 0"},
        {"texture_exists(100000000000000)", "real 0"},
    });
}

// Images that are no page entry (frames with textures of their own, or
// none) cover their whole texture.
TEST_F(TextureBuiltins, ImagesOffThePagesCoverTheirTexture)
{
    // Each row is left, top, right and bottom in texture coordinates, then the crop offsets x and
    // y, then the share of the frame covered in width and height. An image off the pages covers 0
    // to 1 with no crop.
    EXPECT_EQ(Reals("sprite_get_uvs(0, 1)"), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    // Sprite 0.9 reads as sprite 0 here, and subimage -1 takes the instance's frame.
    EXPECT_EQ(Reals("sprite_get_uvs(0.9, -1)"), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(Reals("background_get_uvs(0.9, 0)"), (std::vector<double>{0, 0, 1, 1}));
    Check({{"sprite_get_texture(0, 0)", "ptr -1"}, {"background_get_texture(0)", "ptr -1"}});
}

// A frame on a page: its rectangle in page coordinates, its crop offset and
// the share of the frame it covers; subimage -1 takes the instance's frame.
TEST_F(TextureBuiltins, PageFramesGiveTheirRectangle)
{
    // A 256 by 128 page of zeroed RGBA pixels, whose sizes give the divisors for the rectangles
    // below.
    std::vector<u8> pixels(256 * 128 * 4);
    int page = GR_Texture_CreateFromData(256, 128, pixels.data(), (int)pixels.size());
    ASSERT_GE(page, 0);
    TexturePageEntry entries[2] = {{64, 32, 30, 20, 1, 2, 30, 20, 40, 25, (s16)page},
                                   {128, 0, 16, 16, 0, 0, 16, 16, 16, 16, (s16)page}};
    for (const TexturePageEntry& e : entries) GR_TPE_Register(&e);
    SpriteGeometry g;
    g.width = 40;
    g.height = 25;
    g.frames = 2;
    CSprite* s = TestSprite_Set(3, &g);
    // Frame 0 sits at 64, 32, is 30 by 20, and is cropped by 1, 2 inside a 40 by 25 frame.
    s->entries = {&entries[0], &entries[1]};

    // The rectangle is 64/256 = 0.25, 32/128 = 0.25, (64+30)/256 = 0.3671875 and (32+20)/128 =
    // 0.40625. Then come the offsets 1 and 2, and the shares 30/40 = 0.75 and 20/25 = 0.8.
    EXPECT_EQ(Reals("sprite_get_uvs(3, 0)"),
              (std::vector<double>{0.25, 0.25, 0.3671875, 0.40625, 1, 2, 0.75, 0.8}));
    // Subimage 1.9 reads as frame 1, whose left edge is 128/256 = 0.5.
    EXPECT_EQ(Reals("sprite_get_uvs(3, 1.9)")[0], 0.5);
    // With image index 1.7, subimage -1 takes frame 1 and not frame 0.
    VMHarness::Dummy()->imageIndex = 1.7f;
    EXPECT_EQ(Real("return sprite_get_texture(3, -1) == sprite_get_texture(3, 1);"), 1.0);
    EXPECT_EQ(Real("return sprite_get_texture(3, -1) == sprite_get_texture(3, 0);"), 0.0);
    // -0.4 rounds to 0: no instance frame.
    EXPECT_EQ(Real("return sprite_get_texture(3, -0.4) == sprite_get_texture(3, 0);"), 1.0);
    // Resets the instance's frame so that later code sees frame 0.
    VMHarness::Dummy()->imageIndex = 0;
    // An entry's address names no texture id.
    Check({{"texture_exists(sprite_get_texture(3, 0))", "real 0"}, {"texture_get_width(sprite_get_texture(3, 0))", "real 1"}});

    // Cleanup runs in order: the sprite goes first so that nothing still points at the entries,
    // then the entries, then the page texture.
    TestSprite_Set(3, nullptr);
    for (const TexturePageEntry& e : entries) GR_TPE_Unregister(&e);
    GR_Texture_Reset();
}

// The switch turns on when its argument is 0.5 or more, and 0.49 turns it off.
TEST_F(TextureBuiltins, SwitchesTurnOnFromOneHalf)
{
    Real("return texture_set_interpolation(0.5);");
    EXPECT_TRUE(GR_GetTextureInterpolation());
    Real("return texture_set_interpolation(0.49);");
    EXPECT_FALSE(GR_GetTextureInterpolation());
}

}  // namespace
}  // namespace fntest
