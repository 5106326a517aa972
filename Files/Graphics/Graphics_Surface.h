// Surfaces: off-screen images that game code and the room drawing draw into
// and then draw like textures.
//
// A surface is a render-target texture of the texture table (exact size,
// packed depth-stencil) and a record of its size, named by an id from a
// counter that only rises. Making a surface the drawing target (slot 0)
// opens a level: the drawing state (viewport, view, angle, orthographic flag,
// the four slots) is pushed on a 36-entry stack beside the render-target
// stack of the texture store, and resetting the target closes it. Slots 1 to
// 3 would attach extra colour outputs; the render-target layer has none, so
// those calls are refused and change nothing.
//
// Surfaces are upright: row 0 of a surface is its top when it is drawn and
// in every read-back.
//
// The application surface is the one the room drawing draws the room into;
// its id, pending size and resize request live here. The area's state is one
// record, g_Surfaces, with one reset, GR_Surface_Reset.
#pragma once

#include "Base/HashMap.h"
#include "Base/Types.h"

class IBitmap;
struct BufferSurfaceAccess;

struct Surface {
    int id;
    int texture;  // texture id; -1 while the texture is being replaced
    int width;    // the size the surface was made with
    int height;
};

constexpr int kSurfaceBuckets = 128;
constexpr int kSurfaceSlots = 4;
constexpr int kSurfaceStackEntries = 36;
// A slot that holds no surface; slot 0 then draws to the screen.
constexpr int kNoSurface = -1;
// The largest side a surface can have (a texture's size field).
constexpr int kSurfaceMaxSize = 8192;
// The application surface's id while there is none.
constexpr int kNoApplicationSurface = (int)0xFEEEDEADu;

// The drawing state a set-target saves: the GL viewport, the view rectangle
// truncated to whole numbers, view angle, orthographic flag and the four
// slots.
struct SurfaceStateEntry {
    int viewport[4];
    int view[4];
    float angle;
    int ortho;
    int slots[kSurfaceSlots];
};

struct AppSurfaceRecord {
    int id = kNoApplicationSurface;
    int pendingWidth = -1;        // the size the queries report
    int pendingHeight = -1;
    bool resizeRequested = false; // surface_resize of the application surface
    int requestWidth = 0;
    int requestHeight = 0;
};

struct SurfaceState {
    CHashMap<Surface, kSurfaceBuckets> table;
    int nextId = 0;
    int slots[kSurfaceSlots] = {kNoSurface, kNoSurface, kNoSurface, kNoSurface};
    SurfaceStateEntry stack[kSurfaceStackEntries] = {};
    int depth = 0;                // entries in use
    AppSurfaceRecord app;
};
extern SurfaceState g_Surfaces;

// The application surface as the room's drawing keeps it: its id
// (kNoApplicationSurface for none) and the size the queries report.
inline void GR_Surface_SetAppId(int id) { g_Surfaces.app.id = id; }
inline void GR_Surface_SetAppPendingSize(int width, int height)
{
    g_Surfaces.app.pendingWidth = width;
    g_Surfaces.app.pendingHeight = height;
}

// Frees every surface and its texture, closes the levels still open, and
// puts every field back to its start value (the counter to 0). Call it before
// resetting the texture table.
void GR_Surface_Reset();

// The buffers' way to surface pixels (buffer_get_surface,
// buffer_set_surface; Engine_Wire hands it over).
const BufferSurfaceAccess* GR_Surface_BufferAccess();
// Sets up GUI drawing when a surface target of the GUI pass ends (the room
// drawing's Room_BeginGUIDraw, Engine_Wire); null: the viewport and view
// over the whole window. The reset keeps it.
void GR_Surface_SetGUIBegin(void (*begin)());

// ---- The table ----

// A new surface (id < 0) or a new texture for the existing surface id; the
// id, or -1 when an explicit id names no surface.
int GR_Surface_Create(int width, int height, int id = -1);
Surface* GR_Surface_Get(int id);
bool GR_Surface_Exists(int id);
// Frees the surface (the application surface only with force); a surface
// that is a target closes one level first.
void GR_Surface_Free(int id, bool force);
// Re-creates the surface at the new size under the same id; false when it
// does not exist.
bool GR_Surface_Resize(int id, int width, int height);
// Frees every surface (display reset); the application surface id becomes
// kNoApplicationSurface and ids continue.
void GR_Surface_FreeAll();
// The pending size for the application surface id; else the surface's size;
// -1 for an id that names no surface.
int GR_Surface_GetWidth(int id);
int GR_Surface_GetHeight(int id);
// The surface's texture id; -1 for an id that names no surface.
int GR_Surface_GetTexture(int id);

// ---- Targets ----

// Makes the surface the target of slot 0..3; true when it is. Slot 0 opens a
// level; a full stack, an unknown surface or a refused attach give false.
bool GR_Surface_SetTarget(int slot, int id);
// Closes one level: the target, viewport and view below come back (during
// the GUI pass, the reset that returns to the screen sets up GUI drawing
// instead). False when no level is open.
bool GR_Surface_ResetTarget();
// Levels open (the room drawing checks that none is left after its views).
int GR_Surface_StackDepth();
// While a surface is the target of slot 0: its size and the allocated size
// of its texture (true); false while the screen is.
bool GR_Surface_GetTargetSizes(int* surfaceW, int* surfaceH, int* textureW, int* textureH);

// ---- Clearing ----

// Clears colour, depth and stencil of the current target with the colour
// word (alpha included). A surface target whose texture is larger than the
// surface, with the viewport over the whole surface, clears one row and
// column of the texture beyond it too.
void GR_Clear(u32 colour);
// GR_Clear with the colour and alpha 0..1.
void GR_ClearAlpha(u32 colour, float alpha);

// ---- Drawing ----
// Colours are colour words (red in the low byte), alpha 0..1, angles in
// degrees. Nothing is drawn for an id that names no surface.

void GR_Surface_Draw(int id, float x, float y);
void GR_Surface_DrawExt(int id, u32 colour, float x, float y, float xScale, float yScale, float angle, float alpha);
// Nothing when width or height is 0 or less.
void GR_Surface_DrawStretched(int id, u32 colour, float x, float y, float width, float height, float alpha);
// False for an id that names no surface (the caller reports it).
bool GR_Surface_DrawPart(int id, u32 colour, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float alpha);
// Corner colours top-left, top-right, bottom-right, bottom-left.
void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xScale,
                            float yScale, float angle, const u32 colours[4], float alpha);
void GR_Surface_DrawTiled(int id, bool tileAcross, bool tileDown, u32 colour, float x, float y, float xScale,
                          float yScale, float regionLeft, float regionTop, float regionWidth, float regionHeight,
                          float alpha);

// ---- Copy into a bitmap ----

// A new 32-bit bitmap of the surface's area (rows top first), or null when
// it cannot be read (sprites and backgrounds made from surfaces).
IBitmap* GR_Surface_ToIBitmap(int id, int x, int y, int width, int height);

// ---- The application surface ----

int GR_GetApplicationSurface();
void GR_SetApplicationSurface(int id);
// surface_resize of the application surface: remembered until the room
// drawing applies it.
void GR_AppSurface_RequestResize(int width, int height);
// Applies a pending request: clears it, resizes the application surface and
// makes the size its pending size. False when none was pending.
bool GR_AppSurface_ApplyResize();
