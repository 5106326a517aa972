// Frame timing and the debug overlay; debug text is Graphics_DebugText.cpp.
#include "Graphics_API/CommonOpenGL/Graphics_Debug.h"

#include <cstring>

#include "Base/Version.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/DebugFont/DebugFont.h"
#include "Platform/Timing.h"

// The one record every function here shares: markers and the open stack are filled between
// GR_Timing_BeginFrame and GR_Debug_DrawOverlay, fps and frameCounter are written by the overlay,
// and debugFlags and gestureStep are read and changed by menu taps.
TimingState g_Timing;

namespace {

// ---- The debug menu's tap sequences ----
// The screen is a 10 x 10 grid of cells (column and row 0..9). A cell of a
// sequence is a word: bits 0-7 column, 8-15 row, 16-23 tolerance (how far
// the tap's column and row may each be off). docs/INPUT.md shows them to
// testers.
constexpr u32 Cell(u32 column, u32 row, u32 tolerance)
{
    // Each field must fit in 8 bits, because Matches reads them back with & 0xFF. Example: Cell(9,
    // 4, 1) = 9 + 4*256 + 1*65536 = 0x10409.
    return column | row << 8 | tolerance << 16;
}
// With tolerance 1 and taps limited to cells 0..9, a corner accepts a 2 x 2 block, for example
// columns 0-1 and rows 0-1. The centre accepts the 3 x 3 block of columns and rows 3-5.
constexpr u32 kTopLeft = Cell(0, 0, 1), kTopRight = Cell(9, 0, 1), kBottomRight = Cell(9, 9, 1),
              kBottomLeft = Cell(0, 9, 1), kCentre = Cell(4, 4, 1);
// Opens the menu: the corners clockwise from the top left, the top left
// again, then the centre twice.
constexpr u32 kOpenSequence[7] = {kTopLeft, kTopRight, kBottomRight, kBottomLeft, kTopLeft, kCentre, kCentre};
// Shows the menu's switches: the centre, then each corner clockwise from the
// top left, back to the centre between them.
constexpr u32 kItemsSequence[8] = {kCentre, kTopLeft, kCentre, kTopRight, kCentre, kBottomRight, kCentre, kBottomLeft};

// The divisor GR_Debug_MenuTap uses to turn game coordinates into columns and rows 0..9.
constexpr int kGridCells = 10;
constexpr u32 kWhite = 0xFFFFFFFFu;
constexpr u32 kBlack = 0xFF000000u;
constexpr u32 kMenuBand = 0xC0000000u;
// The colour of the "Total" marker that GR_Timing_BeginFrame opens.
constexpr u32 kTotalColour = 0xFF000080u;
// Bars fill y 10..20 at depth 0.5. Ticks run from y 8, two pixels above the bars, down to their
// bottom at depth 0.4. The five ticks fall at 0, 1/4, 1/2, 3/4 and 4/4 of the game width.
constexpr float kBarTop = 10.0f, kBarBottom = 20.0f, kBarDepth = 0.5f;
constexpr float kTickTop = 8.0f, kTickDepth = 0.4f;
constexpr int kTicks = 5;

// Set only through the GR_Debug_Set* functions. A null entry means no hook, and every use checks
// for null. The hooks live outside g_Timing, so GR_Timing_Reset leaves them in place.
struct Hooks {
    DebugTapSource tap = nullptr;
    DebugGameInfo gameInfo = nullptr;
    void (*drawSources)() = nullptr;
    void (*drawSync)() = nullptr;
    bool (*gameHeld)() = nullptr;
};
Hooks s_hooks;

// What GR_Debug_BeginOverlay changes, for GR_Debug_EndOverlay.
struct OverlaySaved {
    u32 cull, depthTest, lighting, fog;
    float view[16], projection[16];
    ViewState viewState;
    int viewport[4];
};
OverlaySaved s_saved;

// The two one-sided tests together mean |column - c| <= tolerance, and the same for rows. Example
// with kCentre (4,4,1): a tap in cell (5,3) matches, while (6,4) fails because 6 - 4 = 2 > 1.
bool Matches(u32 cell, int column, int row)
{
    int c = (int)(cell & 0xFF), r = (int)((cell >> 8) & 0xFF), tolerance = (int)((cell >> 16) & 0xFF);
    return (column - c <= tolerance && c - column <= tolerance) && (row - r <= tolerance && r - row <= tolerance);
}

// One tap of a sequence; true when it completes the sequence.
template <size_t N>
bool Advance(const u32 (&sequence)[N], int column, int row)
{
    TimingState& t = g_Timing;
    if (t.gestureStep < 0 || t.gestureStep >= (int)N || !Matches(sequence[t.gestureStep], column, row)) {
        t.gestureStep = 0;
        return false;
    }
    if (++t.gestureStep < (int)N) return false;
    t.gestureStep = 0;
    return true;
}

// x positions use the game width scaled by barScale microseconds. Example: width 640 with the
// default scale 66666.664: a 16667 µs stretch spans 640 * 16667 / 66666.664 ≈ 160 px and ends on
// the second tick. Each bar takes 6 vertices (two triangles), so the request is (markerCount + 1)
// * 6. If that allocation fails, only the ticks are drawn.
void DrawTimingBars()
{
    const TimingState& t = g_Timing;
    float w = (float)g_GraphicsDevice.gameWidth;
    auto at = [&](s64 microseconds) { return w * (float)microseconds / t.barScale; };
    int bars = t.markerCount + 1;
    auto* v = (ColourVertex*)Graphics::AllocVerts(PT_TriangleList, nullptr, kFormatColour, bars * 6);
    if (v != nullptr) {
        auto bar = [&](float x0, float x1, u32 colour) {
            *v++ = {x0, kBarTop, kBarDepth, colour};
            *v++ = {x1, kBarTop, kBarDepth, colour};
            *v++ = {x1, kBarBottom, kBarDepth, colour};
            *v++ = {x1, kBarBottom, kBarDepth, colour};
            *v++ = {x0, kBarBottom, kBarDepth, colour};
            *v++ = {x0, kBarTop, kBarDepth, colour};
        };
        // The present bar starts at 0 and is drawn first. The overlay turns depth testing off, so
        // the marker bars that follow are drawn over it in order.
        bar(0.0f, at(g_GraphicsDevice.presentDuration), kWhite);
        for (int i = 0; i < t.markerCount; ++i) {
            const TimingMarker& m = t.markers[i];
            // Times are taken relative to the frame start. A marker still open keeps end == start
            // and so draws with no width.
            bar(at(m.start - t.frameStart), at(m.end - t.frameStart), m.colour);
        }
    }
    auto* line = (ColourVertex*)Graphics::AllocVerts(PT_LineList, nullptr, kFormatColour, kTicks * 2);
    if (line == nullptr) return;
    // Integer quarters: with a width of 642 the step is 160, so the last tick lands at 640.
    int quarter = g_GraphicsDevice.gameWidth / 4;
    for (int i = 0; i < kTicks; ++i) {
        float x = (float)(quarter * i);
        *line++ = {x, kTickTop, kTickDepth, kWhite};
        *line++ = {x, kBarBottom, kTickDepth, kWhite};
    }
}

// Draws a 100-pixel band across the game width with the title lines at y 40 and 54. "CLOSE" sits
// at (w-80, 80), matching the close box that GR_Debug_MenuTap tests. The switch texts at x 10, y
// 10 and 30 match its toggle areas.
void DrawMenu()
{
    int w = g_GraphicsDevice.gameWidth;
    u32 flags = g_Timing.debugFlags;
    GR_Draw_QuadColour(kMenuBand, 0.0f, 0.0f, (float)w, 100.0f);
    // The last character marks games the object loader flagged; none are.
    GR_Debug_DrawTextCentred(40.0f, w, kWhite, "Vexa Games Runner v%d.%d(%d)[%s]%c", kRunnerVersionMajor,
                             kRunnerVersionMinor, kRunnerVersionBuild, "r40001", ' ');
    // The game line appears only when the hook returns true. A name the hook leaves null prints as
    // an empty string.
    const char* name = nullptr;
    int major = 0, minor = 0;
    if (s_hooks.gameInfo != nullptr && s_hooks.gameInfo(&name, &major, &minor))
        GR_Debug_DrawTextCentred(54.0f, w, kWhite, "Game : %s v%d.%d", name != nullptr ? name : "", major, minor);
    GR_Debug_DrawTextAt(kWhite, "CLOSE", (float)(w - 80), 80.0f);
    if ((flags & DF_MenuItems) == 0) return;
    GR_Debug_DrawTextAt(kWhite, (flags & DF_FrameRate) != 0 ? "FPS : ON" : "FPS : OFF", 10.0f, 10.0f);
    GR_Debug_DrawTextAt(kWhite, (flags & DF_AudioSources) != 0 ? "AUDIO : ON" : "AUDIO : OFF", 10.0f, 30.0f);
}

}  // namespace

// Replaces the whole record. The flags return to 0, which closes the menu, and barScale returns to
// kTimingBarScale. The hooks and the saved overlay state are not touched.
void GR_Timing_Reset()
{
    g_Timing = TimingState{};
}

// ---- Timing ----

void GR_Debug_Init()
{
    TimingState& t = g_Timing;
    t.barScale = kTimingBarScale;
    t.depth = 0;
    // Called for its side effect: the font texture is created now, at initialisation.
    GR_Debug_Font();
    t.frameBegun = false;
    // The line height is the '@' glyph's height from the font table plus 2 pixels.
    t.debugLineHeight = (float)DebugFont_Glyph('@')[DG_Height] + 2.0f;
}

// The marker count is cleared before "Total" opens, so "Total" is always markers[0] and the bottom
// of the open stack. Zeroing the flush and bind counters makes the frame-rate line show this
// frame's counts.
void GR_Timing_BeginFrame()
{
    TimingState& t = g_Timing;
    t.depth = 0;
    t.frameBegun = true;
    t.frameStart = Timing_Time();
    g_VertexBatch.flushCount = 0;
    g_TextureStore.bindCount = 0;
    t.markerCount = 0;
    GR_Timing_Mark(kTotalColour, "Total");
}

void GR_Timing_Mark(u32 colour, const char* name)
{
    TimingState& t = g_Timing;
    // Starting the frame calls back into this function, but by then frameBegun is already true, so
    // it does not recurse further.
    if (!t.frameBegun) GR_Timing_BeginFrame();
    // Once the table is full, nothing is recorded and nothing is pushed. The open stack therefore
    // never holds more than kMaxTimingMarkers entries.
    if (t.markerCount >= kMaxTimingMarkers) return;
    TimingMarker& m = t.markers[t.markerCount++];
    m.start = m.end = Timing_Time();
    m.colour = colour;
    m.name = name;
    t.open[t.depth++] = &m;
}

void GR_Timing_EndMarker()
{
    TimingState& t = g_Timing;
    // With no open marker, the call does nothing.
    if (t.depth < 1) return;
    t.open[--t.depth]->end = Timing_Time();
}

float GR_Timing_GetFPS()
{
    return g_Timing.fps;
}

u32 GR_Timing_FrameCounter()
{
    return g_Timing.frameCounter;
}

// ---- The overlay ----

void GR_Debug_BeginOverlay(int w, int h)
{
    OverlaySaved& s = s_saved;
    s.cull = GR_RenderState_Get(RS_CullMode);
    s.depthTest = GR_RenderState_Get(RS_DepthTest);
    s.lighting = GR_RenderState_Get(RS_Lighting);
    s.fog = GR_RenderState_Get(RS_FogEnable);
    GR_Matrix_Get(MK_Projection, s.projection);
    GR_Matrix_Get(MK_View, s.view);
    s.viewState = g_View;
    std::memcpy(s.viewport, g_GraphicsDevice.glViewport, sizeof s.viewport);

    Graphics::Flush();
    GR_SetGLViewport(0, 0, w, h);
    float view[16], projection[16], identity[16];
    Matrix_Identity(view);
    view[12] = -(float)(w / 2) - 1.0f / (float)w;
    view[13] = -(float)(h / 2) + 1.0f / (float)h;
    view[14] = 16000.0f;
    GR_Matrix_Set(MK_View, view);
    g_View.projectionOrtho = 1;
    g_View.projectionNear = 1.0f;
    g_View.projectionFar = 32000.0f;
    Matrix_BuildOrtho(projection, (float)w, -(float)h, 1.0f, 32000.0f);
    GR_Matrix_Set(MK_Projection, projection);
    GR_RenderState_Set(RS_CullMode, 0);
    GR_RenderState_Set(RS_DepthTest, 0);
    GR_RenderState_Set(RS_Lighting, 0);
    GR_RenderState_Set(RS_FogEnable, 0);
    GR_RenderState_Set(RS_AlphaBlend, 1);
    Matrix_Identity(identity);
    GR_Matrix_Set(MK_World, identity);
}

void GR_Debug_EndOverlay()
{
    const OverlaySaved& s = s_saved;
    // Flushing first makes the overlay's queued vertices draw with the overlay's states and
    // matrices before the caller's are restored.
    Graphics::Flush();
    GR_RenderState_Set(RS_CullMode, s.cull);
    GR_RenderState_Set(RS_DepthTest, s.depthTest);
    GR_RenderState_Set(RS_Lighting, s.lighting);
    GR_RenderState_Set(RS_FogEnable, s.fog);
    GR_RenderState_Set(RS_AlphaBlend, 1);
    GR_Matrix_Set(MK_Projection, s.projection);
    GR_Matrix_Set(MK_View, s.view);
    g_View = s.viewState;
    // Goes through GR_SetGLViewport, so the scissor box is restored along with the viewport.
    GR_SetGLViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
}

// Starts a frame if none is open so that "Total" exists, then closes the innermost marker,
// normally "Total". Setting depth to 0 abandons any markers still open. Frame time is Total's span
// plus the present time measured by the previous GR_D3D_Finish_Frame. Example: 15000 + 1667 µs
// gives fps ≈ 60.0. A time of 0 or less counts as 1 µs.
void GR_Debug_DrawOverlay()
{
    TimingState& t = g_Timing;
    if (!t.frameBegun) GR_Timing_BeginFrame();
    GR_Timing_EndMarker();
    t.depth = 0;
    const TimingMarker& total = t.markers[0];
    s64 frameTime = (total.end - total.start) + g_GraphicsDevice.presentTime;
    t.fps = 1000000.0f / (float)(frameTime > 0 ? frameTime : 1);
    t.frameCounter++;

    float x = 0.0f, y = 0.0f;
    // The tap is handled before the flags are read, so a tap that opens or closes the menu takes
    // effect in this frame's drawing.
    if (s_hooks.tap != nullptr && s_hooks.tap(&x, &y)) GR_Debug_MenuTap(x, y);

    GR_Debug_BeginOverlay(g_GraphicsDevice.windowWidth, g_GraphicsDevice.windowHeight);
    u32 flags = t.debugFlags;
    if ((flags & DF_FrameRate) != 0) {
        // The counts are read before the overlay draws anything, so they exclude the overlay's own
        // binds and flushes.
        int binds = g_TextureStore.bindCount, flushes = g_VertexBatch.flushCount;
        if (s_hooks.gameHeld == nullptr || !s_hooks.gameHeld()) DrawTimingBars();
        GR_DebugPrintf(kBlack, kWhite, "%dfps\t\t(%d)(%d)", 0.0f, 0.0f, (int)t.fps, binds, flushes);
    }
    if ((flags & DF_MenuOpen) != 0) DrawMenu();
    if ((flags & DF_AudioSources) != 0 && s_hooks.drawSources != nullptr) s_hooks.drawSources();
    if ((flags & DF_AudioSync) != 0 && s_hooks.drawSync != nullptr) s_hooks.drawSync();
    GR_Debug_EndOverlay();
    // Cleared so the next marker or overlay starts a new frame.
    t.frameBegun = false;
}

u32 GR_Debug_GetFlags()
{
    return g_Timing.debugFlags;
}

void GR_Debug_SetFlags(u32 flags)
{
    // Replaces the whole word, including the menu's open and items bits.
    g_Timing.debugFlags = flags;
}

void GR_Debug_SetFlag(u32 flag, bool on)
{
    // The flag may be a mask of several bits; all of them are set or cleared together.
    if (on) g_Timing.debugFlags |= flag;
    else g_Timing.debugFlags &= ~flag;
}

void GR_Debug_MenuTap(float x, float y)
{
    TimingState& t = g_Timing;
    // A game size below 1 is ignored, which also avoids dividing by zero.
    float w = (float)g_GraphicsDevice.gameWidth, h = (float)g_GraphicsDevice.gameHeight;
    if (w < 1.0f || h < 1.0f) return;
    // Truncation gives the cell. Example: x 639 with w 640 → 9.98 → column 9, while x 640 → column
    // 10 and is rejected. x -5 truncates to column 0, which is why negative coordinates are
    // rejected separately.
    int column = (int)(kGridCells * x / w), row = (int)(kGridCells * y / h);
    if (x < 0.0f || y < 0.0f || column > kGridCells - 1 || row > kGridCells - 1) return;
    if ((t.debugFlags & DF_MenuOpen) == 0) {
        if (Advance(kOpenSequence, column, row)) t.debugFlags |= DF_MenuOpen;
        return;
    }
    // The close box is tested before the sequence, so a tap there closes the menu and its switches
    // without advancing gestureStep.
    if (x > w - 80.0f && x < w - 16.0f && y >= 81.0f && y <= 95.0f) {
        t.debugFlags &= ~(u32)(DF_MenuOpen | DF_MenuItems);
        return;
    }
    if ((t.debugFlags & DF_MenuItems) == 0) {
        if (Advance(kItemsSequence, column, row)) t.debugFlags |= DF_MenuItems;
        return;
    }
    // These toggle areas cover the switch texts DrawMenu draws at y 10 and 30.
    if (x >= 11.0f && x <= 73.0f) {
        if (y >= 11.0f && y <= 25.0f) t.debugFlags ^= DF_FrameRate;
        else if (y >= 31.0f && y <= 45.0f) t.debugFlags ^= DF_AudioSources;
    }
}

void GR_Debug_SetTapSource(DebugTapSource source)
{
    // Passing null removes the hook.
    s_hooks.tap = source;
}

void GR_Debug_SetGameInfo(DebugGameInfo info)
{
    s_hooks.gameInfo = info;
}

void GR_Debug_SetAudioViews(void (*drawSources)(), void (*drawSync)())
{
    s_hooks.drawSources = drawSources;
    s_hooks.drawSync = drawSync;
}

void GR_Debug_SetGameHeld(bool (*held)())
{
    s_hooks.gameHeld = held;
}
