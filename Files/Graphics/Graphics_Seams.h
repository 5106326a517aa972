// Stand-ins for graphics services that other areas will supply: sprites
// made from pixels. Each has a
// trivial body in Graphics_Seams.cpp. The area that builds the real service
// moves the declaration to its own header and deletes the stand-in body.
#pragma once

#include "Base/Types.h"

// ---- Sprites ----

// A new sprite of frames frames from width x height RGBA pixels (rows top
// first; the pixels stay the caller's); its index, or -1 when it cannot be
// made. The stand-in makes none (-1).
int Sprite_AddFromMemory(const u8* rgba, int width, int height, int frames, bool precise, bool smooth, int xorigin,
                         int yorigin);
