// Stand-in bodies of Sprite_Seams.h: each is deleted by the area that builds
// the real service.
#include "Sprite/Sprite_Seams.h"

#include "Sprite/Sprite_Class.h"

CSkeletonSprite* SkeletonSprite_Create(const SkeletonSpriteData&)
{
    return nullptr;
}

void SkeletonSprite_Delete(CSkeletonSprite*) {}

void SkeletonSprite_Draw(CSprite*, int, u32, float, float, float, float, float, float) {}
