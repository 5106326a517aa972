// Stand-in bodies until surfaces exist (see Buffer_Surface.h).
#include "Buffer/Buffer_Surface.h"

bool BufferSurface_Exists(int surface)
{
    return false;
}

bool BufferSurface_GetSize(int surface, int* width, int* height)
{
    *width = 0;
    *height = 0;
    return false;
}

u8* BufferSurface_ReadPixels(int surface, int width, int height)
{
    return nullptr;
}

void BufferSurface_WritePixels(int surface, const u8* pixels) {}
