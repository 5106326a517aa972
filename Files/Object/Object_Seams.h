// The services of other areas that objects, instances and rooms call:
// sprites, backgrounds and skeleton instances (included below); physics
// worlds and bodies: Object_Physics.h.
#pragma once

#include "Background/Background_Main.h"
#include "Base/Types.h"
#include "Object/Object_Skeleton.h"
#include "Sprite/Sprite_Main.h"

// ---- Sprites ----------------------------------------------------------------
// Sprite/Sprite_Main.h: Sprite_Exists, Sprite_GetGeometry, the posed mask
// tests (SpritePose) and the sprite kinds.

// ---- Backgrounds ------------------------------------------------------------
// Background/Background_Main.h: Background_Exists, Background_GetWidth and
// Background_GetHeight.

// ---- Skeleton instances ----------------------------------------------------------
// Object/Object_Skeleton.h.
