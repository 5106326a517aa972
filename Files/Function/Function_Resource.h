// The resource group of built-ins: the background_*, script_*, path_*,
// timeline_*, object_* and room_* built-ins and asset_get_index /
// asset_get_type (Function_Resource.cpp).
#pragma once

#include "Code/Builtin.h"

// Registers the group's families in their fixed order: backgrounds, sounds,
// fonts, scripts, paths, timelines, objects, rooms, then the asset look-ups.
// The sprite family is registered by its area first of all.
void InitResourceFunctions();
