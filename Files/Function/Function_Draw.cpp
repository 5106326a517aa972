// The drawing built-ins of the graphics group: the draw colour and alpha,
// colour arithmetic, blend and alpha-test state, clearing, pixel reading,
// shapes, path drawing and the user primitive. Each reads its arguments and
// calls one operation of the shape layer, the render states or the window.
#include "Function/Function_Draw.h"

#include "Code/ErrorReport.h"
#include "Function/Function_GraphicsArgs.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Path/Path_Main.h"
#include "Run/Run_State.h"

namespace {

// ---- Colour and state ----

GRAPHICS_BUILTIN(F_DrawSetColour)
{
    GraphicsArgs a{args, argc};
    // The colour is read through T64 and cut to its low 32 bits as u32.
    GR_SetDrawColour((u32)a.T64(0));
}

GRAPHICS_BUILTIN(F_DrawSetAlpha)
{
    GraphicsArgs a{args, argc};
    GR_SetDrawAlpha(a.F(0));
}

GRAPHICS_BUILTIN(F_DrawGetColour)
{
    // Only the low 24 bits are returned, so the stored top byte never reaches the script.
    Value_SetReal(result, GR_GetDrawColour() & 0xFFFFFF);
}

GRAPHICS_BUILTIN(F_DrawGetAlpha)
{
    // The alpha is held as 0..255 and scaled back: 255 gives 1.0 and 128 about 0.502.
    Value_SetReal(result, (double)((float)g_DrawState.alpha / 255.0f));
}

// Channels are not clamped: 256 red spills into green.
GRAPHICS_BUILTIN(F_MakeColourRGB)
{
    GraphicsArgs a{args, argc};
    // In 64-bit words, which wrap: any channel's bits past 32 are dropped.
    u64 word = (u64)a.T64(0) + ((u64)a.T64(1) << 8) + ((u64)a.T64(2) << 16);
    // Casting through s32 turns words with bit 31 set negative: blue 32768 shifts to 0x80000000
    // and gives -2147483648, while 255, 255, 255 gives 16777215.
    Value_SetReal(result, (s32)(u32)word);
}

// Hue, saturation and value, each taken as a byte.
GRAPHICS_BUILTIN(F_MakeColourHSV)
{
    GraphicsArgs a{args, argc};
    // Masking wraps instead of clamping: a hue of 300 goes in as 44, and 256 as 0.
    Value_SetReal(result, Colour_FromHSV(a.Rd(0) & 0xFF, a.Rd(1) & 0xFF, a.Rd(2) & 0xFF));
}

// The remainder keeps the colour's sign.
GRAPHICS_BUILTIN(F_ColourGetRed)
{
    GraphicsArgs a{args, argc};
    // Example: 0x123456 (1193046) gives red 0x56 = 86, while -1 gives -1 because the C++ remainder
    // follows the dividend.
    Value_SetReal(result, (double)(a.Rd64(0) % 256));
}

GRAPHICS_BUILTIN(F_ColourGetGreen)
{
    GraphicsArgs a{args, argc};
    // Dividing drops the low byte first: 0x123456 / 256 = 0x1234, and % 256 leaves 0x34 = 52.
    Value_SetReal(result, (double)(a.Rd64(0) / 256 % 256));
}

GRAPHICS_BUILTIN(F_ColourGetBlue)
{
    GraphicsArgs a{args, argc};
    // 0x123456 / 65536 = 0x12 = 18; the remainder drops anything above that byte.
    Value_SetReal(result, (double)(a.Rd64(0) / 65536 % 256));
}

// Byte `part` of the colour's packed hue, saturation and value.
void ColourHSVPart(VMValue* result, const GraphicsArgs& a, int part)
{
    // part 0, 1 and 2 shift by 0, 8 and 16 bits, picking hue, saturation and value for the three
    // getters.
    Value_SetReal(result, (Colour_ToHSV((u32)a.Rd64(0)) >> (8 * part)) & 0xFF);
}

GRAPHICS_BUILTIN(F_ColourGetHue)
{
    ColourHSVPart(result, GraphicsArgs{args, argc}, 0);
}

GRAPHICS_BUILTIN(F_ColourGetSaturation)
{
    ColourHSVPart(result, GraphicsArgs{args, argc}, 1);
}

GRAPHICS_BUILTIN(F_ColourGetValue)
{
    ColourHSVPart(result, GraphicsArgs{args, argc}, 2);
}

GRAPHICS_BUILTIN(F_MergeColour)
{
    GraphicsArgs a{args, argc};
    // The float at index 2 is the merge amount; the health bar builds its middle colour with the
    // same call at 0.5.
    Value_SetReal(result, Colour_Merge(a.Colour(0), a.Colour(1), a.F(2)));
}

GRAPHICS_BUILTIN(F_DrawSetBlendMode)
{
    GraphicsArgs a{args, argc};
    GR_SetBlendMode(a.R(0));
}

GRAPHICS_BUILTIN(F_DrawSetBlendModeExt)
{
    GraphicsArgs a{args, argc};
    GR_SetBlendModeExt((u32)a.R(0), (u32)a.R(1));
}

GRAPHICS_BUILTIN(F_DrawSetColourWriteEnable)
{
    GraphicsArgs a{args, argc};
    // Only the first flag is turned into 1u or 0u here; the other three are passed as Bx returns
    // them.
    GR_SetColourWriteEnable(a.Bx(0) ? 1u : 0u, a.Bx(1), a.Bx(2), a.Bx(3));
}

GRAPHICS_BUILTIN(F_DrawSetAlphaTest)
{
    GraphicsArgs a{args, argc};
    // Any true Bx value becomes 1u, so the state gets only 0 or 1.
    GR_SetAlphaTest(a.Bx(0) ? 1u : 0u);
}

GRAPHICS_BUILTIN(F_DrawGetAlphaTest)
{
    Value_SetReal(result, GR_GetAlphaTest() ? 1.0 : 0.0);
}

GRAPHICS_BUILTIN(F_DrawSetAlphaTestRef)
{
    GraphicsArgs a{args, argc};
    GR_SetAlphaTestRef((u32)a.Rd(0));
}

GRAPHICS_BUILTIN(F_DrawGetAlphaTestRef)
{
    Value_SetReal(result, GR_GetAlphaTestRef());
}

GRAPHICS_BUILTIN(F_DrawClear)
{
    GraphicsArgs a{args, argc};
    // OR-ing in 0xFF000000 forces the top byte to 0xFF for draw_clear; draw_clear_alpha passes its
    // alpha separately.
    GR_Clear(a.Colour(0) | 0xFF000000u);
}

GRAPHICS_BUILTIN(F_DrawClearAlpha)
{
    GraphicsArgs a{args, argc};
    GR_ClearAlpha(a.Colour(0), a.F(1));
}

// The pixel at a room point of the view being drawn.
u32 PixelAt(const GraphicsArgs& a)
{
    int x, y;
    // Room coordinates are mapped through g_Run.viewCurrent into whole screen ints, so the same
    // room point reads a different pixel in each view.
    GR_Window_RoomToScreen(g_Run.viewCurrent, &x, &y, a.F(0), a.F(1));
    return GR_GetPixel(x, y);
}

GRAPHICS_BUILTIN(F_DrawGetPixel)
{
    // draw_getpixel drops the top byte; draw_getpixel_ext returns all 32 bits.
    Value_SetReal(result, PixelAt(GraphicsArgs{args, argc}) & 0xFFFFFF);
}

GRAPHICS_BUILTIN(F_DrawGetPixelExt)
{
    Value_SetReal(result, PixelAt(GraphicsArgs{args, argc}));
}

// ---- Shapes ----

GRAPHICS_BUILTIN(F_DrawPoint)
{
    GraphicsArgs a{args, argc};
    GR_Draw_Point(a.F(0), a.F(1));
}

GRAPHICS_BUILTIN(F_DrawPointColour)
{
    GraphicsArgs a{args, argc};
    // The colour at index 2 is passed ahead of the floats at 0 and 1.
    GR_Draw_PointColour((u32)a.T64(2), a.F(0), a.F(1));
}

GRAPHICS_BUILTIN(F_DrawLine)
{
    GraphicsArgs a{args, argc};
    GR_Draw_Line(a.F(0), a.F(1), a.F(2), a.F(3));
}

GRAPHICS_BUILTIN(F_DrawLineWidth)
{
    GraphicsArgs a{args, argc};
    GR_Draw_LineWidth(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}

GRAPHICS_BUILTIN(F_DrawLineColour)
{
    GraphicsArgs a{args, argc};
    // The colours at indices 4 and 5 lead the call; each *_colour body below likewise moves its
    // trailing script colours to the front.
    GR_Draw_LineColour(a.Colour(4), a.Colour(5), a.F(0), a.F(1), a.F(2), a.F(3));
}

GRAPHICS_BUILTIN(F_DrawLineWidthColour)
{
    GraphicsArgs a{args, argc};
    GR_Draw_LineWidthColour(a.Colour(5), a.Colour(6), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}

GRAPHICS_BUILTIN(F_DrawRectangle)
{
    GraphicsArgs a{args, argc};
    // The boolean at index 4 goes first; each shape call below that takes a boolean takes it ahead
    // of the coordinates.
    GR_Draw_Rectangle(a.B(4), a.F(0), a.F(1), a.F(2), a.F(3));
}

GRAPHICS_BUILTIN(F_DrawRectangleColour)
{
    GraphicsArgs a{args, argc};
    GR_Draw_RectangleColour(a.Colour(4), a.Colour(5), a.Colour(6), a.Colour(7), a.B(8), a.F(0), a.F(1), a.F(2),
                            a.F(3));
}

// Used for both radii of the plain round rectangles; the _ext forms read their radii from indices
// 4 and 5.
constexpr float kRoundRectCorner = 10.0f;

GRAPHICS_BUILTIN(F_DrawRoundRect)
{
    GraphicsArgs a{args, argc};
    GR_Draw_RoundRect(a.B(4), a.F(0), a.F(1), a.F(2), a.F(3), kRoundRectCorner, kRoundRectCorner);
}

GRAPHICS_BUILTIN(F_DrawRoundRectExt)
{
    GraphicsArgs a{args, argc};
    GR_Draw_RoundRect(a.B(6), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5));
}

GRAPHICS_BUILTIN(F_DrawRoundRectColour)
{
    GraphicsArgs a{args, argc};
    GR_Draw_RoundRectColour(a.Colour(4), a.Colour(5), a.B(6), a.F(0), a.F(1), a.F(2), a.F(3), kRoundRectCorner,
                            kRoundRectCorner);
}

GRAPHICS_BUILTIN(F_DrawRoundRectColourExt)
{
    GraphicsArgs a{args, argc};
    GR_Draw_RoundRectColour(a.Colour(6), a.Colour(7), a.B(8), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5));
}

GRAPHICS_BUILTIN(F_DrawTriangle)
{
    GraphicsArgs a{args, argc};
    GR_Draw_Triangle(a.B(6), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5));
}

GRAPHICS_BUILTIN(F_DrawTriangleColour)
{
    GraphicsArgs a{args, argc};
    GR_Draw_TriangleColour(a.Colour(6), a.Colour(7), a.Colour(8), a.B(9), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4),
                           a.F(5));
}

GRAPHICS_BUILTIN(F_DrawCircle)
{
    GraphicsArgs a{args, argc};
    GR_Draw_Circle(a.B(3), a.F(0), a.F(1), a.F(2));
}

GRAPHICS_BUILTIN(F_DrawCircleColour)
{
    GraphicsArgs a{args, argc};
    GR_Draw_CircleColour(a.Colour(3), a.Colour(4), a.B(5), a.F(0), a.F(1), a.F(2));
}

GRAPHICS_BUILTIN(F_DrawEllipse)
{
    GraphicsArgs a{args, argc};
    GR_Draw_Ellipse(a.B(4), a.F(0), a.F(1), a.F(2), a.F(3));
}

GRAPHICS_BUILTIN(F_DrawEllipseColour)
{
    GraphicsArgs a{args, argc};
    GR_Draw_EllipseColour(a.Colour(4), a.Colour(5), a.B(6), a.F(0), a.F(1), a.F(2), a.F(3));
}

GRAPHICS_BUILTIN(F_DrawArrow)
{
    GraphicsArgs a{args, argc};
    GR_Draw_Arrow(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}

GRAPHICS_BUILTIN(F_DrawButton)
{
    GraphicsArgs a{args, argc};
    GR_Draw_Button(a.B(4), a.F(0), a.F(1), a.F(2), a.F(3));
}

// The bar's colour runs from min through the halfway colour to max.
GRAPHICS_BUILTIN(F_DrawHealthBar)
{
    GraphicsArgs a{args, argc};
    u32 minColour = a.Colour(6), maxColour = a.Colour(7);
    // The third colour is the halfway merge of the min and max colours, made on each call; the
    // floats at 0..4 go last.
    GR_Draw_HealthBar(a.Colour(5), minColour, Colour_Merge(minColour, maxColour, 0.5f), maxColour, a.R(8), a.B(9),
                      a.B(10), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}

GRAPHICS_BUILTIN(F_DrawPath)
{
    GraphicsArgs a{args, argc};
    // A missing path reports with false and draws nothing.
    int path = a.Rd(0);
    if (!Path_Exists(path)) {
        ReportRuntimeError("Trying to drawn non-existing path.", false);
        return;
    }
    // At 0.5 or more the offsets are 0, 0; below that the floats at indices 1 and 2 are the
    // offsets.
    bool absolute = a.F(3) >= 0.5f;
    Path_Draw(path, absolute, absolute ? 0.0f : a.F(1), absolute ? 0.0f : a.F(2));
}

GRAPHICS_BUILTIN(F_DrawSetCirclePrecision)
{
    GraphicsArgs a{args, argc};
    GR_SetCirclePrecision(a.R(0));
}

// ---- The user primitive ----

GRAPHICS_BUILTIN(F_DrawPrimitiveBegin)
{
    GraphicsArgs a{args, argc};
    GR_Primitive_Begin(a.R(0), nullptr);
}

// The texture is a texture id or a page entry, whose rectangle on its page
// texture coordinates 0..1 then cover. Anything else begins the primitive
// without a texture and is a fatal error.
GRAPHICS_BUILTIN(F_DrawPrimitiveBeginTexture)
{
    GraphicsArgs a{args, argc};
    // With one argument the value is kNoTexture, which begins untextured with no error.
    s64 value = argc > 1 ? Arg_GetInt64(args, 1) : kNoTexture;
    int kind = a.Rd(0);
    TextureRef ref = GR_TextureValue_Resolve(value);
    if (ref.entry != nullptr) {
        GLTexture* texture = GR_Texture_GetHandle(ref.entry->texture);
        if (texture != nullptr) {
            float w = (float)texture->Width(), h = (float)texture->Height();
            const TexturePageEntry& e = *ref.entry;
            // Page coordinates are divided by the texture size: an entry at (64, 0) cropped 32 by
            // 32 on a 256 by 256 texture gives 0.25, 0, 0.125, 0.125.
            GR_Primitive_Begin(kind, texture, (float)e.x / w, (float)e.y / h, (float)e.cropWidth / w,
                               (float)e.cropHeight / h);
            return;
        }
    } else if (ref.id >= 0) {
        GR_Primitive_Begin(kind, GR_Texture_GetHandle(ref.id));
        return;
    }
    // An entry whose texture has no handle also ends up here and begins untextured with no error,
    // because ref.entry is set.
    GR_Primitive_Begin(kind, nullptr);
    if (ref.entry == nullptr && value != kNoTexture) ReportRuntimeError("Illegal texture supplied.", true);
}

GRAPHICS_BUILTIN(F_DrawPrimitiveEnd)
{
    GR_Primitive_End();
}

GRAPHICS_BUILTIN(F_DrawVertex)
{
    GraphicsArgs a{args, argc};
    GR_Primitive_Vertex(a.F(0), a.F(1));
}

GRAPHICS_BUILTIN(F_DrawVertexColour)
{
    GraphicsArgs a{args, argc};
    // The colour at index 2 leads; the float at index 3 goes last.
    GR_Primitive_VertexColour(a.Colour(2), a.F(0), a.F(1), a.F(3));
}

GRAPHICS_BUILTIN(F_DrawVertexTexture)
{
    GraphicsArgs a{args, argc};
    GR_Primitive_VertexTexture(a.F(0), a.F(1), a.F(2), a.F(3));
}

GRAPHICS_BUILTIN(F_DrawVertexTextureColour)
{
    GraphicsArgs a{args, argc};
    // The colour at index 4 leads; the float at index 5 goes last.
    GR_Primitive_VertexTextureColour(a.Colour(4), a.F(0), a.F(1), a.F(2), a.F(3), a.F(5));
}

// Registers a built-in under its "colour" and "color" names.
void RegisterBoth(const char* colourName, const char* colorName, BuiltinFunction fn, int argc)
{
    // Both names point at one body, so the two spellings cannot behave differently.
    Builtin_Register(colourName, fn, argc);
    Builtin_Register(colorName, fn, argc);
}

}  // namespace

void InitDrawFunctions()
{
    // The numbers are the registered argument counts.
    Builtin_Register("draw_getpixel", F_DrawGetPixel, 2);
    Builtin_Register("draw_getpixel_ext", F_DrawGetPixelExt, 2);
    RegisterBoth("draw_set_colour", "draw_set_color", F_DrawSetColour, 1);
    Builtin_Register("draw_set_alpha", F_DrawSetAlpha, 1);
    RegisterBoth("draw_get_colour", "draw_get_color", F_DrawGetColour, 0);
    Builtin_Register("draw_get_alpha", F_DrawGetAlpha, 0);
    // make_colour and make_colour_rgb, in both spellings, are four names for one body.
    RegisterBoth("make_colour", "make_color", F_MakeColourRGB, 3);
    RegisterBoth("make_colour_rgb", "make_color_rgb", F_MakeColourRGB, 3);
    RegisterBoth("make_colour_hsv", "make_color_hsv", F_MakeColourHSV, 3);
    RegisterBoth("colour_get_red", "color_get_red", F_ColourGetRed, 1);
    RegisterBoth("colour_get_green", "color_get_green", F_ColourGetGreen, 1);
    RegisterBoth("colour_get_blue", "color_get_blue", F_ColourGetBlue, 1);
    RegisterBoth("colour_get_hue", "color_get_hue", F_ColourGetHue, 1);
    RegisterBoth("colour_get_saturation", "color_get_saturation", F_ColourGetSaturation, 1);
    RegisterBoth("colour_get_value", "color_get_value", F_ColourGetValue, 1);
    RegisterBoth("merge_colour", "merge_color", F_MergeColour, 3);
    Builtin_Register("draw_set_blend_mode", F_DrawSetBlendMode, 1);
    Builtin_Register("draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2);
    RegisterBoth("draw_set_colour_write_enable", "draw_set_color_write_enable", F_DrawSetColourWriteEnable, 4);
    Builtin_Register("draw_set_alpha_test", F_DrawSetAlphaTest, 1);
    Builtin_Register("draw_get_alpha_test", F_DrawGetAlphaTest, 0);
    Builtin_Register("draw_set_alpha_test_ref_value", F_DrawSetAlphaTestRef, 1);
    Builtin_Register("draw_get_alpha_test_ref_value", F_DrawGetAlphaTestRef, 0);
    Builtin_Register("draw_clear", F_DrawClear, 1);
    Builtin_Register("draw_clear_alpha", F_DrawClearAlpha, 2);

    Builtin_Register("draw_point", F_DrawPoint, 2);
    RegisterBoth("draw_point_colour", "draw_point_color", F_DrawPointColour, 3);
    Builtin_Register("draw_line", F_DrawLine, 4);
    Builtin_Register("draw_line_width", F_DrawLineWidth, 5);
    RegisterBoth("draw_line_colour", "draw_line_color", F_DrawLineColour, 6);
    RegisterBoth("draw_line_width_colour", "draw_line_width_color", F_DrawLineWidthColour, 7);
    Builtin_Register("draw_rectangle", F_DrawRectangle, 5);
    RegisterBoth("draw_rectangle_colour", "draw_rectangle_color", F_DrawRectangleColour, 9);
    Builtin_Register("draw_roundrect", F_DrawRoundRect, 5);
    Builtin_Register("draw_roundrect_ext", F_DrawRoundRectExt, 7);
    RegisterBoth("draw_roundrect_colour", "draw_roundrect_color", F_DrawRoundRectColour, 7);
    RegisterBoth("draw_roundrect_colour_ext", "draw_roundrect_color_ext", F_DrawRoundRectColourExt, 9);
    Builtin_Register("draw_triangle", F_DrawTriangle, 7);
    RegisterBoth("draw_triangle_colour", "draw_triangle_color", F_DrawTriangleColour, 10);
    Builtin_Register("draw_circle", F_DrawCircle, 4);
    RegisterBoth("draw_circle_colour", "draw_circle_color", F_DrawCircleColour, 6);
    Builtin_Register("draw_ellipse", F_DrawEllipse, 5);
    RegisterBoth("draw_ellipse_colour", "draw_ellipse_color", F_DrawEllipseColour, 7);
    Builtin_Register("draw_arrow", F_DrawArrow, 5);
    Builtin_Register("draw_button", F_DrawButton, 5);
    Builtin_Register("draw_healthbar", F_DrawHealthBar, 11);
    Builtin_Register("draw_path", F_DrawPath, 4);
    Builtin_Register("draw_set_circle_precision", F_DrawSetCirclePrecision, 1);

    Builtin_Register("draw_primitive_begin", F_DrawPrimitiveBegin, 1);
    Builtin_Register("draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2);
    Builtin_Register("draw_primitive_end", F_DrawPrimitiveEnd, 0);
    Builtin_Register("draw_vertex", F_DrawVertex, 2);
    RegisterBoth("draw_vertex_colour", "draw_vertex_color", F_DrawVertexColour, 4);
    Builtin_Register("draw_vertex_texture", F_DrawVertexTexture, 4);
    RegisterBoth("draw_vertex_texture_colour", "draw_vertex_texture_color", F_DrawVertexTextureColour, 6);
}
