// The 3D group's registration, and its built-ins for 3D mode and the render
// settings, primitives and shapes, the camera, lights, and the alpha-blend
// and flush switches. Each reads its arguments as numbers without a kind
// check (GraphicsArgs) unless it says otherwise and calls one operation.
// Texture arguments are texture values (Graphics_3D.h).
#include "Function/Function_D3D.h"

#include "Code/ErrorReport.h"
#include "Function/Function_GraphicsArgs.h"
#include "Graphics/Graphics_3D.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/Graphics_D3D.h"
#include "Graphics_API/CommonOpenGL/Graphics_Lights.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

namespace {

// This message is shared by the three light built-ins that take an index in argument 0.
constexpr const char* kLightIndexMessage = "Light index out of range - must be between 0 and 7 (inclusive)";

// ---- 3D mode and render settings ----

GRAPHICS_BUILTIN(F_D3DStart)
{
    // GR_Set3DMode's bool becomes the number 1 or 0 for game code; d3d_end uses the same call with
    // false.
    Value_SetReal(result, GR_Set3DMode(true) ? 1.0 : 0.0);
}

GRAPHICS_BUILTIN(F_D3DEnd)
{
    Value_SetReal(result, GR_Set3DMode(false) ? 1.0 : 0.0);
}

GRAPHICS_BUILTIN(F_D3DSetPerspective)
{
    GR_SetPerspective(GraphicsArgs{args, argc}.B(0));
}

GRAPHICS_BUILTIN(F_D3DSetHidden)
{
    GR_SetHidden(GraphicsArgs{args, argc}.B(0));
}

GRAPHICS_BUILTIN(F_D3DSetDepth)
{
    GR_SetDepth(GraphicsArgs{args, argc}.F(0));
}

GRAPHICS_BUILTIN(F_D3DSetLighting)
{
    // GR_SetLighting is given the int 1 or 0, not the bool.
    GR_SetLighting(GraphicsArgs{args, argc}.B(0) ? 1 : 0);
}

GRAPHICS_BUILTIN(F_D3DSetShading)
{
    GR_SetShading(GraphicsArgs{args, argc}.B(0));
}

GRAPHICS_BUILTIN(F_D3DSetFog)
{
    GraphicsArgs a{args, argc};
    // The on/off flag is folded to 1 or 0, the colour comes from argument 1, and arguments 2 and 3
    // go through T.
    GR_SetFog(a.B(0) ? 1 : 0, a.Colour(1), a.T(2), a.T(3));
}

GRAPHICS_BUILTIN(F_D3DSetCulling)
{
    GR_SetCulling(GraphicsArgs{args, argc}.B(0));
}

GRAPHICS_BUILTIN(F_D3DSetZWriteEnable)
{
    GR_SetZWriteEnable(GraphicsArgs{args, argc}.B(0) ? 1 : 0);
}

// ---- Primitives ----

GRAPHICS_BUILTIN(F_D3DPrimitiveBegin)
{
    // The untextured begin passes kNoTexture through the same call that the textured variant uses.
    GR_D3D_PrimitiveBegin(GraphicsArgs{args, argc}.Rd(0), kNoTexture);
}

GRAPHICS_BUILTIN(F_D3DPrimitiveBeginTexture)
{
    GR_D3D_PrimitiveBegin(GraphicsArgs{args, argc}.Rd(0), D3D_TextureArg(args, argc, 1));
}

GRAPHICS_BUILTIN(F_D3DPrimitiveEnd)
{
    GR_D3D_PrimitiveEnd();
}

GRAPHICS_BUILTIN(F_D3DVertex)
{
    GraphicsArgs a{args, argc};
    GR_D3D_Vertex(a.F(0), a.F(1), a.F(2));
}

GRAPHICS_BUILTIN(F_D3DVertexColour)
{
    GraphicsArgs a{args, argc};
    // The coloured vertex built-ins take the colour after the coordinates, here argument 3 with
    // argument 4 after it. GR receives the colour first. Each wider variant below keeps this
    // order, with the colour at 5, 6 or 8.
    GR_D3D_VertexColour(a.Colour(3), a.F(0), a.F(1), a.F(2), a.F(4));
}

GRAPHICS_BUILTIN(F_D3DVertexTexture)
{
    GraphicsArgs a{args, argc};
    GR_D3D_VertexTexture(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}

GRAPHICS_BUILTIN(F_D3DVertexTextureColour)
{
    GraphicsArgs a{args, argc};
    GR_D3D_VertexTextureColour(a.Colour(5), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(6));
}

GRAPHICS_BUILTIN(F_D3DVertexNormal)
{
    GraphicsArgs a{args, argc};
    GR_D3D_VertexNormal(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5));
}

GRAPHICS_BUILTIN(F_D3DVertexNormalColour)
{
    GraphicsArgs a{args, argc};
    GR_D3D_VertexNormalColour(a.Colour(6), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(7));
}

GRAPHICS_BUILTIN(F_D3DVertexNormalTexture)
{
    GraphicsArgs a{args, argc};
    GR_D3D_VertexNormalTexture(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7));
}

GRAPHICS_BUILTIN(F_D3DVertexNormalTextureColour)
{
    GraphicsArgs a{args, argc};
    GR_D3D_VertexNormalTextureColour(a.Colour(8), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7),
                                     a.F(9));
}

// ---- Shapes: x1, y1, z1, x2, y2, z2, texture, hrepeat, vrepeat, ... ----

GRAPHICS_BUILTIN(F_D3DDrawBlock)
{
    GraphicsArgs a{args, argc};
    // For every shape, argument 6 is the texture and is passed first. The two corners (0 to 5)
    // follow, then arguments 7 and 8.
    GR_D3D_DrawBlock(D3D_TextureArg(args, argc, 6), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(7), a.F(8));
}

GRAPHICS_BUILTIN(F_D3DDrawCylinder)
{
    GraphicsArgs a{args, argc};
    // Cylinder and cone pass arguments 9 and 10 before the corners; the ellipsoid passes only
    // argument 9.
    GR_D3D_DrawCylinder(D3D_TextureArg(args, argc, 6), a.B(9), a.Rd(10), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5),
                        a.F(7), a.F(8));
}

GRAPHICS_BUILTIN(F_D3DDrawCone)
{
    GraphicsArgs a{args, argc};
    GR_D3D_DrawCone(D3D_TextureArg(args, argc, 6), a.B(9), a.Rd(10), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5),
                    a.F(7), a.F(8));
}

GRAPHICS_BUILTIN(F_D3DDrawEllipsoid)
{
    GraphicsArgs a{args, argc};
    GR_D3D_DrawEllipsoid(D3D_TextureArg(args, argc, 6), a.Rd(9), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(7),
                         a.F(8));
}

GRAPHICS_BUILTIN(F_D3DDrawWall)
{
    GraphicsArgs a{args, argc};
    GR_D3D_DrawWall(D3D_TextureArg(args, argc, 6), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(7), a.F(8));
}

GRAPHICS_BUILTIN(F_D3DDrawFloor)
{
    GraphicsArgs a{args, argc};
    GR_D3D_DrawFloor(D3D_TextureArg(args, argc, 6), a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(7), a.F(8));
}

// ---- Camera ----

GRAPHICS_BUILTIN(F_D3DSetProjection)
{
    GraphicsArgs a{args, argc};
    // All nine arguments are passed in order; the ext form does the same with thirteen.
    GR_D3D_SetProjection(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8));
}

GRAPHICS_BUILTIN(F_D3DSetProjectionExt)
{
    GraphicsArgs a{args, argc};
    GR_D3D_SetProjectionExt(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), a.F(10),
                            a.F(11), a.F(12));
}

GRAPHICS_BUILTIN(F_D3DSetProjectionOrtho)
{
    GraphicsArgs a{args, argc};
    GR_D3D_SetProjectionOrtho(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}

GRAPHICS_BUILTIN(F_D3DSetProjectionPerspective)
{
    GraphicsArgs a{args, argc};
    GR_D3D_SetProjectionPerspective(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}

// ---- Lights: indices and colours truncated ----

u32 TruncColour(const GraphicsArgs& a, int i)
{
    // Light colours are read with T64 and narrowed to u32 by the cast.
    return (u32)a.T64(i);
}

// The light index argument; false (with the report and the result -1) for
// one outside 0..7.
bool LightIndex(const GraphicsArgs& a, VMValue* result, int* index)
{
    // The result is -1 before the check and is not overwritten afterwards, so these light
    // built-ins return -1 whether or not the light was defined.
    Value_SetReal(result, -1.0);
    *index = a.T(0);
    // GR_Light_IndexValid decides the range. A bad index is reported without ending the game, and
    // nothing is changed.
    if (GR_Light_IndexValid(*index)) return true;
    ReportRuntimeError(kLightIndexMessage, false);
    return false;
}

GRAPHICS_BUILTIN(F_D3DLightDefineAmbient)
{
    // The ambient light checks the argument itself: with no argument, or one that is not a real,
    // it does nothing and reports nothing.
    if (argc < 1 || args[0].Kind() != VALUE_REAL) return;
    GR_Light_DefineAmbientWord(TruncColour(GraphicsArgs{args, argc}, 0));
}

GRAPHICS_BUILTIN(F_D3DLightDefineDirection)
{
    GraphicsArgs a{args, argc};
    int index;
    if (LightIndex(a, result, &index)) GR_Light_DefineDirectional(index, a.F(1), a.F(2), a.F(3), TruncColour(a, 4));
}

GRAPHICS_BUILTIN(F_D3DLightDefinePoint)
{
    GraphicsArgs a{args, argc};
    int index;
    if (LightIndex(a, result, &index))
        GR_Light_DefinePointLight(index, a.F(1), a.F(2), a.F(3), a.F(4), TruncColour(a, 5));
}

GRAPHICS_BUILTIN(F_D3DLightEnable)
{
    GraphicsArgs a{args, argc};
    int index;
    if (LightIndex(a, result, &index)) GR_Light_SetEnabled(index, a.B(1));
}

// ---- Alpha blending and flushes ----

GRAPHICS_BUILTIN(F_DrawEnableAlphaBlend)
{
    // Alpha blending checks the count and the kind itself, and reports both errors without ending
    // the game.
    if (argc != 1) {
        ReportRuntimeError("Illegal argument count", false);
        return;
    }
    if (args[0].Kind() != VALUE_REAL) {
        ReportRuntimeError("Illegal argument type: true/false expected", false);
        return;
    }
    // The value is written as a u32 into the RS_AlphaBlend render state.
    GR_RenderState_Set(RS_AlphaBlend, (u32)GraphicsArgs{args, argc}.T64(0));
}

GRAPHICS_BUILTIN(F_DrawTextureFlush)
{
    // The graphics flush runs before the texture flush; draw_flush does only the first of the two.
    Graphics::Flush();
    GR_Texture_FlushAll();
}

GRAPHICS_BUILTIN(F_DrawFlush)
{
    Graphics::Flush();
}

}  // namespace

// Both spellings are registered with the same function and argument count.
void D3D_RegisterColorPair(const char* colorName, const char* colourName, BuiltinFunction fn, int argc)
{
    Builtin_Register(colorName, fn, argc);
    Builtin_Register(colourName, fn, argc);
}

void InitD3DFunctions()
{
    // Each count equals the highest argument index read plus one. For example, d3d_set_fog reads 0
    // to 3 and so registers 4, and d3d_draw_cylinder reads up to 10 and so registers 11.
    Builtin_Register("d3d_start", F_D3DStart, 0);
    Builtin_Register("d3d_end", F_D3DEnd, 0);
    Builtin_Register("d3d_set_perspective", F_D3DSetPerspective, 1);
    Builtin_Register("d3d_set_hidden", F_D3DSetHidden, 1);
    Builtin_Register("d3d_set_depth", F_D3DSetDepth, 1);
    Builtin_Register("d3d_set_lighting", F_D3DSetLighting, 1);
    Builtin_Register("d3d_set_shading", F_D3DSetShading, 1);
    Builtin_Register("d3d_set_fog", F_D3DSetFog, 4);
    Builtin_Register("d3d_set_culling", F_D3DSetCulling, 1);
    Builtin_Register("d3d_set_zwriteenable", F_D3DSetZWriteEnable, 1);

    Builtin_Register("d3d_primitive_begin", F_D3DPrimitiveBegin, 1);
    Builtin_Register("d3d_primitive_begin_texture", F_D3DPrimitiveBeginTexture, 2);
    Builtin_Register("d3d_primitive_end", F_D3DPrimitiveEnd, 0);
    Builtin_Register("d3d_vertex", F_D3DVertex, 3);
    D3D_RegisterColorPair("d3d_vertex_color", "d3d_vertex_colour", F_D3DVertexColour, 5);
    Builtin_Register("d3d_vertex_texture", F_D3DVertexTexture, 5);
    D3D_RegisterColorPair("d3d_vertex_texture_color", "d3d_vertex_texture_colour", F_D3DVertexTextureColour, 7);
    Builtin_Register("d3d_vertex_normal", F_D3DVertexNormal, 6);
    D3D_RegisterColorPair("d3d_vertex_normal_color", "d3d_vertex_normal_colour", F_D3DVertexNormalColour, 8);
    Builtin_Register("d3d_vertex_normal_texture", F_D3DVertexNormalTexture, 8);
    D3D_RegisterColorPair("d3d_vertex_normal_texture_color", "d3d_vertex_normal_texture_colour",
                          F_D3DVertexNormalTextureColour, 10);

    Builtin_Register("d3d_draw_block", F_D3DDrawBlock, 9);
    Builtin_Register("d3d_draw_cylinder", F_D3DDrawCylinder, 11);
    Builtin_Register("d3d_draw_cone", F_D3DDrawCone, 11);
    Builtin_Register("d3d_draw_ellipsoid", F_D3DDrawEllipsoid, 10);
    Builtin_Register("d3d_draw_wall", F_D3DDrawWall, 9);
    Builtin_Register("d3d_draw_floor", F_D3DDrawFloor, 9);

    Builtin_Register("d3d_set_projection", F_D3DSetProjection, 9);
    Builtin_Register("d3d_set_projection_ext", F_D3DSetProjectionExt, 13);
    Builtin_Register("d3d_set_projection_ortho", F_D3DSetProjectionOrtho, 5);
    Builtin_Register("d3d_set_projection_perspective", F_D3DSetProjectionPerspective, 5);

    // The transform group is registered between the camera and the lights, and the model group
    // after the lights.
    InitD3DTransformFunctions();

    Builtin_Register("d3d_light_define_ambient", F_D3DLightDefineAmbient, 1);
    Builtin_Register("d3d_light_define_direction", F_D3DLightDefineDirection, 5);
    Builtin_Register("d3d_light_define_point", F_D3DLightDefinePoint, 6);
    Builtin_Register("d3d_light_enable", F_D3DLightEnable, 2);

    InitD3DModelFunctions();

    // The same alpha-blend function is registered under two names, each with one argument.
    Builtin_Register("Vexa_EnableAlphaBlend", F_DrawEnableAlphaBlend, 1);
    Builtin_Register("draw_enable_alphablend", F_DrawEnableAlphaBlend, 1);
    Builtin_Register("draw_texture_flush", F_DrawTextureFlush, 0);
    Builtin_Register("draw_flush", F_DrawFlush, 0);
}
