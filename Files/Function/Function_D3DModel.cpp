// The 3D group's model built-ins. Ids are rounded; an id that names no model
// is ignored by the model layer. The appending built-ins read the values
// after the id by their command's layout (Graphics_3D_Model.h). Only the
// file built-ins check the kinds of their arguments.
#include "Base/Console.h"
#include "Function/Function_D3D.h"
#include "Function/Function_GraphicsArgs.h"
#include "Graphics/Graphics_3D_Model.h"
#include "Graphics/Graphics_Texture.h"
#include "Platform/LoadSave.h"

namespace {

GRAPHICS_BUILTIN(F_ModelCreate)
{
    // The new model's id comes back from the model layer and is handed to game code as a real.
    Value_SetReal(result, GR_Model_Create());
}

GRAPHICS_BUILTIN(F_ModelDestroy)
{
    GR_Model_Destroy(GraphicsArgs{args, argc}.Rd(0));
}

GRAPHICS_BUILTIN(F_ModelClear)
{
    GR_Model_Clear(GraphicsArgs{args, argc}.Rd(0));
}

// True for (number id, string name), an int64 id as its real; the result
// stays -1 otherwise.
bool FileArgs(VMValue* result, int argc, const VMValue* args)
{
    // Setting -1 first lets a caller return at once when a check fails. For example,
    // d3d_model_load(3, 5) fails the string test and returns -1, which differs from the 0 of a
    // missing file.
    Value_SetReal(result, -1.0);
    return argc >= 2 && Arg_IsNumber(args[0]) && args[1].Kind() == VALUE_STRING && args[1].str != nullptr;
}

// Read from the save area, else from the bundle.
GRAPHICS_BUILTIN(F_ModelLoad)
{
    if (!FileArgs(result, argc, args)) return;
    const char* name = args[1].str;
    char path[kLoadSavePathMax];
    // The save area is checked first, so a saved file shadows a bundled file of the same name.
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_SaveFileName(path, sizeof path, name);
    } else if (LoadSave_BundleFileExists(name)) {
        LoadSave_BundleFileName(path, sizeof path, name);
    } else {
        WarningConsole->Output("d3d_model_load - unable to find file %s\n", name);
        Value_SetReal(result, 0.0);
        return;
    }
    // The result becomes 1 as soon as the file is found, before loading, and GR_Model_Load's
    // outcome is never read.
    Value_SetReal(result, 1.0);
    GR_Model_Load(GraphicsArgs{args, argc}.Rd(0), path);
}

GRAPHICS_BUILTIN(F_ModelSave)
{
    if (!FileArgs(result, argc, args)) return;
    char path[kLoadSavePathMax];
    // Saving always builds its path in the save area; the result is 1 or 0 from GR_Model_Save.
    LoadSave_SaveFileName(path, sizeof path, args[1].str);
    Value_SetReal(result, GR_Model_Save(GraphicsArgs{args, argc}.Rd(0), path) ? 1.0 : 0.0);
}

GRAPHICS_BUILTIN(F_ModelDraw)
{
    GraphicsArgs a{args, argc};
    // The arguments are the id, three values read as floats, and a texture at index 4. With only
    // four arguments, D3D_TextureArg gives kNoTexture.
    GR_Model_Draw(a.Rd(0), D3D_TextureArg(args, argc, 4), a.F(1), a.F(2), a.F(3));
}

// Appends a command of kind K: the id, then the command's values.
template <int K>
void F_ModelAdd(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    GraphicsArgs a{args, argc};
    // Zero-initialised, so every value past the layout's length stays 0.
    D3DModelCommand c = {};
    c.kind = K;
    // Character i of the layout types value i, which is read from argument i + 1 because argument
    // 0 is the id. With a layout "rb", values[0].f is argument 1 read with Rd and narrowed to
    // float, and values[1].i is 1 or 0 from argument 2.
    const char* layout = kModelCommandLayouts[K];
    for (int i = 0; layout[i] != '\0'; ++i) {
        switch (layout[i]) {
        case 'r': c.values[i].f = (float)a.Rd(i + 1); break;
        case 'i': c.values[i].i = a.Rd(i + 1); break;
        case 'b': c.values[i].i = a.B(i + 1) ? 1 : 0; break;
        default: c.values[i].f = a.F(i + 1); break;
        }
    }
    // The id is read only after the command is built, and it goes to the model layer along with
    // the command.
    GR_Model_AddCommand(a.Rd(0), c);
}

}  // namespace

void InitD3DModelFunctions()
{
    // Each colour pair registers both spellings through D3D_RegisterColorPair, with the same
    // function and count for both.
    Builtin_Register("d3d_model_create", F_ModelCreate, 0);
    Builtin_Register("d3d_model_destroy", F_ModelDestroy, 1);
    Builtin_Register("d3d_model_clear", F_ModelClear, 1);
    Builtin_Register("d3d_model_load", F_ModelLoad, 2);
    Builtin_Register("d3d_model_save", F_ModelSave, 2);
    Builtin_Register("d3d_model_draw", F_ModelDraw, 5);
    Builtin_Register("d3d_model_primitive_begin", F_ModelAdd<MC_PrimitiveBegin>, 2);
    Builtin_Register("d3d_model_primitive_end", F_ModelAdd<MC_PrimitiveEnd>, 1);
    Builtin_Register("d3d_model_vertex", F_ModelAdd<MC_Vertex>, 4);
    D3D_RegisterColorPair("d3d_model_vertex_color", "d3d_model_vertex_colour", F_ModelAdd<MC_VertexColour>, 6);
    Builtin_Register("d3d_model_vertex_texture", F_ModelAdd<MC_VertexTexture>, 6);
    D3D_RegisterColorPair("d3d_model_vertex_texture_color", "d3d_model_vertex_texture_colour",
                 F_ModelAdd<MC_VertexTextureColour>, 8);
    Builtin_Register("d3d_model_vertex_normal", F_ModelAdd<MC_VertexNormal>, 7);
    D3D_RegisterColorPair("d3d_model_vertex_normal_color", "d3d_model_vertex_normal_colour", F_ModelAdd<MC_VertexNormalColour>,
                 9);
    Builtin_Register("d3d_model_vertex_normal_texture", F_ModelAdd<MC_VertexNormalTexture>, 9);
    D3D_RegisterColorPair("d3d_model_vertex_normal_texture_color", "d3d_model_vertex_normal_texture_colour",
                 F_ModelAdd<MC_VertexNormalTextureColour>, 11);
    Builtin_Register("d3d_model_block", F_ModelAdd<MC_Block>, 9);
    Builtin_Register("d3d_model_cylinder", F_ModelAdd<MC_Cylinder>, 11);
    Builtin_Register("d3d_model_cone", F_ModelAdd<MC_Cone>, 11);
    Builtin_Register("d3d_model_ellipsoid", F_ModelAdd<MC_Ellipsoid>, 10);
    Builtin_Register("d3d_model_wall", F_ModelAdd<MC_Wall>, 9);
    Builtin_Register("d3d_model_floor", F_ModelAdd<MC_Floor>, 9);
}
