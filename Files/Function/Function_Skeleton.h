// The skeleton built-ins (Function_Skeleton.cpp).
#pragma once

#include "Code/Builtin.h"

// Registers the 23 skeleton built-ins in their fixed order. They belong to
// the graphics group, whose registration calls this after the surfaces.
void InitSkeletonFunctions();
