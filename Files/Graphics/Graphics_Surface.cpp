// The surface table, drawing targets with the surface-state stack, surface
// drawing and the application surface's record.
#include "Graphics/Graphics_Surface.h"

#include <algorithm>
#include <cstring>

#include "Base/MemoryManager.h"

#include "Base/MathHelpers.h"
#include "Buffer/Buffer_Surface.h"
#include "Code/ErrorReport.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_D3D.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/TBitmap.h"

// The one table of surfaces by id, the next id to try, the target slots, the saved-state stack
// with its depth, and the application surface's record.
SurfaceState g_Surfaces;

namespace {

// Surface draw calls take degrees, while the texture draws they forward to take radians.
constexpr float kDegToRad = 0.017453292f;

void ClearSlots()
{
    for (int& slot : g_Surfaces.slots) slot = kNoSurface;
}

bool InAnySlot(int id)
{
    for (int slot : g_Surfaces.slots)
        if (slot == id) return true;
    return false;
}

// Null for a missing surface; otherwise whatever the texture table gives for the surface's texture
// id.
GLTexture* TextureObject(const Surface* s)
{
    return s != nullptr ? GR_Texture_GetHandle(s->texture) : nullptr;
}

// There is no depth check here, so callers check depth against kSurfaceStackEntries first. The
// view is saved as truncated integers, so a view x of 10.7 comes back as 10. The slots are saved
// so a reset restores the extra outputs.
void PushState()
{
    SurfaceState& st = g_Surfaces;
    SurfaceStateEntry& e = st.stack[st.depth++];
    // The rectangle GL has: the last one set through either viewport setter.
    std::memcpy(e.viewport, g_GraphicsDevice.glViewport, sizeof e.viewport);
    e.view[0] = Math_TruncToInt32(g_View.x);
    e.view[1] = Math_TruncToInt32(g_View.y);
    e.view[2] = Math_TruncToInt32(g_View.w);
    e.view[3] = Math_TruncToInt32(g_View.h);
    e.angle = g_View.angle;
    e.ortho = g_D3D.projectionOrtho ? 1 : 0;
    std::memcpy(e.slots, st.slots, sizeof e.slots);
}

// GUI drawing while the room drawing has not installed its own
// (GR_Surface_SetGUIBegin): the whole window.
void WindowDrawing()
{
    int w = g_GraphicsDevice.windowWidth, h = g_GraphicsDevice.windowHeight;
    GR_SetViewport(0, 0, w, h);
    GR_SetView(0.0f, 0.0f, (float)w, (float)h, 0.0f);
}

// Callers remove the record from the table, or clear the table, after this call.
void ReleaseRecord(Surface* s)
{
    GR_Texture_Free(s->texture);
    delete s;
}

// What the buffers use: the whole surface's pixels, rows top first.
u8* BufferReadPixels(int id, int width, int height)
{
    return GR_Surface_ReadPixels(TextureObject(GR_Surface_Get(id)), 0, 0, width, height);
}

void BufferWritePixels(int id, const u8* pixels)
{
    GR_Surface_WritePixels(TextureObject(GR_Surface_Get(id)), pixels);
}

// The buffer callbacks read sizes through the getters, so the application surface reports its
// pending size.
const BufferSurfaceAccess kBufferAccess = {GR_Surface_Exists, GR_Surface_GetWidth, GR_Surface_GetHeight,
                                           BufferReadPixels, BufferWritePixels};

// Stays null until GR_Surface_SetGUIBegin is called, and ResetTarget falls back to WindowDrawing
// while it is null.
void (*s_beginGUIDraw)() = nullptr;

}  // namespace

void GR_Surface_Reset()
{
    SurfaceState& st = g_Surfaces;
    // The levels still open leave the render-target stack in step.
    for (; st.depth > 0; --st.depth) RestoreRenderTarget();
    // Each remaining record is released, ids restart at 0, the slots are emptied, the stack is
    // zeroed and the application record goes back to its defaults.
    st.table.ForEach([](int, Surface* s) { ReleaseRecord(s); });
    st.table.Clear();
    st.nextId = 0;
    ClearSlots();
    std::memset(st.stack, 0, sizeof st.stack);
    st.app = AppSurfaceRecord{};
}

const BufferSurfaceAccess* GR_Surface_BufferAccess()
{
    return &kBufferAccess;
}

void GR_Surface_SetGUIBegin(void (*begin)())
{
    s_beginGUIDraw = begin;
}

// ---- The table ----

int GR_Surface_Create(int width, int height, int id)
{
    SurfaceState& st = g_Surfaces;
    Surface* s;
    // A negative id asks for a fresh one. Ids from nextId are skipped while taken: with nextId 3
    // and ids 3 and 4 in use the new id is 5, and nextId becomes 6.
    if (id < 0) {
        int candidate = st.nextId;
        while (st.table.Find(candidate) != nullptr) ++candidate;
        s = new Surface{candidate, -1, 0, 0};
        if (!st.table.Insert(candidate, s)) {
            delete s;
            return -1;
        }
        st.nextId = candidate + 1;
    } else {
        // An existing id only gets a new texture and size. Resize frees the old texture before it
        // makes this call.
        s = st.table.Find(id);
        if (s == nullptr) return -1;
    }
    s->texture = GR_Texture_Create(width, height, true);
    s->width = width;
    s->height = height;
    // The application surface's reported size follows each re-creation.
    if (s->id == st.app.id) {
        st.app.pendingWidth = width;
        st.app.pendingHeight = height;
    }
    return s->id;
}

Surface* GR_Surface_Get(int id)
{
    return g_Surfaces.table.Find(id);
}

bool GR_Surface_Exists(int id)
{
    return g_Surfaces.table.Find(id) != nullptr;
}

void GR_Surface_Free(int id, bool force)
{
    SurfaceState& st = g_Surfaces;
    // The application surface is freed only when force is set.
    if (id == st.app.id && !force) return;
    // Flushing first draws any queued work before its texture goes away.
    Graphics::Flush();
    Surface* s = st.table.Find(id);
    if (s == nullptr) return;
    // A bound surface makes one ResetTarget call before it is freed.
    if (InAnySlot(id)) GR_Surface_ResetTarget();
    st.table.Remove(id);
    ReleaseRecord(s);
}

bool GR_Surface_Resize(int id, int width, int height)
{
    SurfaceState& st = g_Surfaces;
    Graphics::Flush();
    Surface* s = st.table.Find(id);
    if (s == nullptr) return false;
    if (InAnySlot(id)) GR_Surface_ResetTarget();
    GR_Texture_Free(s->texture);
    // The texture id is dropped and the height zeroed, and the application surface reports 1 x 1,
    // until Create gives them new values.
    s->texture = -1;
    s->height = 0;
    if (id == st.app.id) {
        st.app.pendingWidth = 1;
        st.app.pendingHeight = 1;
    }
    // Create returns the record's own id for an existing record, so the result is true whenever
    // the surface exists.
    return GR_Surface_Create(width, height, id) == id;
}

void GR_Surface_FreeAll()
{
    SurfaceState& st = g_Surfaces;
    st.table.ForEach([](int id, Surface* s) {
        // Records are released inside the walk and the table is cleared only afterwards. Ids,
        // depth and nextId are left as they are.
        if (InAnySlot(id)) GR_Surface_ResetTarget();
        ReleaseRecord(s);
    });
    st.table.Clear();
    st.app.id = kNoApplicationSurface;
}

int GR_Surface_GetWidth(int id)
{
    // The application surface answers with its pending size instead of its record's size.
    if (id == g_Surfaces.app.id) return g_Surfaces.app.pendingWidth;
    const Surface* s = GR_Surface_Get(id);
    return s != nullptr ? s->width : -1;
}

int GR_Surface_GetHeight(int id)
{
    if (id == g_Surfaces.app.id) return g_Surfaces.app.pendingHeight;
    const Surface* s = GR_Surface_Get(id);
    return s != nullptr ? s->height : -1;
}

int GR_Surface_GetTexture(int id)
{
    const Surface* s = GR_Surface_Get(id);
    return s != nullptr ? s->texture : -1;
}

// ---- Targets ----

bool GR_Surface_SetTarget(int slot, int id)
{
    SurfaceState& st = g_Surfaces;
    // Unknown slots and an uninitialised device fail before anything is flushed.
    if (slot < 0 || slot >= kSurfaceSlots || !g_GraphicsDevice.initialised) return false;
    Graphics::Flush();
    const Surface* s = GR_Surface_Get(id);
    if (s == nullptr) return false;
    // A surface already in the slot returns true without pushing a level.
    if (st.slots[slot] == id) return true;
    GLTexture* texture = TextureObject(s);
    if (texture == nullptr) return false;
    if (st.depth >= kSurfaceStackEntries) return false;
    // Other slots push no level and save no state, so only slot 0 changes the depth.
    if (slot != 0) {
        // Extra colour outputs: the slot names the surface only when the
        // render-target layer attached it.
        if (!SetRenderTarget(slot, texture)) return false;
        st.slots[slot] = id;
        return true;
    }
    // The render-target stack level is pushed before the surface state, so a failed bind undoes
    // both.
    if (!pushRenderBufferStack()) {
        ShowError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
                  false);
        return false;
    }
    PushState();
    if (!SetRenderTarget(0, texture)) {
        // Nothing was bound: the level is closed again.
        RestoreRenderTarget();
        st.depth--;
        return false;
    }
    // The new target gets a viewport and view covering the whole surface, with angle 0.
    GR_SetViewport(0, 0, s->width, s->height);
    GR_SetView(0.0f, 0.0f, (float)s->width, (float)s->height, 0.0f);
    st.slots[0] = id;
    GR_MarkViewBoundsDirty();
    return true;
}

bool GR_Surface_ResetTarget()
{
    SurfaceState& st = g_Surfaces;
    if (!g_GraphicsDevice.initialised) return false;
    Graphics::Flush();
    // A failed restore returns false with the depth unchanged. At depth 0, slot 0 is emptied and
    // the call reports false.
    if (!RestoreRenderTarget()) return false;
    if (st.depth == 0) {
        st.slots[0] = kNoSurface;
        return false;
    }
    const SurfaceStateEntry& e = st.stack[--st.depth];
    std::memcpy(st.slots, e.slots, sizeof st.slots);
    // Returning to the window during the GUI pass installs the GUI drawing instead of the saved
    // viewport and view. The projection is restored in both cases.
    if (g_Window.gui.inGUIPass && st.depth == 0) {
        if (s_beginGUIDraw != nullptr) s_beginGUIDraw();
        else WindowDrawing();
    } else {
        GR_SetViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
        GR_SetView((float)e.view[0], (float)e.view[1], (float)e.view[2], (float)e.view[3], e.angle);
    }
    GR_SetProjectionOrtho(e.ortho != 0);
    GR_MarkViewBoundsDirty();
    return true;
}

int GR_Surface_StackDepth()
{
    return g_Surfaces.depth;
}

bool GR_Surface_GetTargetSizes(int* surfaceW, int* surfaceH, int* textureW, int* textureH)
{
    // Uses the surface in slot 0. The outputs are left untouched when no surface is bound or it
    // has no texture.
    const Surface* s = GR_Surface_Get(g_Surfaces.slots[0]);
    const GLTexture* t = TextureObject(s);
    if (t == nullptr) return false;
    *surfaceW = s->width;
    *surfaceH = s->height;
    *textureW = t->Width();
    *textureH = t->Height();
    return true;
}

// ---- Clearing ----

void GR_Clear(u32 colour)
{
    // A surface whose texture is larger than the surface clears one row and
    // column of the texture beyond it too.
    int surfaceW, surfaceH, textureW, textureH;
    const int* vp = g_GraphicsDevice.viewport;
    // Widening applies only when a surface is bound, the viewport covers exactly that surface from
    // 0, 0, and the texture size differs. A 100 x 50 surface on a 128 x 64 texture clears 101 x
    // 51, then the viewport goes back to 100 x 50.
    bool widen = GR_Surface_GetTargetSizes(&surfaceW, &surfaceH, &textureW, &textureH) && vp[0] == 0 &&
                 vp[1] == 0 && vp[2] == surfaceW && vp[3] == surfaceH &&
                 (textureW != surfaceW || textureH != surfaceH);
    if (!widen) {
        GR_D3D_Clear(colour, 0, 7, 1.0f);
        return;
    }
    GR_SetViewport(0, 0, std::min(surfaceW + 1, textureW), std::min(surfaceH + 1, textureH));
    GR_D3D_Clear(colour, 0, 7, 1.0f);
    GR_SetViewport(0, 0, surfaceW, surfaceH);
}

void GR_ClearAlpha(u32 colour, float alpha)
{
    // The RGB is kept and the alpha byte comes from GR_AlphaToByte.
    GR_Clear((colour & 0xFFFFFF) | GR_AlphaToByte(alpha) << 24);
}

// ---- Drawing ----

void GR_Surface_Draw(int id, float x, float y)
{
    if (const Surface* s = GR_Surface_Get(id)) GR_Texture_Draw(s->texture, x, y);
}

void GR_Surface_DrawExt(int id, u32 colour, float x, float y, float xScale, float yScale, float angle, float alpha)
{
    if (const Surface* s = GR_Surface_Get(id))
        GR_Texture_DrawExt(s->texture, colour, 0.0f, 0.0f, x, y, xScale, yScale, angle * kDegToRad, alpha);
}

void GR_Surface_DrawStretched(int id, u32 colour, float x, float y, float width, float height, float alpha)
{
    const Surface* s = GR_Surface_Get(id);
    // The scale is the target size over the surface size, so a 64-wide surface drawn 128 wide gets
    // 2. Non-positive sizes, or an empty surface, draw nothing.
    if (s == nullptr || width <= 0.0f || height <= 0.0f || s->width < 1 || s->height < 1) return;
    GR_Texture_DrawExt(s->texture, colour, 0.0f, 0.0f, x, y, width / (float)s->width, height / (float)s->height, 0.0f,
                       alpha);
}

bool GR_Surface_DrawPart(int id, u32 colour, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float alpha)
{
    const Surface* s = GR_Surface_Get(id);
    // Fails only when the surface does not exist.
    if (s == nullptr) return false;
    GR_Texture_DrawPart(s->texture, colour, left, top, width, height, x, y, xScale, yScale, 0.0f, alpha);
    return true;
}

void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xScale,
                            float yScale, float angle, const u32 colours[4], float alpha)
{
    if (const Surface* s = GR_Surface_Get(id))
        GR_Texture_DrawGeneral(s->texture, colours, left, top, width, height, x, y, xScale, yScale, angle * kDegToRad,
                               alpha);
}

void GR_Surface_DrawTiled(int id, bool tileAcross, bool tileDown, u32 colour, float x, float y, float xScale,
                          float yScale, float regionLeft, float regionTop, float regionWidth, float regionHeight,
                          float alpha)
{
    if (const Surface* s = GR_Surface_Get(id))
        GR_Texture_DrawTiled(s->texture, tileAcross, tileDown, colour, 0.0f, 0.0f, x, y, xScale, yScale, regionLeft,
                             regionTop, regionWidth, regionHeight, alpha);
}

// ---- Copy into a bitmap ----

IBitmap* GR_Surface_ToIBitmap(int id, int x, int y, int width, int height)
{
    if (!g_GraphicsDevice.initialised) return nullptr;
    GLTexture* texture = TextureObject(GR_Surface_Get(id));
    if (texture == nullptr) return nullptr;
    // Flushing makes queued drawing appear in the pixels that are read.
    Graphics::Flush();
    u8* pixels = GR_Surface_ReadPixels(texture, x, y, width, height);
    if (pixels == nullptr) return nullptr;
    auto* bitmap = new TBitmap();
    bitmap->SetFormat(BF_32);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    int stride = 0;
    u8* rows = bitmap->Lock(0, nullptr, &stride);
    size_t rowBytes = (size_t)width * 4;
    // Rows are copied one by one at the bitmap's stride. When Lock gives no rows the bitmap is
    // still returned, and the caller owns it.
    for (int r = 0; rows != nullptr && r < height; ++r)
        std::memcpy(rows + (size_t)r * stride, pixels + (size_t)r * rowBytes, rowBytes);
    bitmap->Unlock();
    MEM_FREE(pixels);
    return bitmap;
}

// ---- The application surface ----

int GR_GetApplicationSurface()
{
    return g_Surfaces.app.id;
}

void GR_SetApplicationSurface(int id)
{
    // Only the id is recorded; the pending sizes are left as they are.
    g_Surfaces.app.id = id;
}

void GR_AppSurface_RequestResize(int width, int height)
{
    AppSurfaceRecord& a = g_Surfaces.app;
    // A later request replaces an earlier one until ApplyResize runs.
    a.resizeRequested = true;
    a.requestWidth = width;
    a.requestHeight = height;
}

bool GR_AppSurface_ApplyResize()
{
    AppSurfaceRecord& a = g_Surfaces.app;
    if (!a.resizeRequested) return false;
    // The flag is cleared first, so each request is applied once. The pending size is set to the
    // request even when the id names no surface.
    a.resizeRequested = false;
    GR_Surface_Resize(a.id, a.requestWidth, a.requestHeight);
    a.pendingWidth = a.requestWidth;
    a.pendingHeight = a.requestHeight;
    return true;
}
