// What byte buffers need of surfaces (buffer_get_surface, buffer_set_surface).
//
// Stand-in: until the graphics layer has surfaces, no surface exists and the
// bodies in Buffer_Surface.cpp are trivial. To connect them, make each body
// call the surface layer: Exists -> GR_Surface_Exists; GetSize ->
// GR_Surface_GetWidth / GR_Surface_GetHeight; ReadPixels -> GR_Surface_ReadPixels
// on GR_Surface_GetTexture(surface) over the whole surface; WritePixels ->
// GR_Surface_WritePixels with the surface's texture.
#pragma once

#include "Base/Types.h"

bool BufferSurface_Exists(int surface);
// Width and height in pixels; false (both 0) when the surface does not exist.
bool BufferSurface_GetSize(int surface, int* width, int* height);
// The surface's width * height RGBA pixels (4 bytes each, rows top to bottom)
// in a new memory-manager block that the caller frees; null when it cannot
// be read.
u8* BufferSurface_ReadPixels(int surface, int width, int height);
// Hands width * height RGBA pixels to the surface.
void BufferSurface_WritePixels(int surface, const u8* pixels);
