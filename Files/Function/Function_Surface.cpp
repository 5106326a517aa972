// The surface built-ins of the graphics group: create, resize and free,
// queries, targets, the drawing forms, saving, pixels and copies. Each reads
// its arguments, checks the surface and calls the surface layer.
//
// Ids are rounded to the nearest integer, except where the target and part
// built-ins truncate them. A guarded built-in needs an id that names a
// surface; otherwise it reports "Trying to use non-existing surface." once
// and does nothing else.
#include "Function/Function_Surface.h"

#include "Base/MemoryManager.h"
#include "Code/ErrorReport.h"
#include "Function/Function_GraphicsArgs.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/PNG_Main.h"

namespace {

// The colour passed by the forms that take none: 0xFFFFFF, every colour channel at its maximum.
constexpr u32 kWhite = 0xFFFFFF;
// Used by Guard and by DrawPart, so both kinds of check give the same message.
constexpr const char* kNoSurfaceMessage = "Trying to use non-existing surface.";
// Shared by surface_create and surface_resize when SizeOk refuses the size.
constexpr const char* kBadDimensions = "Invalid surface dimensions";

// True when the id names a surface; otherwise the report.
bool Guard(int id)
{
    if (GR_Surface_Exists(id)) return true;
    ReportRuntimeError(kNoSurfaceMessage, false);
    return false;
}

bool SizeOk(int width, int height)
{
    // Both sides must lie in 1..kSurfaceMaxSize; 0, negatives and anything over the limit fail.
    return width > 0 && height > 0 && width <= kSurfaceMaxSize && height <= kSurfaceMaxSize;
}

void SetFlag(VMValue* result, bool on)
{
    // Booleans reach scripts as the reals 1 and 0.
    Value_SetReal(result, on ? 1.0 : 0.0);
}

// A surface's area as colour words, rows top first; null when it cannot be
// read.
u8* ReadArea(int id, int x, int y, int width, int height)
{
    // The surface id maps to a texture id and that to the GL handle the read needs; a missing
    // handle gives null before any read.
    GLTexture* texture = GR_Texture_GetHandle(GR_Surface_GetTexture(id));
    if (texture == nullptr) return nullptr;
    // The returned block belongs to the caller, which frees it with MEM_FREE, as Save and
    // PixelWord do.
    return GR_Surface_ReadPixels(texture, x, y, width, height);
}

// ---- Create, resize, free and queries ----

GRAPHICS_BUILTIN(F_SurfaceCreate)
{
    GraphicsArgs a{args, argc};
    // The sizes are rounded (Rd), so 0.4 becomes 0 and SizeOk refuses it.
    int width = a.Rd(0), height = a.Rd(1);
    if (!SizeOk(width, height)) {
        ReportRuntimeError(kBadDimensions, false);
        return;
    }
    // The new surface's id comes back as a real; a refused size leaves the result unset.
    Value_SetReal(result, GR_Surface_Create(width, height));
}

GRAPHICS_BUILTIN(F_SurfaceCreateExt)
{
    // Reports every time and returns -1 without creating anything.
    ReportRuntimeError("surface_create_ext() not supported", false);
    Value_SetReal(result, -1.0);
}

// A resize of the application surface is carried out by the room drawing at
// its next draw.
GRAPHICS_BUILTIN(F_SurfaceResize)
{
    // Unlike the other built-ins here, surface_resize checks the count and that all three
    // arguments are numbers before reading them.
    if (argc != 3) {
        ReportRuntimeError("Invalid argument count", false);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (!Arg_IsNumber(args[i])) {
            ReportRuntimeError("Invalid arguments", false);
            return;
        }
    }
    GraphicsArgs a{args, argc};
    // The id and sizes are truncated (T), not rounded: 99.9 becomes 99.
    int id = a.T(0), width = a.T(1), height = a.T(2);
    if (!SizeOk(width, height)) {
        ReportRuntimeError(kBadDimensions, false);
        return;
    }
    // The application surface is matched before the existence test, so it needs no
    // GR_Surface_Exists answer; only a request is recorded and 1 returned at once.
    if (id == GR_GetApplicationSurface()) {
        GR_AppSurface_RequestResize(width, height);
        Value_SetReal(result, 1.0);
        return;
    }
    // Other ids must exist, and the report differs from kNoSurfaceMessage.
    if (!GR_Surface_Exists(id)) {
        ReportRuntimeError("Surface does not exist", false);
        return;
    }
    // A failed resize leaves the result unset, with no report here.
    if (GR_Surface_Resize(id, width, height)) Value_SetReal(result, 1.0);
}

GRAPHICS_BUILTIN(F_SurfaceFree)
{
    GraphicsArgs a{args, argc};
    // No existence check or report happens here; false goes to GR_Surface_Free as its second
    // argument.
    GR_Surface_Free(a.Rd(0), false);
}

GRAPHICS_BUILTIN(F_SurfaceExists)
{
    GraphicsArgs a{args, argc};
    SetFlag(result, GR_Surface_Exists(a.Rd(0)));
}

GRAPHICS_BUILTIN(F_SurfaceGetWidth)
{
    GraphicsArgs a{args, argc};
    // The queries apply no Guard: an id without a surface gets whatever the surface layer answers.
    Value_SetReal(result, GR_Surface_GetWidth(a.Rd(0)));
}

GRAPHICS_BUILTIN(F_SurfaceGetHeight)
{
    GraphicsArgs a{args, argc};
    Value_SetReal(result, GR_Surface_GetHeight(a.Rd(0)));
}

GRAPHICS_BUILTIN(F_SurfaceGetTexture)
{
    GraphicsArgs a{args, argc};
    // The old result is freed first; the texture id is then stored as a 64-bit pointer-kind value,
    // not a real.
    Value_Free(result);
    result->v64 = GR_Surface_GetTexture(a.Rd(0));
    result->kind = VALUE_PTR;
}

// ---- Targets ----

GRAPHICS_BUILTIN(F_SurfaceSetTarget)
{
    GraphicsArgs a{args, argc};
    // 0 goes to GR_Surface_SetTarget as its first argument, where surface_set_target_ext passes
    // its own first argument.
    SetFlag(result, GR_Surface_SetTarget(0, a.T(0)));
}

GRAPHICS_BUILTIN(F_SurfaceSetTargetExt)
{
    GraphicsArgs a{args, argc};
    SetFlag(result, GR_Surface_SetTarget(a.T(0), a.T(1)));
}

GRAPHICS_BUILTIN(F_SurfaceResetTarget)
{
    // Success comes back as 1 or 0.
    SetFlag(result, GR_Surface_ResetTarget());
}

// ---- Drawing ----

GRAPHICS_BUILTIN(F_DrawSurface)
{
    GraphicsArgs a{args, argc};
    int id = a.Rd(0);
    if (Guard(id)) GR_Surface_Draw(id, a.F(1), a.F(2));
}

GRAPHICS_BUILTIN(F_DrawSurfaceExt)
{
    GraphicsArgs a{args, argc};
    int id = a.Rd(0);
    // The colour (argument 6) is moved ahead of the other numbers to match GR_Surface_DrawExt's
    // order; alpha is argument 7.
    if (Guard(id)) GR_Surface_DrawExt(id, (u32)a.Rd(6), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(7));
}

GRAPHICS_BUILTIN(F_DrawSurfaceStretched)
{
    GraphicsArgs a{args, argc};
    int id = a.Rd(0);
    // Uses the current draw alpha rather than an argument.
    if (Guard(id)) GR_Surface_DrawStretched(id, kWhite, a.F(1), a.F(2), a.F(3), a.F(4), GR_GetDrawAlpha());
}

GRAPHICS_BUILTIN(F_DrawSurfaceStretchedExt)
{
    GraphicsArgs a{args, argc};
    int id = a.Rd(0);
    if (Guard(id)) GR_Surface_DrawStretched(id, (u32)a.Rd(5), a.F(1), a.F(2), a.F(3), a.F(4), a.F(6));
}

// The part drawing checks the surface itself.
void DrawPart(int id, u32 colour, const GraphicsArgs& a, float xScale, float yScale, float alpha)
{
    // Arguments 1 to 6 sit at the same positions in both part forms, so one helper reads them;
    // only scale, colour and alpha differ.
    if (!GR_Surface_DrawPart(id, colour, a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), xScale, yScale, alpha))
        ReportRuntimeError(kNoSurfaceMessage, false);
}

GRAPHICS_BUILTIN(F_DrawSurfacePart)
{
    GraphicsArgs a{args, argc};
    // The part forms truncate the id (T) and skip Guard; a false from GR_Surface_DrawPart makes
    // DrawPart report instead.
    DrawPart(a.T(0), kWhite, a, 1.0f, 1.0f, GR_GetDrawAlpha());
}

GRAPHICS_BUILTIN(F_DrawSurfacePartExt)
{
    GraphicsArgs a{args, argc};
    // Scales are arguments 7 and 8, colour 9 and alpha 10.
    DrawPart(a.T(0), (u32)a.Rd(9), a, a.F(7), a.F(8), a.F(10));
}

GRAPHICS_BUILTIN(F_DrawSurfaceGeneral)
{
    GraphicsArgs a{args, argc};
    int id = a.Rd(0);
    if (!Guard(id)) return;
    // Arguments 10 to 13 go over as one array of four colours; alpha is argument 14.
    const u32 colours[4] = {(u32)a.Rd(10), (u32)a.Rd(11), (u32)a.Rd(12), (u32)a.Rd(13)};
    GR_Surface_DrawGeneral(id, a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), colours,
                           a.F(14));
}

// Tiles both ways over the current room.
void DrawTiled(int id, float x, float y, float xScale, float yScale, u32 colour, float alpha)
{
    // The tiled area runs from 0, 0 to the room size; the zero start leaves that area empty if
    // GR_GetRoomSize sets neither value.
    int roomW = 0, roomH = 0;
    GR_GetRoomSize(&roomW, &roomH);
    GR_Surface_DrawTiled(id, true, true, colour, x, y, xScale, yScale, 0.0f, 0.0f, (float)roomW, (float)roomH, alpha);
}

GRAPHICS_BUILTIN(F_DrawSurfaceTiled)
{
    GraphicsArgs a{args, argc};
    int id = a.Rd(0);
    if (Guard(id)) DrawTiled(id, a.F(1), a.F(2), 1.0f, 1.0f, kWhite, GR_GetDrawAlpha());
}

GRAPHICS_BUILTIN(F_DrawSurfaceTiledExt)
{
    GraphicsArgs a{args, argc};
    int id = a.Rd(0);
    if (Guard(id)) DrawTiled(id, a.F(1), a.F(2), a.F(3), a.F(4), (u32)a.Rd(5), a.F(6));
}

// ---- Saving ----

// Writes the surface's area as a PNG file into the save area. A name that
// is not a string counts as empty.
void Save(const VMValue* args, int argc, int x, int y, int width, int height, bool whole)
{
    GraphicsArgs a{args, argc};
    int id = a.Rd(0);
    if (!Guard(id)) return;
    // Kind() is read for the name; anything but a string with text stops before any pixel read.
    const char* name = argc > 1 && args[1].Kind() == VALUE_STRING ? args[1].str : nullptr;
    if (name == nullptr || name[0] == '\0') {
        ReportRuntimeError("Trying to save surface to empty image file name.", false);
        return;
    }
    // surface_save asks for the whole surface, so its zero sizes are replaced by the surface's
    // own; surface_save_part keeps its given area.
    if (whole) {
        width = GR_Surface_GetWidth(id);
        height = GR_Surface_GetHeight(id);
    }
    u8* pixels = ReadArea(id, x, y, width, height);
    // A failed read writes no file and reports nothing more.
    if (pixels == nullptr) return;
    write_png_file(name, pixels, width, height);
    // The block from ReadArea is freed here, once the file has been written.
    MEM_FREE(pixels);
}

GRAPHICS_BUILTIN(F_SurfaceSave)
{
    // The zero area is replaced inside Save, because whole is true.
    Save(args, argc, 0, 0, 0, 0, true);
}

GRAPHICS_BUILTIN(F_SurfaceSavePart)
{
    GraphicsArgs a{args, argc};
    // Arguments 2 to 5 give the area in ReadArea's order; the name stays argument 1.
    Save(args, argc, a.Rd(2), a.Rd(3), a.Rd(4), a.Rd(5), false);
}

// ---- Pixels and copies ----

// The pixel's bytes as one word: red in the low byte, alpha on top; 0 when
// it cannot be read.
u32 PixelWord(const GraphicsArgs& a)
{
    int id = a.Rd(0);
    if (!Guard(id)) return 0;
    u8* pixel = ReadArea(id, a.Rd(1), a.Rd(2), 1, 1);
    if (pixel == nullptr) return 0;
    // Byte 0 lands lowest: bytes 10, 20, 30, 255 give 0xFF1E140A.
    u32 word = (u32)pixel[0] | (u32)pixel[1] << 8 | (u32)pixel[2] << 16 | (u32)pixel[3] << 24;
    MEM_FREE(pixel);
    return word;
}

GRAPHICS_BUILTIN(F_SurfaceGetPixel)
{
    // The mask drops the top byte, so that example becomes 0x1E140A; the _ext form keeps it.
    Value_SetReal(result, PixelWord({args, argc}) & 0xFFFFFFu);
}

GRAPHICS_BUILTIN(F_SurfaceGetPixelExt)
{
    Value_SetReal(result, PixelWord({args, argc}));
}

void Copy(int destination, int x, int y, int source, int sx, int sy, int width, int height)
{
    // Each id goes from surface to texture id to GL handle before GR_Surface_Copy gets them.
    GR_Surface_Copy(GR_Texture_GetHandle(GR_Surface_GetTexture(destination)), x, y,
                    GR_Texture_GetHandle(GR_Surface_GetTexture(source)), sx, sy, width, height);
}

GRAPHICS_BUILTIN(F_SurfaceCopy)
{
    GraphicsArgs a{args, argc};
    int destination = a.Rd(0), source = a.Rd(3);
    // || stops at the first failure, so a bad destination reports once and the source is not
    // looked at.
    if (!Guard(destination) || !Guard(source)) return;
    // The whole source, from its origin, goes to the position in arguments 1 and 2; the source id
    // is argument 3.
    Copy(destination, a.Rd(1), a.Rd(2), source, 0, 0, GR_Surface_GetWidth(source), GR_Surface_GetHeight(source));
}

GRAPHICS_BUILTIN(F_SurfaceCopyPart)
{
    GraphicsArgs a{args, argc};
    int destination = a.Rd(0), source = a.Rd(3);
    if (!Guard(destination) || !Guard(source)) return;
    // Arguments 4 to 7 give the source area in GR_Surface_Copy's order: x, y, width, height.
    Copy(destination, a.Rd(1), a.Rd(2), source, a.Rd(4), a.Rd(5), a.Rd(6), a.Rd(7));
}

}  // namespace

void InitSurfaceFunctions()
{
    // Each count is one more than the highest argument index its handler reads
    // (draw_surface_general reads up to 14 and declares 15), apart from surface_create_ext, which
    // reads none.
    Builtin_Register("surface_create", F_SurfaceCreate, 2);
    Builtin_Register("surface_create_ext", F_SurfaceCreateExt, 3);
    Builtin_Register("surface_resize", F_SurfaceResize, 3);
    Builtin_Register("surface_free", F_SurfaceFree, 1);
    Builtin_Register("surface_exists", F_SurfaceExists, 1);
    Builtin_Register("surface_get_width", F_SurfaceGetWidth, 1);
    Builtin_Register("surface_get_height", F_SurfaceGetHeight, 1);
    Builtin_Register("surface_get_texture", F_SurfaceGetTexture, 1);
    Builtin_Register("surface_set_target", F_SurfaceSetTarget, 1);
    Builtin_Register("surface_set_target_ext", F_SurfaceSetTargetExt, 2);
    Builtin_Register("surface_reset_target", F_SurfaceResetTarget, 0);
    Builtin_Register("draw_surface", F_DrawSurface, 3);
    Builtin_Register("draw_surface_ext", F_DrawSurfaceExt, 8);
    Builtin_Register("draw_surface_stretched", F_DrawSurfaceStretched, 5);
    Builtin_Register("draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7);
    Builtin_Register("draw_surface_part", F_DrawSurfacePart, 7);
    Builtin_Register("draw_surface_part_ext", F_DrawSurfacePartExt, 11);
    Builtin_Register("draw_surface_general", F_DrawSurfaceGeneral, 15);
    Builtin_Register("draw_surface_tiled", F_DrawSurfaceTiled, 3);
    Builtin_Register("draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7);
    Builtin_Register("surface_save", F_SurfaceSave, 2);
    Builtin_Register("surface_save_part", F_SurfaceSavePart, 6);
    Builtin_Register("surface_getpixel", F_SurfaceGetPixel, 3);
    Builtin_Register("surface_getpixel_ext", F_SurfaceGetPixelExt, 3);
    Builtin_Register("surface_copy", F_SurfaceCopy, 4);
    Builtin_Register("surface_copy_part", F_SurfaceCopyPart, 8);
}
