// Stand-in bodies of Sprite_Seams.h and of CSprite's vector members: each is
// deleted by the area that builds the real service.
#include "Sprite/Sprite_Seams.h"

#include "Sprite/Sprite_Class.h"

bool CSprite::LoadVector(const u8*, u32, int, int)
{
    return false;
}

void CSprite::DrawVector(int, u32, float, float, float, float, float, float, float, float) {}

void CSprite::FreeVectorData()
{
    vector = nullptr;
}

bool CSprite::GetVectorExtents(int, float[4]) const
{
    return false;
}

CSkeletonSprite* SkeletonSprite_Create(const SkeletonSpriteData&)
{
    return nullptr;
}

void SkeletonSprite_Delete(CSkeletonSprite*) {}

void SkeletonSprite_Draw(CSprite*, int, u32, float, float, float, float, float, float) {}
