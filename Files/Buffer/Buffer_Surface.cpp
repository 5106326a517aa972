// The buffers' way to surfaces (see Buffer_Surface.h).
#include "Buffer/Buffer_Surface.h"

namespace {

const BufferSurfaceAccess* s_access = nullptr;

}  // namespace

void BufferSurface_Connect(const BufferSurfaceAccess* access)
{
    s_access = access;
}

bool BufferSurface_Exists(int surface)
{
    return s_access != nullptr && s_access->exists(surface);
}

bool BufferSurface_GetSize(int surface, int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (!BufferSurface_Exists(surface)) return false;
    *width = s_access->width(surface);
    *height = s_access->height(surface);
    return true;
}

u8* BufferSurface_ReadPixels(int surface, int width, int height)
{
    return s_access != nullptr ? s_access->readPixels(surface, width, height) : nullptr;
}

void BufferSurface_WritePixels(int surface, const u8* pixels)
{
    if (s_access != nullptr) s_access->writePixels(surface, pixels);
}
