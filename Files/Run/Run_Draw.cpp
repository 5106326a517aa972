// Room drawing: the application surface, the draw events, views, background
// layers, the depth-merged pass of instances, tiles and particle systems,
// presenting, the GUI pass and the cursor.
#include "Run/Run_Draw.h"

#include <cmath>

#include "Background/Background_Main.h"
#include "Base/MathHelpers.h"
#include "Base/Profile.h"
#include "Code/ErrorReport.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Object/Events.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Particle/Particle_Main.h"
#include "Room/Room_Class.h"
#include "Run/Run_State.h"
#include "Sprite/Sprite_Main.h"

// Drawing state shared across frames: ApplyGUI fills guiInverse and DrawCursor reads cursorImage.
RoomDrawState g_RoomDraw;

void RoomDraw_Reset()
{
    g_RoomDraw = RoomDrawState{};
}

namespace {

// Drawing depths of the passes (2D vertices stay at 0 outside 3D mode).
constexpr float kBackgroundDepth = 12000.0f;
// DrawDepth clamps greater depths to this value, so a merged item never reaches the depth the
// background layers are drawn at.
constexpr float kMostDepth = 11000.0f;
constexpr float kForegroundDepth = -12000.0f;
constexpr float kDrawEndDepth = -13000.0f;
// A particle depth at or below this means no system is left
// (kNoParticleSystemDepth is well below it).
constexpr float kNoParticleDepth = -100000000.0f;
// The port extent search in Room_UpdateViews starts left and top high and right and bottom low, so
// the first visible view sets all four.
constexpr int kExtentStart = 999999;
// This is the z translation of the cursor's view matrix.
constexpr float kCursorDepth = 16000.0f;
constexpr const char* kUnbalancedStack = "Unbalanced surface stack. You MUST use surface_reset_target() for each set.";

int WindowWidth()
{
    return g_GraphicsDevice.windowWidth;
}

int WindowHeight()
{
    return g_GraphicsDevice.windowHeight;
}

void SetVisible(const VisibleRect& r)
{
    // The view bounds are marked dirty after every change of the visible rectangle.
    GR_SetVisible(r.left, r.top, r.right, r.bottom);
    GR_MarkViewBoundsDirty();
}

VisibleRect Visible()
{
    // Reads the visible rectangle back from g_View; CRoom::Draw takes it right after GR_SetView to
    // draw each view.
    return {g_View.visibleLeft, g_View.visibleTop, g_View.visibleRight, g_View.visibleBottom};
}

VisibleRect WindowRect()
{
    return {0, 0, WindowWidth(), WindowHeight()};
}

// The whole window as viewport and view.
void DrawToWindow()
{
    GR_SetViewport(0, 0, WindowWidth(), WindowHeight());
    GR_SetView(0.0f, 0.0f, (float)WindowWidth(), (float)WindowHeight(), 0.0f);
}

void ClearTarget(u32 colour, u32 flags)
{
    GR_D3D_Clear(colour, 0, flags, 1.0f);
}

// Clears colour, and depth and stencil.
constexpr u32 kClearAll = 7;
// kClearAll is 7 and kClearDepthStencil is 6: the bit of value 1 is the colour one, left out when
// only depth and stencil are cleared.
constexpr u32 kClearDepthStencil = 6;

bool Drawable(const CInstance* inst, int type, int subEvent)
{
    // An instance takes part in a draw event only when it is usable, visible and its object has
    // that event, so invisible instances run none of their draw events, GUI ones included.
    return inst->IsUsable() && inst->visible && inst->object != nullptr && inst->object->HasEvent(type, subEvent);
}

// The size the application surface is made with: its pending size, else
// the game area's.
void WantedSize(int* width, int* height)
{
    // Example: a pending size of 0×0 falls back to the game area's size, while a pending 800×600
    // is used as it is.
    const AppSurfaceRecord& a = g_Surfaces.app;
    bool known = a.pendingWidth > 0 && a.pendingHeight > 0;
    *width = known ? a.pendingWidth : GR_GetGameWidth();
    *height = known ? a.pendingHeight : GR_GetGameHeight();
}

void SetWanted(int width, int height)
{
    GR_Surface_SetAppPendingSize(width, height);
}

// Step 2 of the frame: the surface follows its switches and size.
void KeepApplicationSurface()
{
    const AppSurfaceSettings& settings = g_Window.appSurface;
    const AppSurfaceRecord& app = g_Surfaces.app;
    // When disabled, the wanted size follows the window and any existing surface is freed.
    if (!settings.enabled) {
        SetWanted(WindowWidth(), WindowHeight());
        if (app.id != kNoApplicationSurface) {
            GR_Surface_Free(app.id, true);
            GR_Surface_SetAppId(kNoApplicationSurface);
        }
        return;
    }
    // The saved size becomes the pending size only while used is not set.
    if (!settings.used && settings.savedWidth > 0 && settings.savedHeight > 0)
        SetWanted(settings.savedWidth, settings.savedHeight);
    // Without a graphics device (frames run without drawing) no surface can
    // be made.
    if (!g_GraphicsDevice.initialised) return;
    // A missing or lost surface is recreated at the wanted size and the game size follows it. A
    // failed create stores kNoApplicationSurface, so this test holds again on the next call.
    if (app.id == kNoApplicationSurface || !GR_Surface_Exists(app.id)) {
        int w, h;
        WantedSize(&w, &h);
        int id = GR_Surface_Create(w, h);
        GR_Surface_SetAppId(id >= 0 ? id : kNoApplicationSurface);
        SetWanted(w, h);
        GR_SetGameSize(w, h);
    }
    GR_AppSurface_ApplyResize();
}

// ---- The depth-merged pass ----

// The instance's own drawing: its Draw event, else its sprite.
void DrawInstance(CInstance* inst)
{
    // A Draw event replaces the default sprite drawing entirely, and it runs even without a
    // graphics device.
    if (inst->object != nullptr && inst->object->HasEvent(EVENT_DRAW, DRAW_NORMAL)) {
        PerformEventOnInstance(inst, inst, EVENT_DRAW, DRAW_NORMAL);
        return;
    }
    // Without a graphics device (frames run without drawing) only events run.
    CSprite* sprite = Sprite_Data(inst->spriteIndex);
    if (sprite == nullptr || !g_GraphicsDevice.initialised) return;
    SpriteDrawnInstance drawn(inst);
    // The untransformed, unblended, opaque case takes DrawSimple; any scale, angle, blend or alpha
    // goes through Draw.
    if (inst->imageXScale == 1.0f && inst->imageYScale == 1.0f && inst->imageAngle == 0.0f &&
        inst->imageBlend == 0xFFFFFFu && inst->imageAlpha == 1.0f) {
        sprite->DrawSimple(Math_TruncToInt32(std::floor(inst->imageIndex)), inst->x, inst->y);
    } else {
        sprite->Draw(Math_TruncToInt32(inst->imageIndex), inst->imageBlend, inst->x, inst->y, inst->imageXScale,
                     inst->imageYScale, inst->imageAngle, inst->imageAlpha);
    }
}

// The next instance of the merge from inst (toward the head), skipping
// those that are not drawn.
CInstance* NextDrawn(CInstance* inst)
{
    while (inst != nullptr && !(inst->IsUsable() && inst->visible)) inst = inst->prev;
    return inst;
}

bool TileMeets(const RoomTile& t, const VisibleRect& v)
{
    // The corners come from position plus scaled size, and min and max order them, so negative
    // scales still give a proper box. Example: x 100, width 16 and xscale -1 give 84..100.
    float x2 = t.x + (float)t.width * t.xscale, y2 = t.y + (float)t.height * t.yscale;
    float l = std::fmin(t.x, x2), r = std::fmax(t.x, x2), top = std::fmin(t.y, y2), b = std::fmax(t.y, y2);
    // The edges are inclusive: a tile that only touches the visible rectangle's border still
    // counts as meeting it.
    return r >= (float)v.left && l <= (float)v.right && b >= (float)v.top && top <= (float)v.bottom;
}

void DrawTile(const RoomTile& t, const VisibleRect& v)
{
    CBackground* b = Background_Data(t.background);
    // Tiles with no background, or lying outside the visible rectangle, are skipped without
    // drawing.
    if (b == nullptr || !TileMeets(t, v)) return;
    b->DrawPart((float)t.left, (float)t.top, (float)t.width, (float)t.height, t.x, t.y, t.xscale, t.yscale, t.blend,
                t.alpha);
}

// tiles brings the room's tiles into the merge; flush flushes the vertex batch after the pass.
struct MergeOptions {
    bool tiles;
    bool depthAlways;  // the drawing depth set outside 3D mode too
    bool flush;
};

void DrawDepth(float depth, bool always)
{
    // Outside 3D mode the depth is set only when always is given; any depth deeper than kMostDepth
    // is clamped to it.
    if (always || GR_Is3DMode()) GR_SetDepth(std::fmin(depth, kMostDepth));
}

// Instances from the tail, tiles in array order and particle systems from
// the greatest depth down: an instance goes before a tile or a system of the
// same depth, a system before a tile.
void DrawMerged(CRoom* room, const VisibleRect& visible, MergeOptions o)
{
    // The merge compares only the current front of each sequence, so items come out by depth only
    // as far as each sequence is already ordered from the greatest depth down along its walk.
    CInstance* inst = NextDrawn(room->activeTail);
    int tile = 0;
    auto nextTile = [&] {
        while (o.tiles && tile < room->tileCount && !room->tiles[tile].visible) ++tile;
    };
    nextTile();
    // p is the greatest particle system depth; ParticleSystem_NextDepth steps to the next lower
    // one until p falls to kNoParticleDepth or below.
    float p = ParticleSystem_MaxDepth();
    for (;;) {
        bool instanceLeft = inst != nullptr;
        bool tileLeft = o.tiles && tile < room->tileCount;
        bool particlesLeft = p > kNoParticleDepth;
        if (!instanceLeft && !tileLeft && !particlesLeft) break;
        float d = instanceLeft ? inst->depth : 0.0f;
        float t = tileLeft ? room->tiles[tile].depth : 0.0f;
        // On ties, a system wins over an instance only when strictly deeper (p > d), but over a
        // tile also when equal (p >= t); a tile wins over an instance only when strictly deeper.
        // Example: with all three at depth 0, the instance draws first, then the system, then the
        // tile.
        if (particlesLeft && (!instanceLeft || p > d) && (!tileLeft || p >= t)) {
            DrawDepth(p, o.depthAlways);
            ParticleSystem_DrawAtDepth(p);
            p = ParticleSystem_NextDepth(p);
        } else if (tileLeft && (!instanceLeft || t > d)) {
            DrawDepth(t, o.depthAlways);
            DrawTile(room->tiles[tile], visible);
            ++tile;
            nextTile();
        } else {
            DrawDepth(d, o.depthAlways);
            // prev is read before the instance draws, so the walk goes on from the saved neighbour
            // whatever the Draw event does to inst.
            CInstance* prev = inst->prev;
            DrawInstance(inst);
            inst = NextDrawn(prev);
        }
    }
    if (o.flush) Graphics::Flush();
}

void DrawLayers(CRoom* room, const VisibleRect& v, bool foreground)
{
    for (const RoomBackground& layer : room->backgrounds) {
        // Only visible layers of the requested kind (background or foreground) whose background
        // exists are drawn, in array order.
        if (!layer.visible || layer.foreground != foreground) continue;
        CBackground* b = Background_Data(layer.background);
        if (b == nullptr) continue;
        // In floats: a view at int32's bounds spans more than an int holds.
        b->DrawTiled(layer.x, layer.y, layer.xscale, layer.yscale, layer.tileH, layer.tileV, (float)v.left,
                     (float)v.top, (float)v.right - (float)v.left, (float)v.bottom - (float)v.top, layer.blend,
                     layer.alpha);
    }
}

// ---- Views ----

// The live instance a view follows: an instance id, or the first usable
// instance of an object (its own or a descendant's); null when none.
CInstance* FollowTarget(int object)
{
    // Values from 100000 up are looked up as instance ids; lower ones are taken as object indices.
    if (object >= 100000) {
        CInstance* inst = Instance_Find(object);
        return inst != nullptr && inst->IsUsable() ? inst : nullptr;
    }
    CObject* o = Object_Data(object);
    if (o == nullptr) return nullptr;
    // The descendants list is walked from its head, so the first usable instance in that list is
    // the one followed.
    for (ObjectInstanceNode* n = o->descendants.head; n != nullptr; n = n->next)
        if (n->instance->IsUsable()) return n->instance;
    return nullptr;
}

// One axis of following: where the view's start goes for the target at f.
float Follow(float start, float size, float f, int border, int speed, int roomSize)
{
    float to = start;
    // A border of at least half the view centres the view on the target; otherwise the view moves
    // only when the target comes within border of an edge. Example: start 0, size 320, border 32
    // and f 300 give 300 + 32 > 320, so to is 12.
    if (2.0f * (float)border >= size) to = f - size / 2.0f;
    else if (f - (float)border < start) to = f - (float)border;
    else if (f + (float)border > start + size) to = f + (float)border - size;
    // The low bound is applied first, so a view wider than the room ends at roomSize - size, which
    // is negative. Example: room 200 and size 320 give -120.
    if (to < 0.0f) to = 0.0f;
    if (to + size > (float)roomSize) to = (float)roomSize - size;
    // A non-negative speed limits the move to speed pixels per call, so speed 0 freezes the view,
    // while a negative speed moves at once. Example: start 0, to 12 and speed 5 give 5.
    if (speed >= 0) to = std::fmax(start - (float)speed, std::fmin(start + (float)speed, to));
    return to;
}

// ---- GUI ----

void ApplyGUI(bool withViewport)
{
    int ww = WindowWidth(), wh = WindowHeight();
    if (withViewport) {
        GR_SetViewport(0, 0, ww, wh);
        float projection[16];
        // The height is negated by g_RenderTargetFlip, so the GUI projection's vertical direction
        // follows the render target's orientation.
        Matrix_BuildOrtho(projection, (float)ww, -((float)wh * (float)g_RenderTargetFlip), 1.0f, 32000.0f);
        GR_Matrix_Set(MK_Projection, projection);
    }
    float view[16], xs, ys, xo, yo;
    // The inverse matrix is kept in g_RoomDraw.guiInverse.
    Room_ComputeGUIMatrices(view, g_RoomDraw.guiInverse, &xs, &ys, &xo, &yo);
    GR_Matrix_Set(MK_View, view);
    float hw = (float)ww / 2.0f, hh = (float)wh / 2.0f;
    // The window corners, taken relative to its centre, are mapped back through scale and offset.
    // Low edges are floored and high edges ceiled, so partly covered pixels count. Example: window
    // width 640, xs 1 and xo -320 give left floor(0) = 0 and right ceil(640) = 640.
    SetVisible({Math_TruncToInt32(std::floor((-hw - xo) / xs)), Math_TruncToInt32(std::floor((-hh - yo) / ys)),
                Math_TruncToInt32(std::ceil((hw - xo) / xs)), Math_TruncToInt32(std::ceil((hh - yo) / ys))});
}

void DrawCursor()
{
    CSprite* cursor = Sprite_Data(g_Run.cursorSprite);
    if (cursor == nullptr) return;
    float view[16];
    Matrix_Identity(view);
    // The view offsets by half the window, as ApplyGUI's matrices do, and puts the cursor at z
    // kCursorDepth.
    view[12] = -(float)WindowWidth() / 2.0f;
    view[13] = -(float)WindowHeight() / 2.0f;
    view[14] = kCursorDepth;
    GR_Matrix_Set(MK_View, view);
    // No-cull is forced on so culling cannot drop the cursor, and the previous setting is restored
    // afterwards.
    bool kept = g_Sprites.noCull;
    Sprite_SetNoCull(true);
    cursor->Draw(g_RoomDraw.cursorImage, 0xFFFFFFu, (float)GR_Window_DeviceRawX(0), (float)GR_Window_DeviceRawY(0),
                 1.0f, 1.0f, 0.0f, 1.0f);
    Sprite_SetNoCull(kept);
}

}  // namespace

// ---- The frame's drawing ---------------------------------------------------------------------

bool Room_RunDrawEvent(CRoom* room, const VisibleRect& visible, int type, int subEvent, bool clearFirst)
{
    // The visible rectangle is set even when no instance has the event.
    SetVisible(visible);
    bool cleared = false;
    // The walk runs from tail to head, and prev is read before each event so the walk continues
    // from the saved neighbour whatever the event does to inst.
    for (CInstance* inst = room->activeTail; inst != nullptr;) {
        CInstance* prev = inst->prev;
        if (Drawable(inst, type, subEvent)) {
            // The target is cleared at most once, right before the first drawable instance's
            // event. When no instance has the event nothing is cleared, and the false result lets
            // the caller clear later.
            if (clearFirst && !cleared) {
                ClearTarget(GR_Window_GetColourWord(), kClearAll);
                cleared = true;
            }
            PerformEventOnInstance(inst, inst, type, subEvent);
        }
        inst = prev;
    }
    return cleared;
}

void Room_UpdateViews(CRoom* room)
{
    // With views off every view rectangle is cleared and the port scale stays as the caller set
    // it.
    if (!room->viewsEnabled) {
        for (int i = 0; i < ROOM_VIEWS; ++i) GR_Window_ClearViewRect(i);
        return;
    }
    for (RoomView& v : room->views) {
        if (!v.visible) continue;
        CInstance* target = FollowTarget(v.object);
        if (target == nullptr) continue;
        // The target's box is refreshed first; the view then follows the floored x and y.
        target->UpdateBoundingBox();
        float fx = std::floor(target->x), fy = std::floor(target->y);
        v.viewX = Follow(v.viewX, v.viewW, fx, v.borderH, v.speedH, room->width);
        v.viewY = Follow(v.viewY, v.viewH, fy, v.borderV, v.speedV, room->height);
    }
    // Wide: ports (a saved game's, game code's) may lie anywhere.
    s64 left = kExtentStart, right = -kExtentStart, top = kExtentStart, bottom = -kExtentStart;
    // Every view rectangle is cleared and set again only for visible views, so a hidden view keeps
    // no old rectangle.
    for (int i = 0; i < ROOM_VIEWS; ++i) {
        const RoomView& v = room->views[i];
        GR_Window_ClearViewRect(i);
        if (!v.visible) continue;
        GR_Window_SetViewRect(i, v.surface, (float)v.portX, (float)v.portY, (float)v.portW, (float)v.portH, v.viewX,
                              v.viewY, v.viewW, v.viewH, v.angle);
        // The extent is kept in s64 so that port position plus size cannot overflow an int.
        left = std::min<s64>(left, v.portX);
        right = std::max<s64>(right, (s64)v.portX + v.portW);
        top = std::min<s64>(top, v.portY);
        bottom = std::max<s64>(bottom, (s64)v.portY + v.portH);
    }
    // Without a visible view nothing is drawn through a port: the scale
    // stays 1.
    if (right <= left || bottom <= top) return;
    int w, h;
    WantedSize(&w, &h);
    // The port scale maps the union of the visible ports onto the wanted surface size. Example:
    // ports covering 0..640 × 0..480 and a 1280×960 surface give scale 2 both ways.
    GR_Window_SetPortScale((float)w / (float)(right - left), (float)h / (float)(bottom - top));
}

void Room_DrawView(CRoom* room, const VisibleRect& visible)
{
    ProfileZone zone(eZone_DrawTheRoom);
    SetVisible(visible);
    // The room colour clears with alpha forced to 255. Without it, only 3D mode clears, and then
    // only depth and stencil, keeping the colour already drawn.
    if (room->showColour) ClearTarget(room->colour | 0xFF000000u, kClearAll);
    else if (GR_Is3DMode()) ClearTarget(0, kClearDepthStencil);
    // The pass runs in order: Draw Begin events, background layers, the merge, foreground layers,
    // then Draw End events, with each layer group's depth set before it.
    Room_RunDrawEvent(room, visible, EVENT_DRAW, DRAW_BEGIN, false);

    GR_SetDepth(kBackgroundDepth);
    DrawLayers(room, visible, false);
    // With tiles, or with nothing but particle systems, the whole merge;
    // instances and particle systems alone set no depth outside 3D mode and
    // leave the batch to the next flush.
    if (room->tileCount > 0 || room->activeTail == nullptr) DrawMerged(room, visible, {true, true, true});
    else DrawMerged(room, visible, {false, false, false});
    GR_SetDepth(kForegroundDepth);
    DrawLayers(room, visible, true);
    GR_SetDepth(kDrawEndDepth);
    Room_RunDrawEvent(room, visible, EVENT_DRAW, DRAW_END, false);
}

void Room_PresentAppSurface(int surface, int x, int y, int width, int height, bool keepAspect, bool resetStates)
{
    // Pending drawing is flushed into the surface before its texture is used.
    Graphics::Flush();
    const Surface* s = GR_Surface_Get(surface);
    // With no surface or no texture nothing is drawn and no render state is touched.
    if (s == nullptr || s->texture < 0) return;
    static constexpr int kStatesOff[] = {RS_CullMode,    RS_DepthTest,  RS_Lighting,      RS_FogEnable,
                                         RS_AlphaBlend, RS_AlphaTest, RS_StencilEnable};
    // These states are switched off for the blit, and after the second flush every state is
    // applied again from g_RenderStates.
    if (resetStates)
        for (int id : kStatesOff) GR_RenderState_ApplyGL(id, 0);
    float dx = (float)x, dy = (float)y, dw = (float)width, dh = (float)height;
    // keepAspect letterboxes the image. Example: a 320×240 surface (a = 4/3) into 800×480 gives dw
    // / a = 600 > 480, so the width becomes 640 and x moves by 80.
    if (keepAspect && s->width > 0 && s->height > 0) {
        float a = (float)s->width / (float)s->height;
        if (dw / a < dh) {
            float h = dw / a;
            dy += (dh - h) / 2.0f;
            dh = h;
        } else if (dw / a > dh) {
            float w = dh * a;
            dx += (dw - w) / 2.0f;
            dw = w;
        }
    }
    GR_Surface_DrawStretched(surface, 0xFFFFFFu, dx, dy, dw, dh, 1.0f);
    Graphics::Flush();
    if (resetStates) g_RenderStates.ApplyAll();
}

void Room_ComputeGUIMatrices(float view[16], float inverse[16], float* xScale, float* yScale, float* xOffset,
                             float* yOffset)
{
    const GUISettings& gui = g_Window.gui;
    int ww = WindowWidth(), wh = WindowHeight();
    float xs, ys, xo, yo;
    // When maximised, the set scale and offset apply (an unset offset counts as 0), measured from
    // the window's centre.
    if (gui.maximise) {
        xo = (gui.xOffset == kGUIOffsetUnset ? 0.0f : gui.xOffset) - std::floor((float)ww / 2.0f);
        yo = (gui.yOffset == kGUIOffsetUnset ? 0.0f : gui.yOffset) - std::floor((float)wh / 2.0f);
        xs = gui.xScale;
        ys = gui.yScale;
    } else {
        int l, t, r, b;
        GR_GetAppSurfaceRect(&l, &t, &r, &b);
        float w = (float)(r - l), h = (float)(b - t);
        // A negative GUI width or height gives scale 1; otherwise the scale is the app surface
        // rectangle's size over the GUI size. Example: a rectangle 1280 wide and GUI width 640
        // give xs 2.
        xs = gui.width < 0 ? 1.0f : w / (float)gui.width;
        ys = gui.height < 0 ? 1.0f : h / (float)gui.height;
        xo = -std::floor(w / 2.0f);
        yo = -std::floor(h / 2.0f);
    }
    Matrix_Identity(view);
    view[0] = xs;
    view[5] = ys;
    view[12] = xo;
    view[13] = yo;
    view[14] = 1.0f;
    // The inverse undoes the scale and the offset plus half the window, so it maps window
    // coordinates back to GUI coordinates: p = (w - ww / 2 - xo) / xs.
    Matrix_Identity(inverse);
    inverse[0] = 1.0f / xs;
    inverse[5] = 1.0f / ys;
    inverse[12] = -(xo + (float)ww / 2.0f) / xs;
    inverse[13] = -(yo + (float)wh / 2.0f) / ys;
    inverse[14] = -1.0f;
    *xScale = xs;
    *yScale = ys;
    *xOffset = xo;
    *yOffset = yo;
}

void Room_BeginGUIDraw()
{
    ApplyGUI(true);
}

void Room_ApplyGUIScale()
{
    ApplyGUI(false);
}

void CRoom::Draw()
{
    ProfileZone zone(eZone_DrawRoom);
    const AppSurfaceSettings& settings = g_Window.appSurface;
    int ww = WindowWidth(), wh = WindowHeight();
    // The frame runs in order: the surface is kept, Pre Draw goes to the window, the room draws
    // through views onto the app surface, the stack is checked, Post Draw runs and the surface is
    // presented, then the GUI pass and the cursor.
    KeepApplicationSurface();
    bool used = settings.enabled;
    GR_Window_SetAppSurfaceUsed(used);
    int app = g_Surfaces.app.id;

    DrawToWindow();
    GR_Window_SetPortScale(1.0f, 1.0f);
    // Pre Draw runs on the whole window at port scale 1. It clears first only when the display
    // buffer is to be cleared and the app surface is in use, and its result keeps Post Draw from
    // clearing a second time.
    bool cleared = Room_RunDrawEvent(this, WindowRect(), EVENT_DRAW, DRAW_PRE, clearDisplayBuffer && used);
    // From here the room draws into the app surface while that surface is in use.
    if (used) GR_Surface_SetTarget(0, app);

    Room_UpdateViews(this);
    // Tiles are sorted before any merge walks them in array order.
    SortTiles();
    // Without views the room draws once, at the wanted surface size, with the whole room as the
    // view.
    if (!viewsEnabled) {
        g_Run.viewCurrent = 0;
        Graphics::Flush();
        int w, h;
        WantedSize(&w, &h);
        GR_SetViewport(0, 0, w, h);
        GR_SetView(0.0f, 0.0f, (float)width, (float)height, 0.0f);
        Room_DrawView(this, Visible());
    } else {
        if (clearViewBackground) ClearTarget(GR_Window_GetColourWord(), kClearAll);
        for (int i = 0; i < ROOM_VIEWS; ++i) {
            g_Run.viewCurrent = i;
            const RoomView& v = views[i];
            if (!v.visible) continue;
            // The port scale is saved before each view and restored after it.
            float psx = g_Window.portScaleX, psy = g_Window.portScaleY;
            // A view whose surface exists draws into it; if setting the target fails, it falls
            // back to its scaled port.
            bool toSurface = v.surface != -1 && GR_Surface_Exists(v.surface);
            if (toSurface) {
                Graphics::Flush();
                toSurface = GR_Surface_SetTarget(0, v.surface);
            }
            if (toSurface) {
                GR_SetViewport(0, 0, GR_Surface_GetWidth(v.surface), GR_Surface_GetHeight(v.surface));
            } else {
                // Example: a port at x 100 with scale 2 gives a viewport starting at x 200.
                GR_SetViewport(Math_TruncToInt32((float)v.portX * psx), Math_TruncToInt32((float)v.portY * psy),
                               Math_TruncToInt32(psx * (float)v.portW), Math_TruncToInt32(psy * (float)v.portH));
            }
            GR_SetView(v.viewX, v.viewY, v.viewW, v.viewH, v.angle);
            Room_DrawView(this, Visible());
            if (toSurface) GR_Surface_ResetTarget();
            GR_Window_SetPortScale(psx, psy);
        }
        Graphics::Flush();
    }
    // This pops the app surface target that was set before the views.
    if (used) GR_Surface_ResetTarget();

    // A target still open means a set without its reset. The error is shown, the levels are
    // popped, and the rest of the frame (Post Draw, presenting, GUI and cursor) is skipped.
    if (GR_Surface_StackDepth() != 0) {
        ShowError(kUnbalancedStack, false);
        // The levels left open close, so the window is the target again.
        while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
        g_Run.viewCurrent = 0;
        return;
    }

    bool mode3D = g_DrawState.mode3D;
    // Post Draw and presenting happen in 2D on the whole window at port scale 1.
    GR_SetDrawMode3D(false);
    DrawToWindow();
    float psx = g_Window.portScaleX, psy = g_Window.portScaleY;
    GR_Window_SetPortScale(1.0f, 1.0f);
    // The target is cleared here only if Pre Draw did not clear it.
    if (clearDisplayBuffer && used && !cleared) ClearTarget(GR_Window_GetColourWord(), kClearAll);
    Room_RunDrawEvent(this, WindowRect(), EVENT_DRAW, DRAW_POST, false);
    GR_Window_SetPortScale(psx, psy);
    // The app surface is stretched over the whole window, keeping its aspect when the device
    // option is set.
    if (settings.draw && used) Room_PresentAppSurface(app, 0, 0, ww, wh, g_GraphicsDevice.appSurfaceOption, true);

    // 3D mode is restored only to read its perspective setting, then switched off again for the
    // GUI pass; both are restored at the end.
    GR_SetDrawMode3D(mode3D);
    bool perspective = GR_GetPerspective();
    GR_SetDrawMode3D(false);
    GR_SetDepth(0.0f);
    GR_Window_SetGUIPass(true);
    Room_BeginGUIDraw();
    VisibleRect gui = Visible();
    // The three GUI draw events run in turn over the visible rectangle derived from the GUI
    // matrices.
    for (int sub : {DRAW_GUI_BEGIN, DRAW_GUI, DRAW_GUI_END}) Room_RunDrawEvent(this, gui, EVENT_DRAW, sub, false);
    GR_Window_SetGUIPass(false);
    DrawCursor();
    GR_SetDrawMode3D(mode3D);
    GR_SetPerspective(perspective);
    g_Run.viewCurrent = 0;
}
