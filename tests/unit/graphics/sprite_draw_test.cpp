// The sprite draw family: which frame is drawn, culling against the view
// box, the stretched, part and positioned forms, and what a draw that the
// texture layer refuses prints.
#include <cmath>

#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics_API/TBitmap.h"
#include "Sprite/Sprite_Class.h"
#include "unit/graphics/TextureTest.h"

namespace {

constexpr u32 kFrameColours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu};

class SpriteDraw : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        GR_SetDrawAlpha(1.0f);
        // Four 8 x 8 frames of their own colours, origin (4, 4).
        for (u32 colour : kFrameColours) sprite.bitmaps.push_back(new CBitmap32(8, 8, colour));
        sprite.width = sprite.height = 8;
        sprite.frameCount = 4;
        sprite.originX = sprite.originY = 4;
        sprite.name = "spr_frames";
        sprite.InitTexture();
        sprite.InitLocalTPE();
        sprite.ComputeBoundingBox();
    }

    void TearDown() override
    {
        sprite.Clear();
        TextureTest::TearDown();
    }

    // The vertices one draw queues.
    template <typename Fn>
    std::vector<TexturedVertex> Drawn(Fn fn)
    {
        VertexBatch_Reset();
        fn();
        return Batch();
    }

    CSprite sprite;
};

TEST_F(SpriteDraw, FramesWrapAroundTheFrameCount)
{
    struct Case {
        int frame;
        int drawn;
    };
    for (Case c : {Case{0, 0}, Case{2, 2}, Case{-1, 3}, Case{9, 1}, Case{-6, 2}}) {
        GR_D3D_Clear(0xFF000000u, 0, 1, 1.0f);
        sprite.DrawSimple(c.frame, 20, 20);
        std::vector<u32> frame = ReadFrame();
        EXPECT_EQ(Pixel(frame, 20, 20), kFrameColours[c.drawn]) << c.frame;
        EXPECT_EQ(Pixel(frame, 16, 16), kFrameColours[c.drawn]) << c.frame;  // the origin is at (20, 20)
        EXPECT_EQ(Pixel(frame, 15, 16), 0xFF000000u) << c.frame;
        sprite.Draw(c.frame, 0xFFFFFF, 100, 100, 1, 1, 0, 1);
        EXPECT_EQ(Pixel(ReadFrame(), 100, 100), kFrameColours[c.drawn]) << c.frame;
    }
}

// The view box runs from 0; a sprite is culled when its distance past an
// edge exceeds its (scaled) bounding radius.
TEST_F(SpriteDraw, CullingUsesTheScaledRadius)
{
    sprite.boundingRadius = 10;
    EXPECT_TRUE(Drawn([&] { sprite.Draw(0, 0xFFFFFF, -25, 100, 2, 1, 0, 1); }).empty());
    EXPECT_EQ(Drawn([&] { sprite.Draw(0, 0xFFFFFF, -25, 100, 3, 1, 0, 1); }).size(), 6u);
    EXPECT_EQ(Drawn([&] { sprite.Draw(0, 0xFFFFFF, 100, 505, 1, -3, 0, 1); }).size(), 6u);  // |R x yscale|
    EXPECT_TRUE(Drawn([&] { sprite.DrawSimple(0, -11, 100); }).empty());
    EXPECT_EQ(Drawn([&] { sprite.DrawSimple(0, -10, 100); }).size(), 6u);
    EXPECT_TRUE(Drawn([&] { sprite.DrawSimple(0, 100, 491); }).empty());
    u32 white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_TRUE(Drawn([&] { sprite.DrawGeneral(0, white, 0, 0, 8, 8, 100, -21, 1, 2, 0, 1); }).empty());
    EXPECT_EQ(Drawn([&] { sprite.DrawGeneral(0, white, 0, 0, 8, 8, 100, -21, 1, 3, 0, 1); }).size(), 6u);
    // While 3D mode is on Draw does not cull (DrawSimple still does).
    g_DrawState.mode3D = true;
    EXPECT_EQ(Drawn([&] { sprite.Draw(0, 0xFFFFFF, -500, 100, 1, 1, 0, 1); }).size(), 6u);
    g_DrawState.mode3D = false;
}

TEST_F(SpriteDraw, StretchedFramesStartAtTheirTopLeftWhateverTheOrigin)
{
    EXPECT_TRUE(Drawn([&] { sprite.DrawStretched(0, 0xFFFFFF, 10, 10, 0, 8, 1); }).empty());
    EXPECT_TRUE(Drawn([&] { sprite.DrawStretched(0, 0xFFFFFF, 10, 10, 8, -1, 1); }).empty());
    std::vector<TexturedVertex> v = Drawn([&] { sprite.DrawStretched(1, 0xFFFFFF, 10, 20, 16, 8, 1); });
    ASSERT_EQ(v.size(), 6u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const TexturedVertex& t : v) {
        minX = std::fmin(minX, t.x);
        maxX = std::fmax(maxX, t.x);
        minY = std::fmin(minY, t.y);
        maxY = std::fmax(maxY, t.y);
    }
    EXPECT_FLOAT_EQ(minX, 10);
    EXPECT_FLOAT_EQ(maxX, 26);
    EXPECT_FLOAT_EQ(minY, 20);
    EXPECT_FLOAT_EQ(maxY, 28);
}

TEST_F(SpriteDraw, PartsPositionsAndOtherKinds)
{
    // A part ignores the origin: its top-left lies at (x, y).
    GR_D3D_Clear(0xFF000000u, 0, 1, 1.0f);
    sprite.DrawPart(2, 0xFFFFFF, 2, 2, 4, 4, 50, 50, 1, 1, 1);
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 50, 50), kFrameColours[2]);
    EXPECT_EQ(Pixel(frame, 53, 53), kFrameColours[2]);
    EXPECT_EQ(Pixel(frame, 54, 54), 0xFF000000u);
    // Corners top-left, top-right, bottom-right, bottom-left.
    float xs[4] = {100, 120, 120, 100}, ys[4] = {100, 100, 110, 110};
    EXPECT_EQ(Drawn([&] { sprite.DrawPos(-1, 0xFFFFFFFFu, xs, ys, 1); }).size(), 6u);

    // Vector and skeleton sprites draw nothing here and say nothing.
    CSprite vector;
    vector.kind = SPRITE_KIND_VECTOR;
    vector.frameCount = 1;
    std::string out = Console([&] {
        EXPECT_TRUE(Drawn([&] { vector.DrawPart(0, 0xFFFFFF, 0, 0, 4, 4, 0, 0, 1, 1, 1); }).empty());
        EXPECT_TRUE(Drawn([&] { vector.DrawPos(0, 0xFFFFFF, xs, ys, 1); }).empty());
    });
    EXPECT_EQ(out, "");
    // A sprite without frames draws nothing.
    CSprite empty;
    EXPECT_TRUE(Drawn([&] { empty.Draw(0, 0xFFFFFF, 10, 10, 1, 1, 0, 1); }).empty());
}

TEST_F(SpriteDraw, AFrameTheTextureLayerRefusesIsReported)
{
    CSprite broken;
    broken.name = "spr_broken";
    broken.frameCount = 2;
    broken.width = broken.height = 4;
    broken.entries.assign(2, nullptr);  // page entries of offset 0
    std::string out = Console([&] { broken.DrawSimple(1, 10, 10); });
    EXPECT_EQ(out, "Error attempting to draw sprite spr_broken\n");
    EXPECT_TRUE(Batch().empty());
}

TEST_F(SpriteDraw, TexturesAndRectsOfFrames)
{
    // Own frames: texture ids; the rect of a bitmap frame is its opaque part.
    s64 t = sprite.GetTexture(5);
    EXPECT_EQ(t, sprite.textureIds[1]);
    EXPECT_TRUE(GR_Texture_Exists((int)t));
    SpriteBox r = sprite.GetFrameRect(0);
    EXPECT_EQ(r.right, 7);
    EXPECT_EQ(sprite.GetFrameRect(4).right, 0);  // outside the frames
    IBitmap* image = sprite.GetFrameImage(3);
    ASSERT_NE(image, nullptr);
    delete image;
    EXPECT_EQ(sprite.GetFrameImage(4), nullptr);

    // A copy owns its frames and masks; its entries are its own.
    CSprite copy;
    copy.CopyFrom(&sprite);
    EXPECT_EQ(copy.frameCount, 4);
    EXPECT_TRUE(copy.ownsEntries);
    EXPECT_NE(copy.entries[0], sprite.entries[0]);
    EXPECT_NE(copy.textureIds[0], sprite.textureIds[0]);
    EXPECT_TRUE(copy.masksPresent);  // precise and transparent: rebuilt from alpha

    // Frames on texture pages: the entry's address, the entry's rect.
    TexturePageEntry entry = {0, 0, 5, 6, 2, 3, 5, 6, 16, 16, (s16)sprite.textureIds[0]};
    CSprite paged;
    paged.frameCount = 1;
    paged.entries = {&entry};
    GR_TPE_Register(&entry);
    EXPECT_EQ(paged.GetTexture(0), GR_TextureValue_FromEntry(&entry));
    SpriteBox pr = paged.GetFrameRect(0);
    EXPECT_EQ(pr.left, 2);
    EXPECT_EQ(pr.top, 3);
    EXPECT_EQ(pr.right, 7);
    EXPECT_EQ(pr.bottom, 9);
    CSprite shared;
    shared.CopyFrom(&paged);
    EXPECT_EQ(shared.entries[0], &entry);  // shared, not owned
    EXPECT_FALSE(shared.ownsEntries);
    GR_TPE_Unregister(&entry);
    paged.entries.clear();
    shared.entries.clear();
}

}  // namespace
