// The buffers' way to surfaces (see Buffer_Surface.h).
#include "Buffer/Buffer_Surface.h"

#include "Buffer/Buffer_State.h"

void BufferSurface_Connect(const BufferSurfaceAccess* access)
{
    g_Buffer.surfaces = access;
}

bool BufferSurface_Exists(int surface)
{
    return g_Buffer.surfaces != nullptr && g_Buffer.surfaces->exists(surface);
}

bool BufferSurface_GetSize(int surface, int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (!BufferSurface_Exists(surface)) return false;
    *width = g_Buffer.surfaces->width(surface);
    *height = g_Buffer.surfaces->height(surface);
    return true;
}

u8* BufferSurface_ReadPixels(int surface, int width, int height)
{
    return g_Buffer.surfaces != nullptr ? g_Buffer.surfaces->readPixels(surface, width, height) : nullptr;
}

void BufferSurface_WritePixels(int surface, const u8* pixels)
{
    if (g_Buffer.surfaces != nullptr) g_Buffer.surfaces->writePixels(surface, pixels);
}
