// The buffers' way to surfaces (see Buffer_Surface.h).
#include "Buffer/Buffer_Surface.h"

namespace {
// The surface layer's operations (Engine_Wire); resets keep them.
const BufferSurfaceAccess* s_surfaces = nullptr;
}  // namespace

void BufferSurface_Connect(const BufferSurfaceAccess* access)
{
    s_surfaces = access;
}

bool BufferSurface_Exists(int surface)
{
    // Until BufferSurface_Connect is called, no surface exists.
    return s_surfaces != nullptr && s_surfaces->exists(surface);
}

bool BufferSurface_GetSize(int surface, int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (!BufferSurface_Exists(surface)) return false;
    *width = s_surfaces->width(surface);
    *height = s_surfaces->height(surface);
    return true;
}

u8* BufferSurface_ReadPixels(int surface, int width, int height)
{
    // With no surface layer the result is null, as for pixels that cannot be read.
    return s_surfaces != nullptr ? s_surfaces->readPixels(surface, width, height) : nullptr;
}

void BufferSurface_WritePixels(int surface, const u8* pixels)
{
    // With no surface layer the pixels are dropped without notice.
    if (s_surfaces != nullptr) s_surfaces->writePixels(surface, pixels);
}
