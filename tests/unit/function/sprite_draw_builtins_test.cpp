// The sprite and background draw built-ins' refusals: missing assets (past
// the tables or an emptied slot) and the kinds a form cannot draw, each in
// its own words, with nothing drawn and the code going on.
#include "Code/Builtin.h"
#include "Function/Function_SpriteDraw.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "support/BuiltinCall.h"
#include "support/TestAssets.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

class SpriteDrawBuiltinsTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        if (!Builtin_Find("draw_sprite", &id)) InitSpriteDrawFunctions();
        SpriteGeometry g;
        g.width = g.height = 4;
        g.kind = SPRITE_KIND_VECTOR;
        TestSprite_Set(0, &g);
        g.kind = SPRITE_KIND_SKELETON;
        g.frames = SPRITE_SKELETON_FRAMES;
        TestSprite_Set(1, &g);
        TestSprite_Set(3, &g);
        TestSprite_Set(3, nullptr);  // an emptied slot
        TestBackground_Set(1, 8, 8);
        VertexBatch_Reset();
    }
    void TearDown() override
    {
        Sprite_Reset();
        Background_Reset();
        FunctionTest::TearDown();
    }
};

TEST_F(SpriteDrawBuiltinsTest, MissingAssetsAndUnsupportedKindsAreReported)
{
    Check({
        {"draw_sprite(3, 0, 0, 0)", "real 0", "Trying to draw non-existing sprite."},
        {"draw_sprite(9, 0, 0, 0)", "real 0", "Trying to draw non-existing sprite."},
        {"draw_sprite_ext(-0.5, 0, 0, 0, 1, 1, 0, 0, 1)", "real 0"},  // toward zero: sprite 0
        {"draw_sprite_tiled(-1, 0, 0, 0)", "real 0", "Trying to draw non-existing sprite."},
        {"draw_background(0, 0, 0)", "real 0", "Trying to draw non-existing background."},
        {"draw_background(0.6, 0, 0)", "real 0"},  // rounded: background 1
        {"draw_background_tiled(2, 0, 0)", "real 0", "Trying to draw non-existing background."},
        {"draw_sprite_part(0, 0, 0, 0, 1, 1, 0, 0)", "real 0", "draw_sprite_part: not supported for vector sprites"},
        {"draw_sprite_part_ext(1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1)", "real 0",
         "draw_sprite_part_ext: not supported for skeleton based sprites"},
        {"draw_sprite_pos(0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1)", "real 0",
         "draw_sprite_pos: not supported for vector sprites"},
        {"draw_sprite_general(1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1)", "real 0",
         "draw_sprite_general: not supported for skeleton based sprites"},
        {"draw_sprite_stretched(0, 0, 0, 0, 4, 4)", "real 0"},  // vector frames stretch
    });
    EXPECT_EQ(g_VertexBatch.count, 0);
}

}  // namespace
}  // namespace fntest
