// Stand-in bodies; see Graphics_Seams.h.
#include "Graphics/Graphics_Seams.h"

int Sprite_AddFromMemory(const u8*, int, int, int, bool, bool, int, int)
{
    return -1;
}
