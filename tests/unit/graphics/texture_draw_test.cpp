// The texture and page-entry drawing members: quad geometry, texture
// coordinates, colours and alpha, rotation thresholds, corner ids, part
// clipping, tiling and how the quads fill the batch; and the pixels drawn.
#include <cmath>

#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/CommonOpenGL/Graphics_D3D.h"
#include "support/ImageFixtures.h"
#include "unit/graphics/TextureTest.h"

namespace {

// One expected quad: corners top-left, top-right, bottom-right,
// bottom-left; positions, texture coordinates and colours.
struct Corners {
    float x[4], y[4];
    float u[4], v[4];
    u32 colour[4];
};

constexpr int kQuadOrder[6] = {0, 1, 2, 2, 3, 0};
constexpr int kPartOrder[6] = {0, 1, 3, 1, 2, 3};

Corners Rect(float l, float t, float r, float b, float u0, float v0, float u1, float v1, u32 colour)
{
    return {{l, r, r, l}, {t, t, b, b}, {u0, u1, u1, u0}, {v0, v0, v1, v1}, {colour, colour, colour, colour}};
}

void ExpectQuad(const std::vector<TexturedVertex>& got, const Corners& want, const int order[6], const char* name)
{
    ASSERT_EQ(got.size(), 6u) << name;
    for (int i = 0; i < 6; ++i) {
        int k = order[i];
        EXPECT_NEAR(got[(size_t)i].x, want.x[k], 1e-3) << name << " vertex " << i;
        EXPECT_NEAR(got[(size_t)i].y, want.y[k], 1e-3) << name << " vertex " << i;
        EXPECT_NEAR(got[(size_t)i].u, want.u[k], 1e-6) << name << " vertex " << i;
        EXPECT_NEAR(got[(size_t)i].v, want.v[k], 1e-6) << name << " vertex " << i;
        EXPECT_EQ(got[(size_t)i].colour, want.colour[k]) << name << " vertex " << i;
        EXPECT_EQ(got[(size_t)i].z, 0.0f);
    }
}

class TextureDraw : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        id = GR_Texture_Create(100, 60, false);  // 128 x 64 allocated
        entry = {10, 20, 30, 40, 2, 3, 30, 40, 40, 50, (s16)id};
        GR_SetDrawAlpha(1.0f);
    }

    void TearDown() override
    {
        GR_Texture_SetCornerIds(false);
        GR_SetDrawAlpha(1.0f);
        TextureTest::TearDown();
    }

    // The vertices one draw queues.
    template <typename Fn>
    std::vector<TexturedVertex> Drawn(Fn fn)
    {
        VertexBatch_Reset();
        EXPECT_TRUE(fn());
        std::vector<TexturedVertex> v = Batch();
        VertexBatch_Reset();
        return v;
    }

    int id = -1;
    TexturePageEntry entry;
    const float U = 1.0f / 128.0f, V = 1.0f / 64.0f;
};

TEST_F(TextureDraw, MemberGeometry)
{
    const u32 colours[4] = {0x010101, 0x020202, 0x030303, 0x040404};
    GR_SetDrawAlpha(0.5f);
    ExpectQuad(Drawn([&] { return GR_Texture_Draw(id, 5, 7); }),
               Rect(5, 7, 105, 67, 0, 0, 100 * U, 60 * V, 0x7FFFFFFFu), kQuadOrder, "Texture_Draw");
    ExpectQuad(Drawn([&] { return GR_Texture_DrawExt(id, 0xFF123456u, 10, 20, 50, 60, 2, 0.5f, 0, 0.5f); }),
               Rect(30, 50, 230, 80, 0, 0, 100 * U, 60 * V, 0x7F123456u), kQuadOrder, "Texture_DrawExt");
    ExpectQuad(Drawn([&] { return GR_Texture_DrawPart(id, 0x123456u, 10, 20, 30, 40, 5, 6, 2, 1, 0, 1); }),
               Rect(5, 6, 65, 46, 10 * U, 20 * V, 40 * U, 60 * V, 0xFF123456u), kQuadOrder, "Texture_DrawPart");
    Corners general = Rect(5, 6, 65, 46, 10 * U, 20 * V, 40 * U, 60 * V, 0);
    for (int k = 0; k < 4; ++k) general.colour[k] = colours[k] | 0x7F000000u;
    ExpectQuad(Drawn([&] { return GR_Texture_DrawGeneral(id, colours, 10, 20, 30, 40, 5, 6, 2, 1, 0, 0.5f); }), general,
               kQuadOrder, "Texture_DrawGeneral");
    QuadCorners at = {{1, 9, 8, 2}, {1, 2, 9, 8}};
    Corners quad = {{1, 9, 8, 2}, {1, 2, 9, 8}, {0.1f, 0.3f, 0.3f, 0.1f}, {0.2f, 0.2f, 0.4f, 0.4f},
                    {colours[0], colours[1], colours[2], colours[3]}};
    ExpectQuad(Drawn([&] { return GR_Texture_DrawQuad(GR_Texture_GetHandle(id), colours, at, 0.1f, 0.2f, 0.3f, 0.4f); }),
               quad, kQuadOrder, "Texture_DrawQuad");

    // Page entries: the source rectangle on the page, the crop offsets in
    // the frame.
    ExpectQuad(Drawn([&] { return GR_TPE_Draw(&entry, 5, 6); }),
               Rect(7, 9, 37, 49, 10 * U, 20 * V, 40 * U, 60 * V, 0x7FFFFFFFu), kQuadOrder, "TPE_Draw");
    ExpectQuad(Drawn([&] { return GR_TPE_DrawExt(&entry, 0x00ABCDEFu, 4, 5, 100, 100, 2, 3, 0, 1); }),
               Rect(96, 94, 156, 214, 10 * U, 20 * V, 40 * U, 60 * V, 0xFFABCDEFu), kQuadOrder, "TPE_DrawExt");
    Corners pos = {{1, 9, 8, 2}, {1, 2, 9, 8}, {10 * U, 40 * U, 40 * U, 10 * U}, {20 * V, 20 * V, 60 * V, 60 * V},
                   {0x7F000001u, 0x7F000001u, 0x7F000001u, 0x7F000001u}};
    ExpectQuad(Drawn([&] { return GR_TPE_DrawPos(&entry, 1, at, 0.5f); }), pos, kQuadOrder, "TPE_DrawPos");
    // General page-entry draws round the alpha: 0.5 gives 128, not 127.
    for (int k = 0; k < 4; ++k) general.colour[k] = colours[k] | 0x80000000u;
    std::vector<TexturedVertex> v = Drawn([&] { return GR_TPE_DrawGeneral(&entry, colours, 2, 3, 30, 40, 0, 0, 1, 1, 0, 0.5f); });
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].colour, 0x80010101u);
    EXPECT_EQ(v[2].colour, 0x80030303u);
}

TEST_F(TextureDraw, InvalidTexturesDrawNothing)
{
    TexturePageEntry orphan = entry;
    orphan.texture = 55;
    const u32 colours[4] = {};
    QuadCorners at = {};
    VertexBatch_Reset();
    EXPECT_FALSE(GR_Texture_Draw(-1, 0, 0));
    EXPECT_FALSE(GR_Texture_DrawExt(99, 0, 0, 0, 0, 0, 1, 1, 0, 1));
    EXPECT_FALSE(GR_Texture_DrawGeneral(99, colours, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1));
    EXPECT_FALSE(GR_Texture_DrawTiled(99, true, true, 0, 0, 0, 0, 0, 1, 1, 0, 0, 9, 9, 1));
    EXPECT_FALSE(GR_TPE_Draw(nullptr, 0, 0));
    EXPECT_FALSE(GR_TPE_Draw(&orphan, 0, 0));
    EXPECT_FALSE(GR_TPE_DrawPos(&orphan, 0, at, 1));
    EXPECT_FALSE(GR_TPE_DrawTiled(&orphan, true, true, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1));
    EXPECT_EQ(g_VertexBatch.count, 0);
}

// An empty crop size draws one pixel and stays one; a texture of no size
// draws as 8 x 8 over the whole texture and stays so.
TEST_F(TextureDraw, DegenerateSizesAreFixedInPlace)
{
    entry.cropWidth = 0;
    entry.cropHeight = 0;
    ExpectQuad(Drawn([&] { return GR_TPE_Draw(&entry, 0, 0); }),
               Rect(2, 3, 3, 4, 10 * U, 20 * V, 40 * U, 60 * V, 0xFFFFFFFFu), kQuadOrder, "crop 0");
    EXPECT_EQ(entry.cropWidth, 1);
    EXPECT_EQ(entry.cropHeight, 1);
    int none = GR_Texture_Create(0, 0, false);
    ExpectQuad(Drawn([&] { return GR_Texture_DrawExt(none, 0xFFFFFF, 0, 0, 10, 10, 1, 1, 0, 1); }),
               Rect(10, 10, 18, 18, 0, 0, 1, 1, 0xFFFFFFFFu), kQuadOrder, "size 0");
    EXPECT_EQ(GR_Texture_GetRecord(none)->width, 8);
    EXPECT_FLOAT_EQ(GR_Texture_GetRecord(none)->uScale, 0.125f);
}

// A positive angle turns anticlockwise on screen; below the member's
// threshold (0.001, the general members 0.01) nothing turns.
TEST_F(TextureDraw, RotationAndThresholds)
{
    std::vector<TexturedVertex> v = Drawn([&] { return GR_Texture_DrawExt(id, 0, 0, 0, 50, 50, 1, 1, (float)M_PI / 2, 1); });
    EXPECT_NEAR(v[1].x, 50, 1e-3);   // top-right: 100 to the right becomes 100 up
    EXPECT_NEAR(v[1].y, -50, 1e-3);
    EXPECT_NEAR(v[4].x, 110, 1e-3);  // bottom-left: 60 down becomes 60 right
    EXPECT_NEAR(v[4].y, 50, 1e-3);
    const u32 colours[4] = {};
    v = Drawn([&] { return GR_Texture_DrawExt(id, 0, 0, 0, 50, 50, 1, 1, 0.005f, 1); });
    EXPECT_NE(v[1].y, 50.0f);
    v = Drawn([&] { return GR_Texture_DrawGeneral(id, colours, 0, 0, 100, 60, 50, 50, 1, 1, 0.005f, 1); });
    EXPECT_EQ(v[1].y, 50.0f);
    v = Drawn([&] { return GR_TPE_DrawGeneral(&entry, colours, 2, 3, 30, 40, 50, 50, 1, 1, 0.009f, 1); });
    EXPECT_EQ(v[1].y, 50.0f);
    v = Drawn([&] { return GR_TPE_DrawGeneral(&entry, colours, 2, 3, 30, 40, 50, 50, 1, 1, 0.011f, 1); });
    EXPECT_NE(v[1].y, 50.0f);
    v = Drawn([&] { return GR_TPE_DrawExt(&entry, 0, 0, 0, 50, 50, 1, 1, 0.0009f, 1); });
    EXPECT_EQ(v[0].y, 53.0f);
}

TEST_F(TextureDraw, CornerIds)
{
    GR_Texture_SetCornerIds(true);
    const u32 tl = 0xFFFEFFFEu, tr = 0xFFFEFFFFu, br = 0xFFFFFFFEu, bl = 0xFFFFFFFFu;
    std::vector<TexturedVertex> v = Drawn([&] { return GR_TPE_DrawExt(&entry, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1); });
    EXPECT_EQ((std::vector<u32>{v[0].colour, v[1].colour, v[2].colour, v[4].colour}), (std::vector<u32>{tl, tr, br, bl}));
    v = Drawn([&] { return GR_Texture_Draw(id, 0, 0); });
    EXPECT_EQ((std::vector<u32>{v[0].colour, v[1].colour, v[2].colour, v[4].colour}), (std::vector<u32>{tl, tr, br, bl}));
    v = Drawn([&] { return GR_TPE_DrawPart(&entry, 0xFFFFFF, 0, 0, 40, 50, 0, 0, 1, 1, 0, 1); });
    // Part order: top-left, top-right, bottom-left, top-right, bottom-right.
    EXPECT_EQ((std::vector<u32>{v[0].colour, v[1].colour, v[2].colour, v[4].colour}), (std::vector<u32>{tl, tr, bl, br}));
    // The whole-texture members other than the plain draw carry no ids.
    v = Drawn([&] { return GR_Texture_DrawExt(id, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1); });
    for (const TexturedVertex& x : v) EXPECT_EQ(x.colour, 0xFFFFFFFFu);
    // The tiled entry draw numbers bottom-left 0, top-left 1, top-right 2,
    // bottom-right 3 (order bottom-left, top-left, top-right, top-right,
    // bottom-right, bottom-left).
    GR_MarkViewBoundsDirty();
    v = Drawn([&] { return GR_TPE_DrawTiled(&entry, true, false, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1); });
    ASSERT_GE(v.size(), 6u);
    EXPECT_EQ((std::vector<u32>{v[0].colour, v[1].colour, v[2].colour, v[4].colour}),
              (std::vector<u32>{tl, tr, br, bl}));
    GR_Texture_SetCornerIds(false);
    v = Drawn([&] { return GR_TPE_DrawExt(&entry, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1); });
    for (const TexturedVertex& x : v) EXPECT_EQ(x.colour, 0xFFFFFFFFu);
}

// Parts are clipped to the cropped image: a part starting left of or above
// the crop offsets moves by the distance times the scale (truncated) and
// shrinks; a part reaching past the image stops at its edge.
TEST_F(TextureDraw, PartClipping)
{
    Corners moved = Rect(104, 106, 120, 120, 10 * U, 20 * V, 18 * U, 27 * V, 0xFF000000u);
    ExpectQuad(Drawn([&] { return GR_TPE_DrawPart(&entry, 0, 0, 0, 10, 10, 100, 100, 2, 2, 0, 1); }), moved, kPartOrder,
               "left of the offsets");
    Corners past = Rect(0, 0, 12, 10, 28 * U, 24 * V, 40 * U, 34 * V, 0xFF000000u);
    ExpectQuad(Drawn([&] { return GR_TPE_DrawPart(&entry, 0, 20, 7, 30, 10, 0, 0, 1, 1, 0, 1); }), past, kPartOrder,
               "past the right edge");
    // A source twice the crop size maps parts through the ratio.
    entry.width = 60;
    Corners ratio = Rect(0, 0, 10, 10, 30 * U, 25 * V, 50 * U, 35 * V, 0xFF000000u);
    ExpectQuad(Drawn([&] { return GR_TPE_DrawPart(&entry, 0, 12, 8, 10, 10, 0, 0, 1, 1, 0, 1); }), ratio, kPartOrder,
               "ratio");
    VertexBatch_Reset();
    EXPECT_FALSE(GR_TPE_DrawPart(&entry, 0, 40, 0, 10, 10, 0, 0, 1, 1, 0, 1));  // wholly right of the image
    const u32 colours[4] = {};
    EXPECT_FALSE(GR_TPE_DrawGeneral(&entry, colours, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1));  // wholly in the margin
    EXPECT_EQ(g_VertexBatch.count, 0);
}

// Texture tiles step by the truncated tile size from the first column at or
// before the region's left edge; they share one draw (a draw each made
// 2 million draws of a window of 1-pixel tiles).
TEST_F(TextureDraw, TiledColumns)
{
    int strip = GR_Texture_Create(32, 8, false);
    std::vector<u32> texels(32 * 8, 0xFF00FF00u);
    for (int y = 0; y < 8; ++y) texels[(size_t)y * 32] = 0xFF0000FFu;  // column 0 red
    UpdateTexture(GR_Texture_GetHandle(strip), 32, 8, (const u8*)texels.data());
    GR_SetTextureInterpolation(0);
    struct Case {
        float x;
        std::vector<int> starts;
        int tiles;
    } cases[] = {{70, {6, 38, 70}, 4}, {64, {0, 32, 64, 96}, 4}, {-5, {27, 59, 91}, 4}};
    for (const Case& c : cases) {
        GraphicsTest::SetUp();
        GR_SetTextureInterpolation(0);
        ASSERT_TRUE(GR_Texture_DrawTiled(strip, true, false, 0xFFFFFF, 0, 0, c.x, 10, 1, 1, 0, 0, 100, 100, 1));
        EXPECT_EQ(g_VertexBatch.count, 4 * c.tiles) << c.x;
        Graphics::Flush();
        EXPECT_EQ(g_VertexBatch.flushCount, 1) << c.x;
        std::vector<u32> frame = ReadFrame();
        for (int x = 0; x < 140; ++x) {
            bool start = std::find(c.starts.begin(), c.starts.end(), x) != c.starts.end();
            bool covered = x < c.starts.back() + 32;
            u32 want = start ? 0xFF0000FFu : (covered ? 0xFF00FF00u : 0xFF000000u);
            ASSERT_EQ(Pixel(frame, x, 12), want) << "x " << c.x << " column " << x;
        }
    }
    // Not across: one column at x; not down: one row at y.
    GraphicsTest::SetUp();
    ASSERT_TRUE(GR_Texture_DrawTiled(strip, false, true, 0xFFFFFF, 0, 0, 70, 5, 1, 1, 0, 0, 100, 20, 1));
    EXPECT_EQ(g_VertexBatch.count, 4 * 3);  // rows at -3, 5 and 13
    EXPECT_FALSE(GR_Texture_DrawTiled(strip, true, true, 0, 0, 0, 0, 0, 0.02f, 1, 0, 0, 9, 9, 1));  // tiles under 1
    EXPECT_TRUE(GR_Texture_DrawTiled(strip, true, false, 0, 0, 0, 200, 0, 1, 1, 0, 0, 100, 9, 1));
}

TEST_F(TextureDraw, EntryTilingCoversTheView)
{
    GR_SetView(0, 0, 640, 480, 0);
    GR_MarkViewBoundsDirty();
    // Neither direction: the plain transformed draw at the origin.
    std::vector<TexturedVertex> once = Drawn([&] { return GR_TPE_DrawTiled(&entry, false, false, 0xFFFFFF, 4, 5, 100, 100, 2, 3, 0, 0, 0, 0, 1); });
    std::vector<TexturedVertex> ext = Drawn([&] { return GR_TPE_DrawExt(&entry, 0xFFFFFF, 4, 5, 100, 100, 2, 3, 0, 1); });
    ASSERT_EQ(once.size(), ext.size());
    for (size_t i = 0; i < once.size(); ++i) EXPECT_EQ(once[i].x, ext[i].x);
    // Across: frame width 40 from fmod(10, 40) - 40 = -30, 18 columns.
    std::vector<TexturedVertex> row = Drawn([&] { return GR_TPE_DrawTiled(&entry, true, false, 0xFFFFFF, 0, 0, 10, 7, 1, 1, 0, 0, 0, 0, 1); });
    ASSERT_EQ(row.size(), 18u * 6);
    EXPECT_EQ(row[1].x, -30.0f + 2);  // top-left of the first tile, crop offset 2
    EXPECT_EQ(row[1].y, 7.0f + 3);
    EXPECT_EQ(row[0].y, 7.0f + 3 + 40);  // bottom-left first
    EXPECT_EQ(row[17 * 6 + 1].x, -30.0f + 17 * 40 + 2);
    EXPECT_FALSE(GR_TPE_DrawTiled(&entry, true, true, 0, 0, 0, 0, 0, 0.00001f, 1, 0, 0, 0, 0, 1));

    // Whole rows per request while they fit the batch: 1,600 columns make
    // 1,600 quads a row, 10 rows a request, so the 12 rows take 2 draws.
    VertexBatch_Reset();
    g_VertexBatch.flushCount = 0;
    ASSERT_TRUE(GR_TPE_DrawTiled(&entry, true, true, 0, 0, 0, 0, 0, 0.01f, 1, 0, 0, 0, 0, 1));
    Graphics::Flush();
    EXPECT_EQ(g_VertexBatch.flushCount, 2);
    // A row wider than the batch goes in pieces of 16,383 tiles: 31,956
    // columns in 2 draws.
    g_VertexBatch.flushCount = 0;
    ASSERT_TRUE(GR_TPE_DrawTiled(&entry, true, false, 0, 0, 0, 0, 0, 0.0005f, 1, 0, 0, 0, 0, 1));
    Graphics::Flush();
    EXPECT_EQ(g_VertexBatch.flushCount, 2);
}

// 20,000 quads of one page fill the 65,536-vertex batch 16,383 at a time.
TEST_F(TextureDraw, PageQuadsShareDraws)
{
    g_VertexBatch.flushCount = 0;
    for (int i = 0; i < 20000; ++i) GR_TPE_DrawExt(&entry, 0xFFFFFF, 0, 0, (float)(i % 600), (float)(i % 400), 1, 1, 0, 1);
    Graphics::Flush();
    EXPECT_EQ(g_VertexBatch.flushCount, 2);
}

// A page entry drawn at scale 1 with nearest sampling puts its texels on
// screen exactly.
TEST_F(TextureDraw, EntryTexelsReachTheScreen)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pixels.insert(pixels.end(), {(uint8_t)(x * 60), (uint8_t)(y * 60), 200, 255});
    fixtures::Bytes raw = fixtures::MakeRaw(4, 4, 0, pixels);
    int page = GR_Texture_CreateFromFileData(raw.data(), (u32)raw.size(), false);
    TexturePageEntry e = {1, 1, 2, 2, 0, 0, 2, 2, 2, 2, (s16)page};
    GR_SetTextureInterpolation(0);
    ASSERT_TRUE(GR_TPE_DrawExt(&e, 0xFFFFFF, 0, 0, 20, 30, 8, 8, 0, 1));
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 22, 33), 0xFFC83C3Cu);   // texel (1, 1)
    EXPECT_EQ(Pixel(frame, 30, 33), 0xFFC83C78u);   // texel (2, 1)
    EXPECT_EQ(Pixel(frame, 33, 45), 0xFFC87878u);   // texel (2, 2)
    EXPECT_EQ(Pixel(frame, 19, 33), 0xFF000000u);
    EXPECT_EQ(Pixel(frame, 36, 33), 0xFF000000u);
}

// ---- Tiled draws over the target ----

// Tiled draws of more tiles than the 640 x 480 target has pixels, under
// views that show the room at other scales, turned and in perspective: a
// 2 x 2 image of four colours (red, green / blue, white), as a page entry
// and as a texture, against every tile drawn one by one.
class TiledOverTarget : public TextureDraw {
protected:
    void SetUp() override
    {
        TextureDraw::SetUp();
        const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
        // A 4 x 4 page, grey around the image at (1, 1).
        std::vector<uint8_t> page;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const uint8_t grey[4] = {128, 128, 128, 255};
                bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
                const uint8_t* c = inside ? colours[(y - 1) * 2 + (x - 1)] : grey;
                page.insert(page.end(), c, c + 4);
            }
        raw = fixtures::MakeRaw(4, 4, 0, page);  // the texture reads it when first drawn
        int pageId = GR_Texture_CreateFromFileData(raw.data(), (u32)raw.size(), false);
        four = {1, 1, 2, 2, 0, 0, 2, 2, 2, 2, (s16)pageId};
        fourTexture = GR_Texture_Create(2, 2, false);
        std::vector<uint8_t> texels;
        for (const uint8_t* c : colours) texels.insert(texels.end(), c, c + 4);
        UpdateTexture(GR_Texture_GetHandle(fourTexture), 2, 2, texels.data());
    }

    void TearDown() override
    {
        g_DrawState.mode3D = false;
        GR_SetPerspective(true);
        TextureDraw::TearDown();
    }

    // The view (x, y, w, h, angle) over the whole target, cleared; nearest
    // texels.
    static void ShowView(const float view[5], bool perspective = false)
    {
        GR_SetTextureInterpolation(0);
        GraphicsTest::ShowView(view, perspective, kTestWidth, kTestHeight);
    }

    // One tile as the tiled draws make it, at (x, y), scale times the
    // image's size, white: its triangles split along the same diagonal
    // (from the bottom-left corner for the entry, the top-left one for the
    // texture), so that they sample its texels alike.
    bool Tile(bool entry, float x, float y, float scale)
    {
        return Tile(entry, x, y, x + 2 * scale, y + 2 * scale);
    }

    // The same from (x, y) to (x1, y1).
    bool Tile(bool entry, float x, float y, float x1, float y1)
    {
        TextureRecord* r = GR_Texture_GetRecord(entry ? four.texture : fourTexture);
        float u0 = entry ? (float)four.x * r->uScale : 0, v0 = entry ? (float)four.y * r->vScale : 0;
        float u1 = u0 + 2 * r->uScale, v1 = v0 + 2 * r->vScale;
        TexturedVertex* v = (TexturedVertex*)Graphics::AllocQuads(r->texture, kFormatTextured, 1, QS_Fan);
        if (v == nullptr) return false;
        const TexturedVertex tl = {x, y, 0, 0xFFFFFFFFu, u0, v0}, tr = {x1, y, 0, 0xFFFFFFFFu, u1, v0},
                             br = {x1, y1, 0, 0xFFFFFFFFu, u1, v1}, bl = {x, y1, 0, 0xFFFFFFFFu, u0, v1};
        const TexturedVertex order[2][4] = {{tl, tr, br, bl}, {bl, tl, tr, br}};
        std::copy(order[entry], order[entry] + 4, v);
        return true;
    }

    // Draws the tile at (x, y) for every place x0 + i * w, y0 + j * h (all
    // whole i, j) whose tile can reach the view's box (turned or not),
    // rows first; with a region, only places in it.
    template <typename Fn>
    static void EveryTile(const float view[5], double x0, double y0, double w, double h, const float* region, Fn draw)
    {
        double a = view[4] * M_PI / 180, c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
        double cx = view[0] + view[2] / 2.0, cy = view[1] + view[3] / 2.0;
        double hx = (c * view[2] + s * view[3]) / 2 + 2 * w + 2, hy = (s * view[2] + c * view[3]) / 2 + 2 * h + 2;
        double left = cx - hx, right = cx + hx, top = cy - hy, bottom = cy + hy;
        if (region != nullptr) {
            left = std::max(left, (double)region[0] - w);
            top = std::max(top, (double)region[1] - h);
            right = std::min(right, (double)region[0] + region[2]);
            bottom = std::min(bottom, (double)region[1] + region[3]);
        }
        for (double j = std::ceil((top - y0) / h); y0 + j * h < bottom; ++j)
            for (double i = std::ceil((left - x0) / w); x0 + i * w < right; ++i)
                ASSERT_TRUE(draw((float)(x0 + i * w), (float)(y0 + j * h)));
    }


    // Every tile of the page entry's grid from (x0, y0), tile apart, as the
    // tiled draw places them (each from one line of the grid to the next),
    // through the first starting at or past (right, bottom).
    bool EveryEntryTile(float x0, float y0, float tile, float right, float bottom)
    {
        auto at = [tile](float start, double k) { return (float)((double)start + k * (double)tile); };
        for (double j = 0; at(y0, j - 1) < bottom; ++j)
            for (double i = 0; at(x0, i - 1) < right; ++i)
                if (!Tile(true, at(x0, i), at(y0, j), at(x0, i + 1), at(y0, j + 1))) return false;
        return true;
    }

    // The page entry tiled from the turned view's box, a unit wider all
    // round (where the draw starts its grid), then every tile of that grid:
    // the two frames.
    void EntryFromTheBox(const float view[5], float scale, int portWidth, int portHeight, std::vector<u32>* tiled,
                         std::vector<u32>* every)
    {
        const float tile = 2 * scale;
        GraphicsTest::ShowView(view, false, portWidth, portHeight);
        GR_SetTextureInterpolation(0);
        GR_UpdateViewBounds();
        const float wider = std::fabs(view[4]) < 0.001f ? 0.0f : 1.0f;
        const float left = (float)g_View.cullLeft - wider, top = (float)g_View.cullTop - wider;
        const float right = (float)g_View.cullRight + wider, bottom = (float)g_View.cullBottom + wider;
        ASSERT_TRUE(GR_TPE_DrawTiled(&four, true, true, 0xFFFFFF, 0, 0, left, top, scale, scale, 0, 0, 0, 0, 1));
        *tiled = ReadFrame();
        GraphicsTest::ShowView(view, false, portWidth, portHeight);
        GR_SetTextureInterpolation(0);
        ASSERT_TRUE(EveryEntryTile(left - tile, top - tile, tile, right, bottom));
        *every = ReadFrame();
    }

    fixtures::Bytes raw;
    TexturePageEntry four;
    int fourTexture = -1;
};

// More tiles than the view's pixels (tiles of a pixel or less, and a region
// far larger than the view) draw exactly what drawing every tile draws,
// where the old count limit drew none; and texture tiles cover a region left
// of and above the origin.
TEST_F(TiledOverTarget, DrawsWhatEveryTileDraws)
{
    struct Case {
        const char* name;
        bool entry;  // the page entry's draw, else the texture's (over the region)
        float view[5];
        bool perspective;
        float x, y, scale;
        float region[4];
    } cases[] = {
        {"entry, a view twice the port", true, {0, 0, 1280, 960, 0}, false, 0, 0, 0.5f, {}},
        {"entry, tiles of half a pixel", true, {0, 0, 640, 480, 0}, false, 3, 5, 0.25f, {}},
        {"entry, the view turned", true, {0, 0, 1000, 750, 30}, false, 0, 0, 0.5f, {}},
        {"entry, the view turned a quarter", true, {-100, 50, 1280, 960, 90}, false, 1, 0, 0.5f, {}},
        {"entry, the view in perspective", true, {0, 0, 1280, 960, 0}, true, 0, 0, 0.5f, {}},
        {"texture over a large room", false, {0, 0, 640, 480, 0}, false, 7, 3, 0.5f, {0, 0, 2000, 2000}},
        {"texture, a view twice the port", false, {0, 0, 1280, 960, 0}, false, 0, 0, 0.5f, {0, 0, 1280, 960}},
        {"texture, the view turned", false, {100, 100, 1000, 750, 30}, false, 0, 0, 0.5f, {-1000, -1000, 4000, 4000}},
        {"texture, tiles of three quarters of a pixel, the view turned", false, {0, 0, 853.3333f, 640, 30}, false, 0,
         0, 0.5f, {-1000, -1000, 4000, 4000}},
        {"entry, tiles of a pixel, the view turned 45", true, {0, 0, 640, 480, 45}, false, 0, 0, 0.5f, {}},
        {"texture, a region left of and above the origin", false, {-300, -200, 640, 480, 0}, false, 5, 3, 0.5f,
         {-300, -200, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float tile = 2 * c.scale;
        ShowView(c.view, c.perspective);
        if (c.entry) {
            ASSERT_TRUE(GR_TPE_DrawTiled(&four, true, true, 0xFFFFFF, 0, 0, c.x, c.y, c.scale, c.scale, 0, 0, 0, 0, 1));
        } else {
            ASSERT_TRUE(GR_Texture_DrawTiled(fourTexture, true, true, 0xFFFFFF, 0, 0, c.x, c.y, c.scale, c.scale,
                                             c.region[0], c.region[1], c.region[2], c.region[3], 1));
        }
        std::vector<u32> tiled = ReadFrame();
        ShowView(c.view, c.perspective);
        EveryTile(c.view, c.x, c.y, tile, tile, c.entry ? nullptr : c.region,
                  [&](float x, float y) { return Tile(c.entry, x, y, c.scale); });
        std::vector<u32> every = ReadFrame();
        ASSERT_EQ(DrawnPixels(every), kTestWidth * kTestHeight);
        EXPECT_EQ(PixelDifferences(tiled, every), "");
    }
}

// Cameras looking at the room in perspective, the plane reaching from under
// the eye to far off: tiles from over a pixel near the eye to far under one
// draw what every tile draws, from the tile before the view's box to the
// first starting at or past its end, each from one line of the grid to the
// next (no pixel shows between tiles). The first camera sees the row of tiles past
// the box's end as pixel row 392.
TEST_F(TiledOverTarget, CamerasInPerspectiveDrawWhatEveryTileDraws)
{
    struct Case {
        const char* name;
        float from[3], to[3], up[3];
        float angle, scale;  // the field of view in degrees; the scale of the 2 x 2 image
        int drawn;           // fewest pixels every tile draws (the plane's part in the view)
    } cases[] = {
        {"a plane from near the eye", {320, 700, -250}, {320, 240, 0}, {0, 0, -1}, 60, 0.15f, 100000},
        {"tiles of a pixel at the near edge", {320, 600, -120}, {320, 240, 0}, {0, 0, -1}, 60, 0.3f, 100000},
        {"looking along the plane", {320, 520, -40}, {320, 100, 0}, {0, 0, -1}, 75, 0.15f, 100000},
        {"across it, turned", {-200, 400, -150}, {320, 240, 0}, {0.3f, 0, -1}, 50, 0.2f, 100000},
        {"a camera low over the plane", {320, 700, -20}, {320, 0, 0}, {0, 0, -1}, 60, 0.15f, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float view[5] = {0, 0, 640, 480, 0};
        auto camera = [&] {
            ShowView(view);
            GR_D3D_SetProjectionExt(c.from[0], c.from[1], c.from[2], c.to[0], c.to[1], c.to[2], c.up[0], c.up[1],
                                    c.up[2], c.angle, 640.0f / 480.0f, 1, 10000);
            GR_MarkViewBoundsDirty();
        };
        camera();
        ASSERT_TRUE(GR_TPE_DrawTiled(&four, true, true, 0xFFFFFF, 0, 0, 0, 0, c.scale, c.scale, 0, 0, 0, 0, 1));
        std::vector<u32> tiled = ReadFrame();
        camera();
        GR_UpdateViewBounds();
        ASSERT_EQ(g_View.cullLeft, 0);
        ASSERT_EQ(g_View.cullTop, 0);
        const double tile = 2 * c.scale, R = g_View.cullRight, B = g_View.cullBottom;
        for (double j = -1; tile * (j - 1) < B; ++j)
            for (double i = -1; tile * (i - 1) < R; ++i)
                ASSERT_TRUE(Tile(true, (float)(tile * i), (float)(tile * j), (float)(tile * (i + 1)),
                                 (float)(tile * (j + 1))));
        std::vector<u32> every = ReadFrame();
        ASSERT_GT(DrawnPixels(every), c.drawn);
        EXPECT_EQ(PixelDifferences(tiled, every), "");
        if (c.from[2] == -250) {
            for (int x = 0; x < kTestWidth; ++x) ASSERT_NE(Pixel(tiled, x, 392), kBlack) << x;
        }
    }
}

// The window under views turned 7, 20 and 45 degrees, tiles of one to three
// of GL's sub-pixel steps: every pixel about the centre is drawn, as every
// tile drawn would draw it.
TEST_F(TiledOverTarget, TurnedWindowsOfTilesNearGLsStepDrawEveryPixel)
{
    struct Case {
        float angle, scale;  // of the 2 x 2 image
    } cases[] = {{20, 0.0031f}, {45, 0.0021f}, {7, 0.005f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "turned " << c.angle << ", scale " << c.scale);
        const float view[5] = {0, 0, 640, 480, c.angle};
        ShowView(view);
        ASSERT_TRUE(GR_TPE_DrawTiled(&four, true, true, 0xFFFFFF, 0, 0, 0, 0, c.scale, c.scale, 0, 0, 0, 0, 1));
        std::vector<u32> frame = ReadFrame();
        int undrawn = 0;
        for (int y = 0; y < kTestHeight; ++y)
            for (int x = 0; x < kTestWidth; ++x)
                if (std::hypot(x + 0.5 - kTestWidth / 2, y + 0.5 - kTestHeight / 2) < 200)
                    undrawn += Pixel(frame, x, y) == kBlack;
        EXPECT_EQ(undrawn, 0);
    }
}

// Surfaces of a few pixels under views turned 3, 7, 20 and 45 degrees, with
// tiles of one to three of GL's sub-pixel steps (a 256th of a pixel): what
// every tile drawn one by one draws, pixel for pixel, the corners included.
TEST_F(TiledOverTarget, TurnedSurfacesDrawWhatEveryTileDraws)
{
    constexpr int kSide = 4;
    const double subpixel = 1.0 / (1 << g_GLCaps.subpixelBits);
    const float angles[] = {3, 7, 20, 45};
    const double steps[] = {1, 1.6, 2.6};
    int id = GR_Surface_Create(kSide, kSide);
    GLTexture* texture = GR_Texture_GetHandle(GR_Surface_GetTexture(id));
    GR_SetTextureInterpolation(0);
    for (float angle : angles) {
        for (double n : steps) {
            SCOPED_TRACE(testing::Message() << "turned " << angle << ", tiles of " << n << " sub-pixel steps");
            const float tile = (float)(n * subpixel), scale = tile / 2;
            auto target = [&] {
                ASSERT_TRUE(GR_Surface_SetTarget(0, id));
                GR_SetView(0, 0, kSide, kSide, angle);
                GR_MarkViewBoundsDirty();
                GR_D3D_Clear(kBlack, 0, 1, 1.0f);
            };
            target();
            // The grid starts a tile before the turned view's box (a unit
            // wider each side): placed on that corner, its lines fall where
            // the loop below puts them.
            GR_UpdateViewBounds();
            const float left = (float)g_View.cullLeft - 1, top = (float)g_View.cullTop - 1;
            const float right = (float)g_View.cullRight + 1, bottom = (float)g_View.cullBottom + 1;
            ASSERT_TRUE(GR_TPE_DrawTiled(&four, true, true, 0xFFFFFF, 0, 0, left, top, scale, scale, 0, 0, 0, 0, 1));
            ASSERT_TRUE(GR_Surface_ResetTarget());
            std::vector<u32> tiled = Texels(texture);
            target();
            // Every tile whose centre lies within a pixel of the turned view.
            const float x0 = left - tile, y0 = top - tile;
            auto at = [tile](float start, double k) { return (float)((double)start + k * (double)tile); };
            const double a = angle * M_PI / 180, c = std::cos(a), s = std::sin(a), half = kSide / 2.0;
            for (double j = 0; at(y0, j) < bottom; ++j)
                for (double i = 0; at(x0, i) < right; ++i) {
                    double dx = at(x0, i + 0.5) - half, dy = at(y0, j + 0.5) - half;
                    if (std::fabs(c * dx + s * dy) > half + 1 || std::fabs(-s * dx + c * dy) > half + 1) continue;
                    ASSERT_TRUE(Tile(true, at(x0, i), at(y0, j), at(x0, i + 1), at(y0, j + 1)));
                }
            ASSERT_TRUE(GR_Surface_ResetTarget());
            std::vector<u32> every = Texels(texture);
            ASSERT_EQ(every.size(), (size_t)kSide * kSide);
            for (size_t k = 0; k < every.size(); ++k) {
                EXPECT_NE(every[k], kBlack) << "pixel " << k;
                if (tiled[k] != every[k])
                    ADD_FAILURE() << "pixel (" << k % kSide << ", " << k / kSide << ") is " << std::hex << tiled[k]
                                  << ", not " << every[k];
            }
        }
    }
    GR_Surface_Free(id, false);
}

// Scales near zero, places and regions at int32's bounds and past them, and
// scales and places that are not finite end at once: what shows is drawn,
// in a few quads a pixel of the target. Tiles far smaller than GL's
// sub-pixel snapping (about a 256th of a pixel) show as its float error has
// it: most pixels.
TEST_F(TiledOverTarget, ExtremesEndAtOnceAndDrawWhatShows)
{
    const float nan = std::nanf(""), inf = INFINITY;
    enum Shows { kAll, kMost, kNone, kAny };
    struct Case {
        const char* name;
        bool entry;
        float view[5];
        float x, y, xScale, yScale;
        float region[4];
        Shows shows;
        float turn = 0, tilt = 0;  // a world transform turning the room, or tilting it away in perspective
    } cases[] = {
        {"entry, tiles of a 64th of a pixel", true, {0, 0, 640, 480, 0}, 0, 0, 1 / 128.0f, 1 / 128.0f, {}, kAll},
        {"entry, tiles of a 64th of a pixel, turned", true, {0, 0, 640, 480, 30}, 0, 0, 1 / 128.0f, 1 / 128.0f, {},
         kAll},
        {"entry, tiles of a 64th of a pixel, the room turned", true, {0, 0, 640, 480, 0}, 0, 0, 1 / 128.0f,
         1 / 128.0f, {}, kAll, 30},
        {"entry, a plane tilted to its horizon", true, {0, 0, 640, 480, 0}, 0, 0, 0.5f, 0.5f, {}, kAny, 0, 80},
        {"entry, a scale near zero", true, {0, 0, 640, 480, 0}, 0, 0, 0.0002f, 0.0003f, {}, kMost},
        {"entry at int32's bounds", true, {0, 0, 1280, 960, 0}, 2147483647.0f, -2147483648.0f, 0.5f, 0.5f, {}, kAll},
        {"entry far past them", true, {0, 0, 640, 480, 0}, 1e30f, -1e30f, 0.25f, 0.25f, {}, kAll},
        {"entry, a huge scale", true, {0, 0, 640, 480, 0}, 0, 0, 1e30f, 1e30f, {}, kAll},
        {"entry, a view at int32's bounds", true, {-2147483648.0f, -2147483648.0f, 4294967296.0f, 4294967296.0f, 0},
         0, 0, 0.5f, 0.5f, {}, kAny},
        {"entry, a turned view at int32's bounds", true, {-2147483648.0f, 0, 4294967296.0f, 480, 10}, 0, 0, 0.5f,
         0.5f, {}, kAny},
        {"entry at NaN", true, {0, 0, 640, 480, 0}, nan, 0, 1, 1, {}, kNone},
        {"entry at infinity", true, {0, 0, 640, 480, 0}, inf, -inf, 1, 1, {}, kNone},
        {"entry, an infinite scale", true, {0, 0, 640, 480, 0}, 0, 0, inf, 1, {}, kNone},
        {"entry, a NaN scale", true, {0, 0, 640, 480, 0}, 0, 0, nan, nan, {}, kNone},
        {"texture over a region at int32's bounds", false, {0, 0, 640, 480, 0}, 0, 0, 0.5f, 0.5f,
         {-2147483648.0f, -2147483648.0f, 4294967296.0f, 4294967296.0f}, kAll},
        {"texture, a view of a hundred times the port", false, {0, 0, 64000, 48000, 0}, 0, 0, 0.5f, 0.5f,
         {0, 0, 64000, 48000}, kAll},
        {"texture, a view of a thousand times the port", false, {0, 0, 640000, 480000, 0}, 0, 0, 0.5f, 0.5f,
         {0, 0, 640000, 480000}, kMost},
        {"texture, a turned view of a thousand times the port", false, {0, 0, 640000, 480000, 20}, 0, 0, 0.5f, 0.5f,
         {-1e6f, -1e6f, 3e6f, 3e6f}, kMost},
        {"texture at NaN", false, {0, 0, 640, 480, 0}, nan, nan, 0.5f, 0.5f, {0, 0, 640, 480}, kAny},
        {"texture, an infinite scale", false, {0, 0, 640, 480, 0}, 0, 0, inf, inf, {0, 0, 640, 480}, kNone},
        {"texture, a view at int32's bounds", false,
         {-2147483648.0f, -2147483648.0f, 4294967296.0f, 4294967296.0f, 0}, 0, 0, 0.5f, 0.5f,
         {-2147483648.0f, -2147483648.0f, 4294967296.0f, 4294967296.0f}, kAny},
    };
    // Eight quads a pixel fill this many batches.
    const int most = 8 * kTestWidth * kTestHeight / kBatchQuadLimit + 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float world[16];
        Matrix_Identity(world);
        if (c.turn != 0) Matrix_BuildRotationZ(world, c.turn);
        if (c.tilt != 0) Matrix_BuildRotationX(world, c.tilt);
        GR_Matrix_Set(MK_World, world);
        ShowView(c.view, c.tilt != 0);
        if (c.entry) {
            GR_TPE_DrawTiled(&four, true, true, 0xFFFFFF, 0, 0, c.x, c.y, c.xScale, c.yScale, 0, 0, 0, 0, 1);
        } else {
            GR_Texture_DrawTiled(fourTexture, true, true, 0xFFFFFF, 0, 0, c.x, c.y, c.xScale, c.yScale, c.region[0],
                                 c.region[1], c.region[2], c.region[3], 1);
        }
        std::vector<u32> frame = ReadFrame();
        EXPECT_LE(g_VertexBatch.flushCount, most);
        if (c.shows == kAll) {
            EXPECT_EQ(DrawnPixels(frame), kTestWidth * kTestHeight);
        } else if (c.shows == kMost) {
            EXPECT_GT(DrawnPixels(frame), kTestWidth * kTestHeight / 2);
        } else if (c.shows == kNone) {
            EXPECT_EQ(DrawnPixels(frame), 0);
        }
    }
    float identity[16];
    Matrix_Identity(identity);
    GR_Matrix_Set(MK_World, identity);
}

// Views far from the room's origin, where GL's float error grows with the
// room coordinates (thousandths of a pixel at 20,000, tenths at a million):
// turned a few degrees and tens of degrees, flat, zoomed out and in, both
// signs, tiles of a quarter of a pixel to a pixel on the target; and
// cameras in perspective over such a room. What every tile drawn one by one
// draws. A pick allowing for GL's error over the viewport's size only left
// pixels bare in most of these (hundreds at 20,000, a third of them at a
// million).
TEST_F(TiledOverTarget, ViewsFarFromTheOriginDrawWhatEveryTileDraws)
{
    constexpr int kPortWidth = 320, kPortHeight = 240;
    struct Case {
        double place;  // the view's left; its top lies 0.37 further
        float zoom;    // room units a pixel
        float angle;
        float tile;    // room units: the page entry's draw, or (whole) the texture's about the view
        bool entry;
    } cases[] = {
        {20000, 2, 10, 1, false},          {10000, 1.5f, 3, 1, false},    {-20000, 1, 30, 0.5f, true},
        {20000, 1, 30, 0.6f, true},        {-5000, 1, 10, 0.25f, true},   {100000, 1, 30, 0.25f, true},
        {1000000, 1, 30, 0.25f, true},     {-1000000, 1, 45, 0.5f, true}, {-1000000, 0.5f, 30, 0.125f, true},
        {1000000, 0.5f, 10, 0.25f, true},  {-1000000, 4, 10, 1, false},   {1000000, 3, 30, 1, false},
        {1000000, 1, 0, 0.25f, true},      {-1000000, 2, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.place << ", " << c.zoom << " units a pixel, turned " << c.angle
                                        << ", tiles of " << c.tile / c.zoom << " pixels");
        const float view[5] = {(float)c.place, (float)(c.place + 0.37), kPortWidth * c.zoom, kPortHeight * c.zoom,
                               c.angle};
        const float scale = c.tile / 2;
        std::vector<u32> tiled, every;
        if (c.entry) {
            EntryFromTheBox(view, scale, kPortWidth, kPortHeight, &tiled, &every);
        } else {
            const float side = 3 * kPortWidth * c.zoom;
            const float region[4] = {(float)c.place - side, (float)c.place - side, 3 * side, 3 * side};
            GraphicsTest::ShowView(view, false, kPortWidth, kPortHeight);
            GR_SetTextureInterpolation(0);
            ASSERT_TRUE(GR_Texture_DrawTiled(fourTexture, true, true, 0xFFFFFF, 0, 0, 0, 0, scale, scale, region[0],
                                             region[1], region[2], region[3], 1));
            tiled = ReadFrame();
            GraphicsTest::ShowView(view, false, kPortWidth, kPortHeight);
            GR_SetTextureInterpolation(0);
            EveryTile(view, 0, 0, c.tile, c.tile, region, [&](float x, float y) { return Tile(false, x, y, scale); });
            every = ReadFrame();
        }
        ASSERT_EQ(DrawnPixels(every), kPortWidth * kPortHeight);
        EXPECT_EQ(PixelDifferences(tiled, every), "");
    }

    // Cameras over a room at 20,000 (the plane under the view's box there):
    // low over it, seeing the plane near its far plane; from near the eye;
    // across it, turned. Tiles from over a pixel to far under one.
    struct Camera {
        double place;
        float from[3], to[3], up[3];
        float far;
        int drawn;  // fewest pixels every tile draws
    } cameras[] = {
        {20000, {320, 700, -20}, {320, 0, 0}, {0, 0, -1}, 300, 5000},
        {20000, {320, 700, -250}, {320, 240, 0}, {0, 0, -1}, 10000, 100000},
        {-20000, {-200, 400, -150}, {320, 240, 0}, {0.3f, 0, -1}, 10000, 80000},
    };
    for (const Camera& c : cameras) {
        SCOPED_TRACE(testing::Message() << "a camera at " << c.place << " + (" << c.from[0] << ", " << c.from[1]
                                        << ", " << c.from[2] << ")");
        const float place = (float)c.place, view[5] = {place, place, kTestWidth, kTestHeight, 0};
        const float scale = 0.15f, tile = 2 * scale;
        auto camera = [&] {
            ShowView(view);
            GR_D3D_SetProjectionExt(place + c.from[0], place + c.from[1], c.from[2], place + c.to[0],
                                    place + c.to[1], c.to[2], c.up[0], c.up[1], c.up[2], 60, 640.0f / 480.0f, 1,
                                    c.far);
            GR_MarkViewBoundsDirty();
            GR_UpdateViewBounds();
        };
        camera();
        const float left = (float)g_View.cullLeft, top = (float)g_View.cullTop;
        ASSERT_TRUE(GR_TPE_DrawTiled(&four, true, true, 0xFFFFFF, 0, 0, left, top, scale, scale, 0, 0, 0, 0, 1));
        std::vector<u32> tiled = ReadFrame();
        camera();
        ASSERT_TRUE(EveryEntryTile(left - tile, top - tile, tile, (float)g_View.cullRight, (float)g_View.cullBottom));
        std::vector<u32> every = ReadFrame();
        ASSERT_GT(DrawnPixels(every), c.drawn);
        EXPECT_EQ(PixelDifferences(tiled, every), "");
    }
}

// A quad GL clips at the viewport's edge is taken whenever it is within
// reach of a centre: the corners the clip makes on the edge snap otherwise
// than the quad's own, and weighing the quad's corners left the edge
// pixels bare (small ports turned 7, 43 and 47 degrees; a 1920 x 1080
// window turned 30 lost two pixels so).
TEST_F(TiledOverTarget, QuadsClippedAtTheViewportsEdgeAreTaken)
{
    struct Case {
        float at;  // the view's left and top
        int width, height;
        float angle, scale;
    } cases[] = {{0.37f, 16, 9, 7, 0.4f}, {0.37f, 16, 16, 43, 0.5f}, {0.37f, 16, 16, 47, 0.5f}, {0, 64, 36, 20, 0.45f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " turned " << c.angle);
        const float view[5] = {c.at, c.at, (float)c.width, (float)c.height, c.angle};
        std::vector<u32> tiled, every;
        EntryFromTheBox(view, c.scale, c.width, c.height, &tiled, &every);
        ASSERT_EQ(DrawnPixels(every), c.width * c.height);
        EXPECT_EQ(PixelDifferences(tiled, every), "");
    }
}

}  // namespace
