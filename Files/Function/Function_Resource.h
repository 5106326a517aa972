// The resource group of built-ins: the script_*, timeline_*, object_* and
// room_* built-ins and asset_get_index / asset_get_type (Function_Resource.cpp).
#pragma once

#include "Code/Builtin.h"

// Registers the group's families in their fixed order: scripts, timelines,
// objects, rooms, then the asset look-ups. The sprite, background, sound,
// font and path families are registered here by their areas, at their places
// (sprites, backgrounds, sounds and fonts before the scripts; paths between
// scripts and timelines).
void InitResourceFunctions();
