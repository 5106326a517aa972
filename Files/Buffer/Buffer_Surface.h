// What byte buffers need of surfaces (buffer_get_surface, buffer_set_surface).
//
// The surface layer sits above the buffers: Engine_Wire hands its operations
// over with BufferSurface_Connect. Until then no surface exists; the buffers'
// reset keeps them.
#pragma once

#include "Base/Types.h"

struct BufferSurfaceAccess {
    bool (*exists)(int surface);
    int (*width)(int surface);
    int (*height)(int surface);
    // width * height RGBA pixels, rows top first, in a memory-manager block
    // the caller frees; null when they cannot be read.
    u8* (*readPixels)(int surface, int width, int height);
    void (*writePixels)(int surface, const u8* pixels);
};

// Installs the surface layer's operations (null: none again).
void BufferSurface_Connect(const BufferSurfaceAccess* access);

bool BufferSurface_Exists(int surface);
// Width and height in pixels; false (both 0) when the surface does not exist.
bool BufferSurface_GetSize(int surface, int* width, int* height);
// The surface's width * height RGBA pixels (4 bytes each, rows top to bottom)
// in a new memory-manager block that the caller frees; null when it cannot
// be read.
u8* BufferSurface_ReadPixels(int surface, int width, int height);
// Hands width * height RGBA pixels to the surface.
void BufferSurface_WritePixels(int surface, const u8* pixels);
