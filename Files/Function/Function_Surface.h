// The surface built-ins (Function_Surface.cpp).
#pragma once

#include "Code/Builtin.h"

// Registers the 26 surface built-ins in their fixed order. They belong to the
// graphics group, whose registration calls this at the surfaces' place.
void InitSurfaceFunctions();
