// The graphics device's start and display reset: the back end's device
// (DisplayM_Start, DisplayM_Reset) with what the layers above it own, the
// texture table's white texture and the surfaces.
#pragma once

#include "Base/Types.h"

// Starts the device (DisplayM_Start) and, the first time, makes the 1 x 1
// opaque white texture (g_GraphicsDevice.whiteTexture). True when the device
// started.
bool GR_D3D_Init(void* window, int width, int height, u32 windowFlags);
// Applies a display change: frees every surface, then DisplayM_Reset. 1.
int GR_D3D_Reset();
