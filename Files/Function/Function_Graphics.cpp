/*
 * Registers the graphics group of built-ins by calling each family's initialiser in a fixed order,
 * with shader_enable_corner_id, the one built-in defined here, registered between the
 * sprite-drawing and tile families.
 */
#include "Function/Function_Graphics.h"

#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Function/Function_Draw.h"
#include "Function/Function_Skeleton.h"
#include "Function/Function_SpriteDraw.h"
#include "Function/Function_Surface.h"
#include "Function/Function_Text.h"
#include "Function/Function_Texture.h"
#include "Function/Function_Tile.h"
#include "Graphics/Graphics_Texture.h"

namespace {

// shader_enable_corner_id(on): corner-id mode on above 0.5, off otherwise;
// the result is -1 whatever happens.
void F_ShaderEnableCornerId(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Set first, so every early return below still leaves -1.
    Value_SetReal(result, -1.0);
    if (argc != 1) {
        ReportRuntimeError("shader_enable_corner_id: Illegal argument count", false);
        return;
    }
    // Only a real is accepted; other kinds are rejected rather than converted.
    if (args[0].Kind() != VALUE_REAL) {
        ReportRuntimeError("shader_enable_corner_id: Illegal argument type", false);
        return;
    }
    // Exactly 0.5 turns the mode off.
    GR_Texture_SetCornerIds(args[0].real > 0.5);
}

}  // namespace

// The families in their order.
void InitGraphicFunctions()
{
    InitDisplayFunctions();
    InitDrawFunctions();
    InitTextureFunctions();
    InitTextFunctions();
    InitSpriteDrawFunctions();
    Builtin_Register("shader_enable_corner_id", F_ShaderEnableCornerId, 1, true);
    InitTileFunctions();
    InitSurfaceFunctions();
    InitSkeletonFunctions();
    InitDrawSwitchFunctions();
}
