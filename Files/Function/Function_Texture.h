// The texture built-ins of the graphics group (sprite_get_uvs ..
// texture_set_priority), registered by InitGraphicFunctions after the
// drawing built-ins.
#pragma once

#include "Code/Builtin.h"

// Registers the 16 texture built-ins in their order, with flag 1.
void InitTextureFunctions();
