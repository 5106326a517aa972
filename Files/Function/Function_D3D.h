// The 3D group (Function_D3D.cpp, Function_D3DTransform.cpp,
// Function_D3DModel.cpp): 3D mode and render settings, primitives and
// shapes, the camera, the world transform and its stack, matrices and the
// frustum, lights, models, and the alpha-blend and flush switches.
#pragma once

#include "Code/Builtin.h"
#include "Graphics/Graphics_Texture.h"

// Registers the group's 95 built-ins in their fixed order.
void InitD3DFunctions();

// The families registered in their places by InitD3DFunctions.
// d3d_transform_set_identity .. d3d_transform_stack_discard,
// d3d_transform_vertex, matrix_get .. frustum_test_sphere.
void InitD3DTransformFunctions();
// d3d_model_create .. d3d_model_floor.
void InitD3DModelFunctions();

// Helpers of the group's files.
// Both spellings of a colour built-in: "color" first.
void D3D_RegisterColorPair(const char* colorName, const char* colourName, BuiltinFunction fn, int argc);
// Argument i as a texture value; -1 past the count.
inline s64 D3D_TextureArg(const VMValue* args, int argc, int i)
{
    return i < argc ? Arg_GetInt64(args, i) : kNoTexture;
}
