// Surfaces: ids, freeing and resizing, targets with the surface-state stack,
// the application surface's record, and that surfaces are drawn upright.
#include "Code/ErrorReport.h"
#include "Code/Code_State.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_TileCover.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_D3D.h"
#include "Graphics_API/TBitmap.h"
#include "unit/graphics/TextureTest.h"

namespace {

class Surfaces : public TextureTest {
protected:
    void SetUp() override
    {
        GR_Surface_Reset();
        TextureTest::SetUp();
    }

    void TearDown() override
    {
        g_Window.gui.inGUIPass = false;
        GR_Surface_Reset();
        GR_SetViewport(0, 0, kTestWidth, kTestHeight);
        GR_SetView(0, 0, (float)kTestWidth, (float)kTestHeight, 0);
        TextureTest::TearDown();
    }

    // A surface filled with red above its middle row and blue below.
    static int RedOverBlue(int w, int h)
    {
        int id = GR_Surface_Create(w, h);
        EXPECT_TRUE(GR_Surface_SetTarget(0, id));
        DrawRect(0, 0, (float)w, (float)h / 2, kRed);
        DrawRect(0, (float)h / 2, (float)w, (float)h, kBlue);
        EXPECT_TRUE(GR_Surface_ResetTarget());
        return id;
    }

    static std::vector<u32> SurfaceTexels(int id)
    {
        return Texels(GR_Texture_GetHandle(GR_Surface_GetTexture(id)));
    }
};

TEST_F(Surfaces, IdsRiseAndAreNotReused)
{
    int a = GR_Surface_Create(8, 4);
    int b = GR_Surface_Create(2, 2);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(GR_Surface_GetWidth(a), 8);
    EXPECT_EQ(GR_Surface_GetHeight(a), 4);
    GR_Surface_Free(a, false);
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_EQ(GR_Surface_GetWidth(a), -1);
    EXPECT_EQ(GR_Surface_GetHeight(a), -1);
    EXPECT_EQ(GR_Surface_GetTexture(a), -1);
    EXPECT_EQ(GR_Surface_Create(3, 3), 2);
    // An explicit id must name a surface.
    EXPECT_EQ(GR_Surface_Create(3, 3, 40), -1);
    EXPECT_FALSE(GR_Surface_Exists(40));

    // Free-all: the application surface id comes back, ids continue.
    GR_SetApplicationSurface(b);
    GR_Surface_FreeAll();
    EXPECT_EQ(g_Surfaces.table.Count(), 0);
    EXPECT_EQ(GR_GetApplicationSurface(), kNoApplicationSurface);
    EXPECT_EQ(GR_Surface_Create(1, 1), 3);
    // Ids that share a bucket are kept apart.
    g_Surfaces.nextId = 128 + 3;
    int far = GR_Surface_Create(5, 6);
    EXPECT_EQ(far, 131);
    GR_Surface_Free(3, false);
    EXPECT_EQ(GR_Surface_GetWidth(far), 5);
}

TEST_F(Surfaces, ResizeKeepsTheIdAndReplacesTheTexture)
{
    int id = RedOverBlue(4, 4);
    EXPECT_TRUE(GR_Surface_Resize(id, 6, 2));
    EXPECT_EQ(GR_Surface_GetWidth(id), 6);
    EXPECT_EQ(GR_Surface_GetHeight(id), 2);
    int w = 0, h = 0;
    Texels(GR_Texture_GetHandle(GR_Surface_GetTexture(id)), &w, &h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 2);
    EXPECT_FALSE(GR_Surface_Resize(99, 6, 2));
}

// Row 0 is the top: in the texels and when the surface is drawn.
TEST_F(Surfaces, DrawnUpright)
{
    int id = RedOverBlue(8, 8);
    std::vector<u32> texels = SurfaceTexels(id);
    ASSERT_EQ(texels.size(), 64u);
    EXPECT_EQ(texels[0], kRed);
    EXPECT_EQ(texels[63], kBlue);

    GR_SetDrawAlpha(1.0f);
    GR_Surface_Draw(id, 10, 10);
    GR_Surface_DrawExt(id, 0xFFFFFF, 30, 10, 2, 2, 0, 1);
    GR_Surface_DrawStretched(id, 0xFFFFFF, 60, 10, 4, 16, 1);
    EXPECT_TRUE(GR_Surface_DrawPart(id, 0xFFFFFF, 0, 4, 8, 4, 80, 10, 1, 1, 1));
    const u32 corners[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    GR_Surface_DrawGeneral(id, 0, 0, 8, 8, 100, 10, 1, 1, 0, corners, 1);
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 11, 11), kRed);
    EXPECT_EQ(Pixel(frame, 11, 16), kBlue);
    EXPECT_EQ(Pixel(frame, 31, 11), kRed);
    EXPECT_EQ(Pixel(frame, 31, 24), kBlue);
    EXPECT_EQ(Pixel(frame, 61, 11), kRed);
    EXPECT_EQ(Pixel(frame, 61, 24), kBlue);
    EXPECT_EQ(Pixel(frame, 81, 11), kBlue);
    EXPECT_EQ(Pixel(frame, 81, 15), kBlack);
    EXPECT_EQ(Pixel(frame, 101, 11), kRed);
    EXPECT_EQ(Pixel(frame, 101, 16), kBlue);

    // Degenerate and unknown: nothing queued.
    VertexBatch_Reset();
    GR_Surface_DrawStretched(id, 0xFFFFFF, 0, 0, 0, 10, 1);
    GR_Surface_DrawStretched(id, 0xFFFFFF, 0, 0, 10, -1, 1);
    GR_Surface_Draw(77, 0, 0);
    GR_Surface_DrawExt(77, 0, 0, 0, 1, 1, 0, 1);
    EXPECT_FALSE(GR_Surface_DrawPart(77, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1));
    GR_Surface_DrawGeneral(77, 0, 0, 1, 1, 0, 0, 1, 1, 0, corners, 1);
    GR_Surface_DrawTiled(77, true, true, 0, 0, 0, 1, 1, 0, 0, 10, 10, 1);
    EXPECT_EQ(g_VertexBatch.count, 0);
}

TEST_F(Surfaces, CopiedIntoABitmap)
{
    int id = RedOverBlue(4, 4);
    IBitmap* bitmap = GR_Surface_ToIBitmap(id, 1, 1, 3, 2);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 3);
    EXPECT_EQ(bitmap->GetHeight(), 2);
    EXPECT_EQ(bitmap->GetFormat(), BF_32);
    int stride = 0;
    const u8* rows = bitmap->Lock(0, nullptr, &stride);
    u32 top, bottom;
    std::memcpy(&top, rows + 8, 4);
    std::memcpy(&bottom, rows + stride, 4);
    EXPECT_EQ(top, kRed);
    EXPECT_EQ(bottom, kBlue);
    delete bitmap;
    // Outside the surface, or no surface: nothing.
    EXPECT_EQ(GR_Surface_ToIBitmap(id, 2, 2, 3, 3), nullptr);
    EXPECT_EQ(GR_Surface_ToIBitmap(id + 1, 0, 0, 1, 1), nullptr);
}

// The saved drawing state comes back on reset: the view truncated to whole
// numbers, the viewport, the angle and the orthographic flag.
TEST_F(Surfaces, SetTargetSavesTheDrawingState)
{
    GR_SetViewport(5, 6, 300, 200);
    GR_SetView(10.75f, 20.5f, 100.9f, 50.2f, 30.0f);
    g_D3D.projectionOrtho = true;
    int id = GR_Surface_Create(16, 8);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    EXPECT_EQ(g_Surfaces.slots[0], id);
    EXPECT_EQ(g_TextureStore.targets.top, 1);
    EXPECT_EQ((std::vector<int>(g_GraphicsDevice.viewport, g_GraphicsDevice.viewport + 4)),
              (std::vector<int>{0, 0, 16, 8}));
    EXPECT_EQ(g_View.w, 16.0f);
    EXPECT_EQ(g_View.angle, 0.0f);
    int sw, sh, tw, th;
    ASSERT_TRUE(GR_Surface_GetTargetSizes(&sw, &sh, &tw, &th));
    EXPECT_EQ(sw, 16);
    EXPECT_EQ(tw, 16);

    // A perspective projection inside clears the orthographic flag.
    g_D3D.projectionOrtho = false;

    // The same surface again: no new level.
    EXPECT_TRUE(GR_Surface_SetTarget(0, id));
    EXPECT_EQ(GR_Surface_StackDepth(), 1);

    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(g_Surfaces.slots[0], kNoSurface);
    EXPECT_EQ(g_TextureStore.targets.top, 0);
    EXPECT_EQ(g_RenderTargetFlip, 1);
    EXPECT_EQ(g_View.x, 10.0f);
    EXPECT_EQ(g_View.y, 20.0f);
    EXPECT_EQ(g_View.w, 100.0f);
    EXPECT_EQ(g_View.h, 50.0f);
    EXPECT_EQ(g_View.angle, 30.0f);
    EXPECT_TRUE(g_D3D.projectionOrtho);
    g_D3D.projectionOrtho = false;
    EXPECT_EQ((std::vector<int>(g_GraphicsDevice.viewport, g_GraphicsDevice.viewport + 4)),
              (std::vector<int>{5, 6, 300, 200}));
    EXPECT_FALSE(GR_Surface_GetTargetSizes(&sw, &sh, &tw, &th));

    // Nothing open: false, nothing changes.
    EXPECT_FALSE(GR_Surface_ResetTarget());
    EXPECT_EQ(g_View.x, 10.0f);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

TEST_F(Surfaces, StackHoldsThirtySixLevels)
{
    std::vector<int> ids;
    for (int i = 0; i < kSurfaceStackEntries + 1; ++i) ids.push_back(GR_Surface_Create(4, 4));
    for (int i = 0; i < kSurfaceStackEntries; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, ids[(size_t)i])) << i;
    std::string console = Console([&] { EXPECT_FALSE(GR_Surface_SetTarget(0, ids.back())); });
    EXPECT_EQ(console, "");
    EXPECT_EQ(GR_Surface_StackDepth(), kSurfaceStackEntries);
    EXPECT_EQ(g_TextureStore.targets.top, kSurfaceStackEntries);
    EXPECT_EQ(g_Surfaces.slots[0], ids[kSurfaceStackEntries - 1]);
    for (int i = kSurfaceStackEntries - 1; i >= 0; --i) {
        EXPECT_EQ(g_Surfaces.slots[0], ids[(size_t)i]);
        ASSERT_TRUE(GR_Surface_ResetTarget()) << i;
    }
    EXPECT_FALSE(GR_Surface_ResetTarget());
    EXPECT_EQ(g_Surfaces.slots[0], kNoSurface);

    // Refusals: a bad slot, no surface.
    EXPECT_FALSE(GR_Surface_SetTarget(4, ids[0]));
    EXPECT_FALSE(GR_Surface_SetTarget(-1, ids[0]));
    EXPECT_FALSE(GR_Surface_SetTarget(0, 999));
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

// When the render-target stack is full the set-target is refused with a
// message and opens no level.
TEST_F(Surfaces, AFullRenderTargetStackOpensNoLevel)
{
    int id = GR_Surface_Create(4, 4);
    int pushed = 0;
    while (pushRenderBufferStack()) ++pushed;
    g_Code.showErrors = false;  // no error box: the report does not abort
    std::string console = Console([&] { EXPECT_FALSE(GR_Surface_SetTarget(0, id)); });
    EXPECT_NE(console.find("surface stack is full - ensure surface_reset_target() is called for each "
                           "surface_set_target()."),
              std::string::npos)
        << console;
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(g_Surfaces.slots[0], kNoSurface);
    for (int i = 0; i < pushed; ++i) ASSERT_TRUE(RestoreRenderTarget());
    g_Code.showErrors = true;
    Error_Reset();
}

// Freeing or resizing the surface being drawn into closes its level: drawing
// goes to the previous surface, one more reset brings back the screen.
TEST_F(Surfaces, FreeingTheTargetRestoresThePreviousOne)
{
    int outer = GR_Surface_Create(8, 8);
    int inner = GR_Surface_Create(4, 2);
    ASSERT_TRUE(GR_Surface_SetTarget(0, outer));
    ASSERT_TRUE(GR_Surface_SetTarget(0, inner));
    GR_Surface_Free(inner, false);
    EXPECT_EQ(g_Surfaces.slots[0], outer);
    EXPECT_EQ(g_GraphicsDevice.viewport[2], 8);
    EXPECT_EQ(g_View.w, 8.0f);
    DrawRect(0, 0, 8, 8, kBlue);
    Graphics::Flush();
    EXPECT_EQ(SurfaceTexels(outer)[0], kBlue);

    int other = GR_Surface_Create(2, 2);
    ASSERT_TRUE(GR_Surface_SetTarget(0, other));
    ASSERT_TRUE(GR_Surface_Resize(other, 3, 3));
    EXPECT_EQ(g_Surfaces.slots[0], outer);

    EXPECT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(g_Surfaces.slots[0], kNoSurface);
    EXPECT_EQ(g_TextureStore.targets.top, 0);
    EXPECT_EQ(g_GraphicsDevice.viewport[2], kTestWidth);
    EXPECT_FALSE(GR_Surface_ResetTarget());

    // Free-all closes the open levels of its surfaces.
    ASSERT_TRUE(GR_Surface_SetTarget(0, outer));
    GR_Surface_FreeAll();
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(g_TextureStore.targets.top, 0);
}

// The render-target layer has no extra colour outputs: slots 1 to 3 refuse
// every time and keep nothing, so freeing the surface later closes no level.
TEST_F(Surfaces, ExtraOutputsAreRefusedAndKeepNothing)
{
    int target = GR_Surface_Create(4, 4);
    int extra = GR_Surface_Create(4, 4);
    ASSERT_TRUE(GR_Surface_SetTarget(0, target));
    for (int slot = 1; slot < kSurfaceSlots; ++slot) {
        EXPECT_FALSE(GR_Surface_SetTarget(slot, extra));
        EXPECT_FALSE(GR_Surface_SetTarget(slot, extra));
        EXPECT_EQ(g_Surfaces.slots[slot], kNoSurface);
    }
    GR_Surface_Free(extra, false);
    EXPECT_EQ(g_Surfaces.slots[0], target);
    EXPECT_EQ(GR_Surface_StackDepth(), 1);
    EXPECT_TRUE(GR_Surface_ResetTarget());
}

int s_guiSetUps = 0;

// During the GUI pass the reset that returns to the screen sets up GUI
// drawing again; a reset back to an outer surface restores that surface's
// drawing state.
TEST_F(Surfaces, ResetsDuringTheGUIPass)
{
    int outer = GR_Surface_Create(8, 6);
    int inner = GR_Surface_Create(4, 2);
    g_Window.gui.inGUIPass = true;
    GR_Surface_SetGUIBegin([] { ++s_guiSetUps; });
    s_guiSetUps = 0;
    GR_SetViewport(1, 2, 30, 40);
    ASSERT_TRUE(GR_Surface_SetTarget(0, outer));
    ASSERT_TRUE(GR_Surface_SetTarget(0, inner));
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(s_guiSetUps, 0);
    EXPECT_EQ(g_GraphicsDevice.viewport[2], 8);
    EXPECT_EQ(g_View.h, 6.0f);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(s_guiSetUps, 1);
    EXPECT_EQ(g_GraphicsDevice.viewport[2], 8);  // the set-up drew nothing here

    // Without a set-up the whole window.
    GR_Surface_SetGUIBegin(nullptr);
    ASSERT_TRUE(GR_Surface_SetTarget(0, outer));
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ((std::vector<int>(g_GraphicsDevice.viewport, g_GraphicsDevice.viewport + 4)),
              (std::vector<int>{0, 0, kTestWidth, kTestHeight}));
    EXPECT_EQ(g_View.w, (float)kTestWidth);
}

// A surface's depth and stencil buffers are made when first needed: a draw
// with the depth or stencil test on, or a clear to a stencil value other than
// 0. They start as a new surface's would have: depth 1 (a draw passes the
// depth test, and one at the same depth after it fails), stencil 0.
TEST_F(Surfaces, DepthAndStencilMadeWhenFirstNeeded)
{
    auto depthOf = [](int id) { return GR_Texture_GetHandle(GR_Surface_GetTexture(id))->depthBuffer; };
    int id = GR_Surface_Create(8, 8);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    DrawRect(0, 0, 8, 8, kRed);
    GR_D3D_Clear(0, 0, 2, 1.0f);
    Graphics::Flush();
    EXPECT_EQ(depthOf(id), kNoGLName) << "nothing has tested depth or stencil";

    GR_RenderState_Set(RS_DepthTest, 1);
    GR_RenderState_Set(RS_DepthFunc, 2);
    DrawRect(0, 0, 8, 4, kBlue);
    Graphics::Flush();
    EXPECT_NE(depthOf(id), kNoGLName);
    DrawRect(0, 0, 8, 8, kBlack);
    GR_RenderState_Set(RS_DepthTest, 0);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    std::vector<u32> texels = SurfaceTexels(id);
    ASSERT_EQ(texels.size(), 64u);
    EXPECT_EQ(texels[0], kBlue) << "the first draw passed the depth test";
    EXPECT_EQ(texels[63], kBlack) << "the second passed where nothing was drawn";

    // The stencil test, and a clear to another stencil value, need them too;
    // the stencil starts at 0.
    int stencilled = GR_Surface_Create(8, 8);
    int cleared = GR_Surface_Create(8, 8);
    ASSERT_TRUE(GR_Surface_SetTarget(0, stencilled));
    GR_RenderState_Set(RS_StencilEnable, 1);
    GR_RenderState_Set(RS_StencilFunc, 3);
    GR_RenderState_Set(RS_StencilRef, 0);
    DrawRect(0, 0, 8, 8, kRed);
    Graphics::Flush();
    GR_RenderState_Set(RS_StencilEnable, 0);
    EXPECT_NE(depthOf(stencilled), kNoGLName);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(SurfaceTexels(stencilled)[0], kRed) << "stencil 0 equals the reference 0";
    ASSERT_TRUE(GR_Surface_SetTarget(0, cleared));
    GR_D3D_Clear(0, 5, 2, 1.0f);
    EXPECT_NE(depthOf(cleared), kNoGLName);
    GR_RenderState_Set(RS_StencilEnable, 1);
    GR_RenderState_Set(RS_StencilRef, 5);
    DrawRect(0, 0, 8, 8, kBlue);
    Graphics::Flush();
    GR_RenderState_Set(RS_StencilEnable, 0);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(SurfaceTexels(cleared)[0], kBlue) << "the clear left stencil 5";
}

// The rasteriser's rule for a pixel centre on a quad's edge, as read at
// start-up, is known along both axes for the window and for textures, and
// is what quads drawn through the batch then show: a rectangle whose left
// and top edges pass through pixel centres, in the window (room y down,
// window y up) and in a surface (drawn flipped, room y up the texture).
TEST_F(Surfaces, TheFillRuleReadAtStartIsWhatQuadsShow)
{
    for (const FillSides* sides : {&g_GLCaps.windowFill, &g_GLCaps.textureFill}) {
        EXPECT_NE(sides->x, kFillUnknown);
        EXPECT_NE(sides->y, kFillUnknown);
    }
    DrawRect(10.5f, 20.5f, 30, 40, kRed);
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 10, 25) == kRed, g_GLCaps.windowFill.x == kFillLow);
    EXPECT_EQ(Pixel(frame, 15, 20) == kRed, g_GLCaps.windowFill.y == kFillHigh);
    EXPECT_EQ(Pixel(frame, 11, 21), kRed);

    int id = GR_Surface_Create(64, 64);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    GR_D3D_Clear(kBlack, 0, 1, 1.0f);
    DrawRect(10.5f, 20.5f, 30, 40, kRed);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    std::vector<u32> texels = SurfaceTexels(id);
    ASSERT_EQ(texels.size(), 64u * 64u);
    EXPECT_EQ(texels[25 * 64 + 10] == kRed, g_GLCaps.textureFill.x == kFillLow);
    EXPECT_EQ(texels[20 * 64 + 15] == kRed, g_GLCaps.textureFill.y == kFillLow);
    EXPECT_EQ(texels[21 * 64 + 11], kRed);
}

// Slanted edges go by the rule read for them at start-up, known for the
// window and for textures: where two triangles share an edge through pixel
// centres, rising or falling to the right, the one right of it shows them
// when the rule along x keeps a quad's low edge, else the one left of it;
// or, going by the rule along y, the one below it when a quad's high edge
// is kept, else the one above. In the window and in a surface.
TEST_F(Surfaces, SlantedEdgesGoByTheRuleReadAtStart)
{
    auto triangle = [](const float (*p)[2], u32 colour) {
        ColourVertex* v = (ColourVertex*)Graphics::AllocVerts(PT_TriangleList, nullptr, kFormatColour, 3);
        ASSERT_NE(v, nullptr);
        for (int k = 0; k < 3; ++k) v[k] = {p[k][0], p[k][1], 0, colour};
    };
    // The edge from (20.5, y0) to (40.5, y1): the triangle right of it red,
    // the one left of it blue; pixel (30, 40) has its centre on it.
    auto draw = [&](float y0, float y1) {
        const float right[3][2] = {{20.5f, y0}, {40.5f, y1}, {40.5f, y0}};
        const float left[3][2] = {{20.5f, y0}, {20.5f, y1}, {40.5f, y1}};
        triangle(right, kRed);
        triangle(left, kBlue);
    };
    // Whether the rule has the triangle right of the edge show it, where
    // that triangle lies below the edge in GL's window (y up) or above it.
    auto right = [](const FillSides& rule, bool below) {
        if (rule.slant == kSlantAlongX) return rule.x == kFillLow;
        return below ? rule.y == kFillHigh : rule.y == kFillLow;
    };
    for (const FillSides* rule : {&g_GLCaps.windowFill, &g_GLCaps.textureFill}) EXPECT_NE(rule->slant, kSlantUnknown);
    for (float y0 : {30.5f, 50.5f}) {
        SCOPED_TRACE(testing::Message() << "from y " << y0);
        const float y1 = 81.0f - y0;
        GR_D3D_Clear(kBlack, 0, 1, 1.0f);
        draw(y0, y1);
        std::vector<u32> frame = ReadFrame();
        // Room y runs down the window, against GL's y, and up a surface: an
        // edge on which it grows falls to the right in the window, with the
        // triangle right of it above it, and rises in a surface.
        const bool yGrows = y1 > y0;
        EXPECT_EQ(Pixel(frame, 30, 40), right(g_GLCaps.windowFill, !yGrows) ? kRed : kBlue);

        int id = GR_Surface_Create(64, 64);
        ASSERT_TRUE(GR_Surface_SetTarget(0, id));
        GR_D3D_Clear(kBlack, 0, 1, 1.0f);
        draw(y0, y1);
        ASSERT_TRUE(GR_Surface_ResetTarget());
        std::vector<u32> texels = SurfaceTexels(id);
        ASSERT_EQ(texels.size(), 64u * 64u);
        EXPECT_EQ(texels[40 * 64 + 30], right(g_GLCaps.textureFill, yGrows) ? kRed : kBlue);
        GR_Surface_Free(id, false);
    }
}

// Tiled draws take the rule of the target they draw on: the window's, or
// a texture's for a surface (the two are read apart, since drivers may flip
// one of them).
TEST_F(Surfaces, TiledDrawsTakeTheirTargetsRule)
{
    const FillSides window = g_GLCaps.windowFill, texture = g_GLCaps.textureFill;
    g_GLCaps.windowFill = {kFillLow, kFillHigh, kSlantAlongX};
    g_GLCaps.textureFill = {kFillHigh, kFillLow, kSlantAlongY};
    TileTarget t = Tiles_CurrentTarget();
    EXPECT_EQ(t.fillX, kFillLow);
    EXPECT_EQ(t.fillY, kFillHigh);
    EXPECT_EQ(t.fillSlant, kSlantAlongX);
    int id = GR_Surface_Create(64, 64);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    t = Tiles_CurrentTarget();
    EXPECT_EQ(t.fillX, kFillHigh);
    EXPECT_EQ(t.fillY, kFillLow);
    EXPECT_EQ(t.fillSlant, kSlantAlongY);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(Tiles_CurrentTarget().fillX, kFillLow);
    g_GLCaps.windowFill = window, g_GLCaps.textureFill = texture;
}

TEST_F(Surfaces, ApplicationSurface)
{
    // Before the room has drawn: the pending size, -1.
    EXPECT_EQ(GR_Surface_GetWidth(kNoApplicationSurface), -1);
    int app = GR_Surface_Create(32, 16);
    GR_SetApplicationSurface(app);
    EXPECT_EQ(GR_GetApplicationSurface(), app);
    // Only a forced free releases it.
    GR_Surface_Free(app, false);
    EXPECT_TRUE(GR_Surface_Exists(app));

    // Made again under its id: the pending size follows.
    ASSERT_TRUE(GR_Surface_Resize(app, 40, 20));
    EXPECT_EQ(GR_Surface_GetWidth(app), 40);
    EXPECT_EQ(GR_Surface_GetHeight(app), 20);

    // A request waits for the room drawing.
    GR_AppSurface_RequestResize(64, 48);
    EXPECT_EQ(GR_Surface_GetWidth(app), 40);
    EXPECT_EQ(g_Surfaces.table.Find(app)->width, 40);
    EXPECT_TRUE(GR_AppSurface_ApplyResize());
    EXPECT_FALSE(GR_AppSurface_ApplyResize());
    EXPECT_EQ(GR_Surface_GetWidth(app), 64);
    EXPECT_EQ(g_Surfaces.table.Find(app)->height, 48);

    GR_Surface_Free(app, true);
    EXPECT_FALSE(GR_Surface_Exists(app));
    // Its id still answers with the pending size.
    EXPECT_EQ(GR_Surface_GetWidth(app), 64);
}

}  // namespace
