// The tile_* and tile_layer_* built-ins over the current room's tiles
// (Function_Tile.cpp).
#pragma once

#include "Code/Builtin.h"

// Registers the 35 tile built-ins in their fixed order. They belong to the
// graphics group, whose registration calls this at the tiles' place.
void InitTileFunctions();
