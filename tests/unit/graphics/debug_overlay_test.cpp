// Frame timing, debug text, the debug menu's taps and the overlay's pixels.
#include <vector>

#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"
#include "Graphics_API/DebugFont/DebugFont.h"
#include "unit/graphics/GraphicsTest.h"

namespace {

// Fixture for timing, debug text and menu tests; each test starts with timing reset, the debug
// state initialised and an empty batch, so marker and vertex counts start from zero.
class DebugOverlay : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        GR_Timing_Reset();
        GR_Debug_Init();
        VertexBatch_Reset();
    }
    void TearDown() override
    {
        // Removes any audio view callbacks a test installed, so a later test's overlay never calls
        // lambdas left by an earlier one.
        GR_Debug_SetAudioViews(nullptr, nullptr);
        GR_Timing_Reset();
        GraphicsTest::TearDown();
    }

    // The batch's vertices as debug text leaves them (triangle lists of the
    // font).
    static std::vector<TexturedVertex> Vertices()
    {
        return BatchDrawn<TexturedVertex>();
    }

    // Taps the centres of cells (column, row) of the 10 x 10 grid.
    static void Tap(std::initializer_list<std::pair<int, int>> cells)
    {
        // Cell sizes come from the game size, not the frame: cell (0, 0) is tapped at (0.05w,
        // 0.05h) and cell (9, 9) at (0.95w, 0.95h), each at its cell's centre.
        float w = (float)g_GraphicsDevice.gameWidth, h = (float)g_GraphicsDevice.gameHeight;
        for (const auto& [column, row] : cells)
            GR_Debug_MenuTap((column + 0.5f) * w / 10.0f, (row + 0.5f) * h / 10.0f);
    }
};

TEST(DebugFont, FixedEntriesAndLineHeight)
{
    // Expected rectangles for a few glyphs; the loop after them checks that every glyph in the
    // font's range fits inside the font texture and is 13 to 15 high.
    struct Case {
        int c, x, y, width, height;
    } cases[] = {{'0', 0, 17, 11, 13}, {'@', 0, 32, 13, 13}, {'A', 14, 32, 11, 13}, {'a', 11, 65, 9, 14}};
    for (const Case& c : cases) {
        const u8* g = DebugFont_Glyph(c.c);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g[DG_X], c.x) << (char)c.c;
        EXPECT_EQ(g[DG_Y], c.y) << (char)c.c;
        EXPECT_EQ(g[DG_Width], c.width) << (char)c.c;
        EXPECT_EQ(g[DG_Height], c.height) << (char)c.c;
    }
    EXPECT_EQ(DebugFont_Glyph(' ')[DG_Width], 7);
    for (int c = kDebugFontFirst; c <= kDebugFontLast; ++c) {
        const u8* g = DebugFont_Glyph(c);
        EXPECT_GE(g[DG_Height], 13) << c;
        EXPECT_LE(g[DG_Height], 15) << c;
        EXPECT_LE(g[DG_X] + g[DG_Width], kDebugFontWidth) << c;
        EXPECT_LE(g[DG_Y] + g[DG_Height], kDebugFontHeight) << c;
    }
    // Codes below and above the font's range have no glyph and give null.
    EXPECT_EQ(DebugFont_Glyph(31), nullptr);
    EXPECT_EQ(DebugFont_Glyph(137), nullptr);
}

TEST_F(DebugOverlay, MarkersBeyondTheLimitAreDropped)
{
    // BeginFrame always makes the "Total" marker as marker 0, so a fresh frame holds one marker.
    GR_Timing_BeginFrame();
    ASSERT_EQ(g_Timing.markerCount, 1);
    EXPECT_STREQ(g_Timing.markers[0].name, "Total");
    // Marks beyond kMaxTimingMarkers are dropped, and depth stops at the limit too instead of
    // counting the dropped ones.
    for (int i = 0; i < kMaxTimingMarkers + 10; ++i) GR_Timing_Mark(0xFF00FF00u, "m");
    EXPECT_EQ(g_Timing.markerCount, kMaxTimingMarkers);
    EXPECT_EQ(g_Timing.depth, kMaxTimingMarkers);
    // Ending more markers than are open leaves depth at 0, never below it.
    for (int i = 0; i < kMaxTimingMarkers + 20; ++i) GR_Timing_EndMarker();
    EXPECT_EQ(g_Timing.depth, 0);
    GR_Timing_BeginFrame();
    EXPECT_EQ(g_Timing.markerCount, 1);
}

TEST_F(DebugOverlay, MarksNestAndAMarkBeginsTheFrame)
{
    // A mark with no BeginFrame starts the frame itself, hence two markers (Total and Update) and
    // a depth of 1 after one end, still inside Total.
    GR_Timing_Mark(0xFF0000FFu, "Update");
    EXPECT_TRUE(g_Timing.frameBegun);
    ASSERT_EQ(g_Timing.markerCount, 2);
    EXPECT_STREQ(g_Timing.markers[1].name, "Update");
    GR_Timing_EndMarker();
    EXPECT_EQ(g_Timing.depth, 1);
    EXPECT_GE(g_Timing.markers[1].end, g_Timing.markers[1].start);
}

TEST_F(DebugOverlay, MaxCharactersLimitsTheGlyphsDrawn)
{
    // Max characters 4 draws only A to D: the returned width is their advances 11 + 12 + 11 + 13,
    // and four quads of 6 vertices reach the batch with the debug font as texture.
    EXPECT_EQ(GR_Debug_DrawText(0xFFFFFFFFu, "ABCDEFGHIJ", 4, 0, 0, 1, 1), 11 + 12 + 11 + 13);
    EXPECT_EQ(g_VertexBatch.count, 4 * 6);
    EXPECT_EQ(g_VertexBatch.texture, GR_Debug_Font());
}

TEST_F(DebugOverlay, QuadCornersAndTextureCoordinates)
{
    // 'A' is 11 x 13 in the font; at scale 2 by 1 from (3.7, 5.2) the quad starts at (3, 5) and
    // reaches x 3 + 2 * 11 = 25 and y 5 + 13 = 18.
    GR_Debug_DrawText(0xFF102030u, "A", 10, 3.7f, 5.2f, 2, 1);
    std::vector<TexturedVertex> v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    // top-left, top-right, bottom-right, bottom-right, bottom-left, top-left
    const float xs[6] = {3, 25, 25, 25, 3, 3}, ys[6] = {5, 5, 18, 18, 18, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, xs[i]) << i;
        EXPECT_EQ(v[i].y, ys[i]) << i;
        EXPECT_EQ(v[i].z, 0.7f);
        EXPECT_EQ(v[i].colour, 0xFF102030u);
    }
    // Texture coordinates are pixel positions over the 256 x 128 font: (14, 32) at the top left
    // and (14 + 11, 32 + 13) at the bottom right.
    EXPECT_EQ(v[0].u, 14.0f / 256);
    EXPECT_EQ(v[0].v, 32.0f / 128);
    EXPECT_EQ(v[2].u, 25.0f / 256);
    EXPECT_EQ(v[2].v, 45.0f / 128);
}

TEST_F(DebugOverlay, PenRules)
{
    // A tab at pen x 70 continues at 128.
    EXPECT_EQ(GR_Debug_DrawText(0xFFFFFFFFu, "\tA", 10, 70, 0, 1, 1), 128 + 11 - 70);
    std::vector<TexturedVertex> v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].x, 128.0f);
    VertexBatch_Reset();
    // Space and characters above 136 advance by 7 and draw nothing; other
    // control characters draw nothing and do not move the pen.
    EXPECT_EQ(GR_Debug_DrawText(0xFFFFFFFFu, "A \xC3\xA9\nA", 10, 0, 0, 1, 1), 11 + 7 + 7 + 11);
    v = Vertices();
    ASSERT_EQ(v.size(), 12u);
    // The second A starts at 11 + 7 + 7 = 25, so the newline left the pen where it was.
    EXPECT_EQ(v[6].x, 25.0f);
}

TEST_F(DebugOverlay, TextWidths)
{
    // The count argument limits characters as in DrawText: 1 measures only A (11), 2 measures A
    // and B (11 + 12); an empty string or a count of 0 gives 0.
    EXPECT_EQ(GR_Debug_TextWidth("AB", 1), 11);
    EXPECT_EQ(GR_Debug_TextWidth("AB", 2), 23);
    EXPECT_EQ(GR_Debug_TextWidth("", 5), 0);
    EXPECT_EQ(GR_Debug_TextWidth("AB", 0), 0);
    EXPECT_EQ(GR_Debug_TextWidth("a a", 10), 9 + 7 + 9);
    EXPECT_EQ(GR_DebugPrintf(0xFF000000u, 0xFFFFFFFFu, "%d", 0, 0, 0), 11 + 2);
    EXPECT_EQ(g_VertexBatch.count, 5 * 6);
    // A null format draws nothing and returns 0.
    EXPECT_EQ(GR_DebugPrintf(0xFF000000u, 0xFFFFFFFFu, nullptr, 0, 0), 0);
}

TEST_F(DebugOverlay, MenuOpensOnlyOnItsSequence)
{
    // The corners clockwise from the top left, the top left, the centre twice.
    Tap({{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {4, 4}});
    // Corners, top left again and cell (4, 4) leave the menu closed; the tap at (5, 5) completes
    // the sequence, opens the menu and resets gestureStep to 0.
    EXPECT_EQ(GR_Debug_GetFlags() & DF_MenuOpen, 0u);
    Tap({{5, 5}});
    EXPECT_NE(GR_Debug_GetFlags() & DF_MenuOpen, 0u);
    EXPECT_EQ(g_Timing.gestureStep, 0);

    // A wrong cell starts the sequence again.
    GR_Debug_SetFlags(0);
    // After the wrong cell (5, 0) the remaining taps cannot finish the sequence, and the last (4,
    // 4) is not the (5, 5) it needs, so the flags stay 0.
    Tap({{0, 0}, {9, 0}, {5, 0}, {9, 9}, {0, 9}, {0, 0}, {4, 4}, {4, 4}});
    EXPECT_EQ(GR_Debug_GetFlags(), 0u);
    // Taps outside the grid change nothing.
    Tap({{0, 0}, {9, 0}, {9, 9}});
    // A negative x and a y below the game height are ignored, so gestureStep stays at 3 from the
    // three corner taps before them.
    GR_Debug_MenuTap(-5, 10);
    GR_Debug_MenuTap(10, (float)g_GraphicsDevice.gameHeight + 1);
    EXPECT_EQ(g_Timing.gestureStep, 3);
}

TEST_F(DebugOverlay, MenuSwitchesAndClose)
{
    // Setting DF_MenuOpen directly skips the opening gesture.
    GR_Debug_SetFlags(DF_MenuOpen);
    // The switches' sequence: the centre, then each corner with the centre
    // between them.
    Tap({{4, 4}, {0, 0}, {4, 4}, {9, 0}, {4, 4}, {9, 9}, {4, 4}, {0, 9}});
    ASSERT_EQ(GR_Debug_GetFlags(), (u32)(DF_MenuOpen | DF_MenuItems));
    // With the switches shown, a tap at (20, 15) toggles DF_FrameRate: the first tap sets it, the
    // second clears it.
    GR_Debug_MenuTap(20, 15);
    EXPECT_EQ(GR_Debug_GetFlags(), (u32)(DF_MenuOpen | DF_MenuItems | DF_FrameRate));
    GR_Debug_MenuTap(20, 15);
    EXPECT_EQ(GR_Debug_GetFlags() & DF_FrameRate, 0u);
    GR_Debug_MenuTap(73, 40);
    EXPECT_NE(GR_Debug_GetFlags() & DF_AudioSources, 0u);
    GR_Debug_MenuTap(74, 40);
    EXPECT_NE(GR_Debug_GetFlags() & DF_AudioSources, 0u);
    // CLOSE clears the menu and its switches' visibility, not the switches.
    float w = (float)g_GraphicsDevice.gameWidth;
    // A tap at w - 16 leaves the menu open; the one at w - 40 closes it, clearing DF_MenuOpen and
    // DF_MenuItems but leaving DF_AudioSources set.
    GR_Debug_MenuTap(w - 16, 90);
    EXPECT_NE(GR_Debug_GetFlags() & DF_MenuOpen, 0u);
    GR_Debug_MenuTap(w - 40, 90);
    EXPECT_EQ(GR_Debug_GetFlags(), (u32)DF_AudioSources);
}

class Overlay : public DebugOverlay {
protected:
    // An opaque clear colour; any pixel that differs from it counts as drawn by the overlay.
    static constexpr u32 kBackground = 0xFF203040u;
    static std::vector<u32> FrameWithOverlay(u32 flags)
    {
        // Clears, sets the flags and begins timing before the overlay draws, since drawing the
        // overlay ends the frame and counts it.
        GR_D3D_Clear(kBackground, 0, 1, 1.0f);
        GR_Debug_SetFlags(flags);
        GR_Timing_BeginFrame();
        GR_Debug_DrawOverlay();
        return ReadFrame();
    }
    // Counts rows with any changed pixel and puts the lowest such row in *lowest, or -1 when no
    // row changed.
    static int ChangedRows(const std::vector<u32>& frame, int* lowest)
    {
        int rows = 0;
        *lowest = -1;
        for (int y = 0; y < kTestHeight; ++y) {
            bool changed = false;
            for (int x = 0; x < kTestWidth; ++x) changed = changed || Pixel(frame, x, y) != kBackground;
            if (changed) {
                ++rows;
                *lowest = y;
            }
        }
        return rows;
    }
};

TEST_F(Overlay, FrameRateLineAndBarsStayInTheTopRows)
{
    // Makes the game width the frame width, so the three-quarter tick falls at kTestWidth * 3 / 4
    // in frame pixels.
    g_GraphicsDevice.gameWidth = kTestWidth;
    int lowest = 0;
    // With no flags nothing is drawn, yet fps is computed, the frame is counted and frameBegun is
    // cleared.
    EXPECT_EQ(ChangedRows(FrameWithOverlay(0), &lowest), 0);
    EXPECT_GT(g_Timing.fps, 0.0f);
    EXPECT_EQ(g_Timing.frameCounter, 1u);
    EXPECT_FALSE(g_Timing.frameBegun);

    std::vector<u32> frame = FrameWithOverlay(DF_FrameRate);
    EXPECT_GT(ChangedRows(frame, &lowest), 10);
    EXPECT_LE(lowest, 20);
    // The tick at three quarters of the width is white above the bars.
    int tick = kTestWidth * 3 / 4;
    EXPECT_TRUE(Pixel(frame, tick - 1, 9) == 0xFFFFFFFFu || Pixel(frame, tick, 9) == 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(frame, tick - 1, 21), kBackground);
    EXPECT_EQ(g_Timing.frameCounter, 2u);
}

TEST_F(Overlay, MenuBandAndAudioViews)
{
    // Captureless lambdas cannot reach locals, so the counters are static and are zeroed at the
    // start of each run.
    static int sources = 0, sync = 0;
    sources = sync = 0;
    GR_Debug_SetAudioViews([] { ++sources; }, [] { ++sync; });
    int lowest = 0;
    std::vector<u32> frame = FrameWithOverlay(DF_MenuOpen | DF_AudioSources);
    // With the menu open every one of the 100 rows changes.
    EXPECT_EQ(ChangedRows(frame, &lowest), 100);
    u32 band = Pixel(frame, 5, 95);  // 0xC0 black over the background
    EXPECT_NE(band, kBackground);
    // The band darkens the background: its low byte, 0x40 in the background, falls below 0x20.
    EXPECT_LT(band & 0xFF, 0x20u);
    EXPECT_EQ(sources, 1);
    EXPECT_EQ(sync, 0);
    // Only the view whose flag is set is called, once per overlay.
    FrameWithOverlay(DF_AudioSync);
    EXPECT_EQ(sync, 1);
}

TEST_F(Overlay, StatesAndMatricesComeBack)
{
    // Depth test and fog are on beforehand, so the test can see BeginOverlay turn depth off and
    // EndOverlay bring both back with the view matrix unchanged.
    GR_RenderState_Set(RS_DepthTest, 1);
    GR_RenderState_Set(RS_FogEnable, 1);
    float view[16];
    GR_Matrix_Get(MK_View, view);
    GR_Debug_BeginOverlay(kTestWidth, kTestHeight);
    EXPECT_EQ(GR_RenderState_Get(RS_DepthTest), 0u);
    GR_Draw_QuadColour(0xFF0000FFu, 10, 10, 20, 5);
    GR_Debug_EndOverlay();
    EXPECT_EQ(GR_RenderState_Get(RS_DepthTest), 1u);
    EXPECT_EQ(GR_RenderState_Get(RS_FogEnable), 1u);
    float after[16];
    GR_Matrix_Get(MK_View, after);
    EXPECT_EQ(std::memcmp(view, after, sizeof view), 0);
    // Switched off again so the states do not carry into later tests.
    GR_RenderState_Set(RS_DepthTest, 0);
    GR_RenderState_Set(RS_FogEnable, 0);
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 10, 10), 0xFF0000FFu);
    // A 20 x 5 quad from (10, 10) covers columns 10 to 29 and rows 10 to 14, never column 30 or
    // row 15.
    EXPECT_EQ(Pixel(frame, 29, 14), 0xFF0000FFu);
    EXPECT_NE(Pixel(frame, 30, 14), 0xFF0000FFu);
    EXPECT_NE(Pixel(frame, 10, 15), 0xFF0000FFu);
}

}  // namespace
